#include "tools/output_file.h"

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "tools/platform_io.h"

namespace {

constexpr size_t kWriteBufferBytes = 64 * 1024;

// FNV-1a of `text`, as 8 hexadecimal digits.
std::string HashTag(const std::string& text) {
  uint32_t hash = 2166136261u;
  for (const char c : text) hash = (hash ^ static_cast<uint8_t>(c)) * 16777619u;
  char tag[9];
  std::snprintf(tag, sizeof tag, "%08x", static_cast<unsigned>(hash));
  return tag;
}

}  // namespace

std::string COutputFile::TempPathFor(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  const std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  const std::string suffix = ".part-" + std::to_string(ProcessId());
  const size_t maxBytes = MaxNameBytes(dir);
  if (1 + base.size() + suffix.size() <= maxBytes) return dir + "." + base + suffix;
  // A name near the folder's limit: its start, and a hash of the whole that
  // keeps the temporary names of two such outputs (NAME.wav, NAME-2.wav) apart.
  const std::string tag = "~" + HashTag(base);
  return dir + "." + base.substr(0, maxBytes - 1 - tag.size() - suffix.size()) + tag + suffix;
}

bool COutputFile::Open(const std::string& target, std::string* error) {
  path = target;
  committed = false;
  inPlace = false;
  if (target == "-") {
    toStdout = true;
    SetBinaryMode(stdout);
    file = stdout;
    seekable = ::IsSeekable(stdout);
    return true;
  }
  // A link is followed to its final target, which the new file replaces:
  // renaming over the link would turn the link itself into a plain file.
  inPlace = IsSpecialFile(target);
  if (!inPlace) path = FinalPath(target);
  // A file the user may not write is refused, as cp refuses it, though the
  // rename at the end could replace it.
  std::string reason;
  if (!inPlace && !MayWrite(path, &reason)) {
    *error = "cannot write '" + target + "': " + reason;
    return false;
  }
  tempPath = inPlace ? target : TempPathFor(path);
  file = std::fopen(tempPath.c_str(), "wb");
  if (!file) {
    *error = "cannot create '" + target + "': " + std::strerror(errno);
    return false;
  }
  if (!inPlace) {
    KeepFileMode(file, path);
    RemoveOnFault(tempPath.c_str());
  }
  seekable = ::IsSeekable(file);
  // Output arrives 2 to 6 kilobytes a call; a larger buffer saves system
  // calls, which cost far more under Wine than natively. Standard output
  // keeps its own buffering, so that a pipe to a player is not held up.
  std::setvbuf(file, nullptr, _IOFBF, kWriteBufferBytes);
  return true;
}

void COutputFile::RemoveTemp() {
  ForgetOnFault(tempPath.c_str());
  std::remove(tempPath.c_str());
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
    if (!inPlace) RemoveTemp();
    return false;
  }
  if (!inPlace && !RenameReplacing(tempPath, path, error)) {
    RemoveTemp();
    return false;
  }
  if (!inPlace) ForgetOnFault(tempPath.c_str());
  committed = true;
  return true;
}

void COutputFile::Abandon() {
  if (toStdout || committed || !file) return;
  std::fclose(file);
  file = nullptr;
  if (!inPlace) RemoveTemp();
}
