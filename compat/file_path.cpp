#include "compat/file_path.h"

#include <climits>
#include <cstdlib>

#include <sys/stat.h>
#include <unistd.h>

namespace compat {

namespace {

const int kMaxLinks = 40;  // as the kernel's own limit (ELOOP)

// The directory part of `path`, with its trailing '/', or "" for a bare name.
std::string DirectoryPart(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace

std::string FinalPath(const std::string& path) {
  if (path.empty()) return path;
  if (char* canonical = realpath(path.c_str(), nullptr)) {
    const std::string resolved(canonical);
    std::free(canonical);
    return resolved;
  }
  // The file does not exist: follow the links one by one to where it would be.
  std::string at = path;
  for (int hops = 0; hops < kMaxLinks; ++hops) {
    struct stat info;
    if (lstat(at.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return at;
    char target[PATH_MAX];
    const ssize_t n = readlink(at.c_str(), target, sizeof target);
    if (n <= 0 || static_cast<size_t>(n) >= sizeof target) return at;
    const std::string next(target, static_cast<size_t>(n));
    at = next[0] == '/' ? next : DirectoryPart(at) + next;
  }
  return path;
}

}  // namespace compat
