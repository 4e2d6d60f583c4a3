#include "tools/audio_writer.h"

#include <cerrno>
#include <cstring>

#include "tools/platform_io.h"

bool CRawWriter::Write(const void* data, size_t bytes) {
  if (!error.empty()) return false;
  if (std::fwrite(data, 1, bytes, file) == bytes) return true;
  error = SystemErrorText(errno);
  return false;
}

bool CRawWriter::Finish() {
  if (!error.empty()) return false;
  if (std::fflush(file) == 0) return true;
  error = SystemErrorText(errno);
  return false;
}
