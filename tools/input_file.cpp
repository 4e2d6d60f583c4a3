#include "tools/input_file.h"

#include <cerrno>
#include <cstring>

#include "tools/platform_io.h"

CInputFile::~CInputFile() {
  if (file && !isStdin) std::fclose(file);
}

bool CInputFile::Open(const std::string& name, std::string* reason) {
  path = name;
  if (name == "-") {
    isStdin = true;
    SetBinaryMode(stdin);
    file = stdin;
    return true;
  }
  file = std::fopen(name.c_str(), "rb");
  if (!file) {
    *reason = std::strerror(errno);
    return false;
  }
  if (std::fseek(file, 0, SEEK_END) == 0) {
    const long end = std::ftell(file);
    size = end >= 0 ? end : -1;
  }
  std::rewind(file);
  return true;
}

size_t CInputFile::Read(uint8_t* buffer, size_t n) {
  size_t got = 0;
  while (got < n && !failed) {
    const size_t k = std::fread(buffer + got, 1, n - got, file);
    got += k;
    if (k > 0) continue;
    if (std::ferror(file)) {
      failed = true;
      error = std::strerror(errno);
    }
    break;
  }
  return got;
}

size_t CInputFile::ReadAt(int64_t offset, uint8_t* buffer, size_t n) const {
  if (isStdin || size < 0) return 0;
  std::FILE* other = std::fopen(path.c_str(), "rb");
  if (!other) return 0;
#ifdef _WIN32
  const bool placed = _fseeki64(other, offset, SEEK_SET) == 0;
#else
  const bool placed = fseeko(other, static_cast<off_t>(offset), SEEK_SET) == 0;
#endif
  const size_t got = placed ? std::fread(buffer, 1, n, other) : 0;
  std::fclose(other);
  return got;
}
