#include "tools/output_file.h"

#include <cerrno>
#include <cstring>

#include "tools/platform_io.h"

std::string COutputFile::TempPathFor(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  const std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  return dir + "." + base + ".part-" + std::to_string(ProcessId());
}

bool COutputFile::Open(const std::string& target, std::string* error) {
  path = target;
  committed = false;
  inPlace = false;
  if (target == "-") {
    toStdout = true;
    SetBinaryMode(stdout);
    file = stdout;
    return true;
  }
  // A link is followed to its final target, which the new file replaces:
  // renaming over the link would turn the link itself into a plain file.
  inPlace = IsSpecialFile(target);
  if (!inPlace) path = FinalPath(target);
  tempPath = inPlace ? target : TempPathFor(path);
  file = std::fopen(tempPath.c_str(), "wb");
  if (file) return true;
  *error = std::strerror(errno);
  return false;
}

bool COutputFile::Commit(std::string* error) {
  if (toStdout) {
    committed = true;
    if (std::fflush(stdout) == 0) return true;
    *error = std::strerror(errno);
    return false;
  }
  if (!file) return false;
  const int closed = std::fclose(file);
  file = nullptr;
  if (closed != 0) {
    *error = std::strerror(errno);
    if (!inPlace) std::remove(tempPath.c_str());
    return false;
  }
  if (!inPlace && !RenameReplacing(tempPath, path, error)) {
    std::remove(tempPath.c_str());
    return false;
  }
  committed = true;
  return true;
}

void COutputFile::Abandon() {
  if (toStdout || committed || !file) return;
  std::fclose(file);
  file = nullptr;
  if (!inPlace) std::remove(tempPath.c_str());
}
