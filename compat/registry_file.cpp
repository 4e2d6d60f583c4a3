#include "compat/registry_file.h"

#include <errno.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "compat/file_path.h"
#include "compat/registry_text.h"

namespace compat {

namespace {

// Larger files are not taken for a hive (and are never replaced).
const off_t kMaxHiveBytes = 64 << 20;

std::string EnvOrEmpty(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

std::string HomeDirectory() {
  std::string home = EnvOrEmpty("HOME");
  if (!home.empty()) return home;
  const passwd* pw = getpwuid(getuid());
  return (pw && pw->pw_dir) ? std::string(pw->pw_dir) : std::string();
}

std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

LONG ErrorFromErrno(int e, LONG otherwise) {
  return (e == EACCES || e == EPERM || e == EROFS) ? ERROR_ACCESS_DENIED : otherwise;
}

// mkdir -p.
LONG MakeDirectories(const std::string& dir) {
  struct stat st;
  if (stat(dir.c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? ERROR_SUCCESS : ERROR_PATH_NOT_FOUND;
  const std::string parent = DirectoryOf(dir);
  if (parent != dir) {
    const LONG rc = MakeDirectories(parent);
    if (rc != ERROR_SUCCESS) return rc;
  }
  if (mkdir(dir.c_str(), 0777) == 0 || errno == EEXIST) return ERROR_SUCCESS;
  return ErrorFromErrno(errno, ERROR_PATH_NOT_FOUND);
}

// An flock held for the lifetime of the object; a lock file that cannot be
// opened gives no lock (IsHeld false).
class CFileLock {
 public:
  CFileLock(const std::string& path, bool exclusive) {
    fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    while (flock(fd, exclusive ? LOCK_EX : LOCK_SH) != 0) {
      if (errno != EINTR) {
        close(fd);
        fd = -1;
        return;
      }
    }
  }
  ~CFileLock() {
    if (fd >= 0) close(fd);  // closing releases the lock
  }
  CFileLock(const CFileLock&) = delete;
  CFileLock& operator=(const CFileLock&) = delete;
  bool IsHeld() const { return fd >= 0; }

 private:
  int fd;
};

bool WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// What lies at `path` when it is not a regular file: "a FIFO", "a device",
// "a folder", "a socket"; "" for a regular file or nothing.
const char* OtherFileKind(mode_t mode) {
  if (S_ISREG(mode)) return "";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISDIR(mode)) return "a folder";
  return "a socket";
}

// ERROR_BAD_FILE_TYPE when `path` exists and is not a regular file: such a
// hive is never opened (a FIFO without a writer would block the open), and
// no lock file is made beside it.
LONG CheckFileKind(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return ERROR_SUCCESS;  // absent, or LoadFile says why
  return *OtherFileKind(st.st_mode) ? ERROR_BAD_FILE_TYPE : ERROR_SUCCESS;
}

// Loads and parses the file at `path`; a missing file is an empty hive.
LONG LoadFile(const std::string& path, HiveKey* top) {
  *top = EmptyHive();
  if (CheckFileKind(path) != ERROR_SUCCESS) return ERROR_BAD_FILE_TYPE;
  // Without waiting, should a FIFO have taken the file's place since.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return errno == ENOENT ? ERROR_SUCCESS : ErrorFromErrno(errno, ERROR_CANTREAD);
  struct stat st;
  LONG rc = ERROR_SUCCESS;
  std::string text;
  if (fstat(fd, &st) != 0) {
    rc = ERROR_CANTREAD;
  } else if (!S_ISREG(st.st_mode)) {
    rc = ERROR_BAD_FILE_TYPE;
  } else if (st.st_size > kMaxHiveBytes) {
    rc = ERROR_REGISTRY_CORRUPT;
  } else {
    char buffer[65536];
    for (;;) {
      const ssize_t n = read(fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) rc = ERROR_CANTREAD;
      if (n <= 0) break;
      text.append(buffer, static_cast<size_t>(n));
      if (text.size() > static_cast<size_t>(kMaxHiveBytes)) {
        rc = ERROR_REGISTRY_CORRUPT;
        break;
      }
    }
  }
  close(fd);
  // A file of no bytes (made by touch, or by a full disk) is a new hive.
  if (rc == ERROR_SUCCESS && !text.empty() && !ParseHive(text, top)) rc = ERROR_REGISTRY_CORRUPT;
  return rc;
}

// Writes `text` to "<path>.tmp", flushes it to disk and renames it over
// `path`, keeping the old file's permission bits. On failure the old file is
// untouched and the temporary file removed.
LONG ReplaceFile(const std::string& path, const std::string& text) {
  const std::string tmp = path + ".tmp";
  struct stat old;
  const bool hadOld = stat(path.c_str(), &old) == 0;
  const int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return ErrorFromErrno(errno, ERROR_CANTWRITE);
  bool ok = (!hadOld || fchmod(fd, old.st_mode & 07777) == 0) && WriteAll(fd, text) &&
            fsync(fd) == 0;
  ok = (close(fd) == 0) && ok;
  if (!ok || rename(tmp.c_str(), path.c_str()) != 0) {
    const int e = errno;
    unlink(tmp.c_str());
    return ErrorFromErrno(e, ERROR_CANTWRITE);
  }
  // Make the rename itself durable.
  const int dirFd = open(DirectoryOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    fsync(dirFd);
    close(dirFd);
  }
  return ERROR_SUCCESS;
}

}  // namespace

std::string HiveFilePath() {
  const std::string explicitPath = EnvOrEmpty("BRELLAN_REGISTRY");
  if (!explicitPath.empty()) return explicitPath;
  const std::string xdg = EnvOrEmpty("XDG_CONFIG_HOME");
  if (!xdg.empty() && xdg[0] == '/') return xdg + "/brellan/hklm.reg";
  const std::string home = HomeDirectory();
  if (home.empty()) return std::string();
  return home + "/.config/brellan/hklm.reg";
}

LONG ReadHive(HiveKey* top) {
  const std::string path = FinalPath(HiveFilePath());
  if (path.empty()) return ERROR_PATH_NOT_FOUND;
  if (CheckFileKind(path) != ERROR_SUCCESS) return ERROR_BAD_FILE_TYPE;
  // Without a lock file (say, in a read-only directory) the read is still
  // consistent: writers replace the file by rename.
  CFileLock lock(path + ".lock", false);
  return LoadFile(path, top);
}

LONG UpdateHive(const std::function<LONG(HiveKey* top, bool* write)>& edit) {
  // Behind a link the file it leads to is replaced, and the link stays.
  const std::string path = FinalPath(HiveFilePath());
  if (path.empty()) return ERROR_PATH_NOT_FOUND;
  if (CheckFileKind(path) != ERROR_SUCCESS) return ERROR_BAD_FILE_TYPE;
  const LONG dirRc = MakeDirectories(DirectoryOf(path));
  if (dirRc != ERROR_SUCCESS) return dirRc;
  CFileLock lock(path + ".lock", true);
  if (!lock.IsHeld()) return ERROR_ACCESS_DENIED;
  if (access(path.c_str(), F_OK) == 0 && access(path.c_str(), W_OK) != 0) return ERROR_ACCESS_DENIED;
  HiveKey top;
  LONG rc = LoadFile(path, &top);
  if (rc != ERROR_SUCCESS) return rc;
  bool write = true;
  rc = edit(&top, &write);
  if (rc != ERROR_SUCCESS || !write) return rc;
  return ReplaceFile(path, SerializeHive(top));
}

HiveState ProbeHive() {
  HiveState state;
  const std::string path = FinalPath(HiveFilePath());
  if (path.empty()) {
    state.readError = state.writeError = "no location for the settings file (set BRELLAN_REGISTRY or HOME)";
    return state;
  }
  struct stat kind;
  if (stat(path.c_str(), &kind) == 0 && *OtherFileKind(kind.st_mode)) {
    state.readError = state.writeError = std::string("it is not a regular file but ") + OtherFileKind(kind.st_mode) +
                                         "; name a settings file in BRELLAN_REGISTRY, or unset it for the default";
    return state;
  }
  HiveKey top;
  errno = 0;
  const LONG rc = LoadFile(path, &top);
  state.damaged = rc == ERROR_REGISTRY_CORRUPT;
  if (rc != ERROR_SUCCESS && !state.damaged) state.readError = std::strerror(errno ? errno : EIO);
  // The file itself when it exists, else the nearest directory on its way.
  std::string at = path;
  while (access(at.c_str(), F_OK) != 0 && at != DirectoryOf(at)) at = DirectoryOf(at);
  struct stat st;
  const bool isDirectory = stat(at.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  const bool exists = at == path;
  if (access(at.c_str(), W_OK) != 0 || (exists && access(DirectoryOf(path).c_str(), W_OK) != 0)) {
    state.writeError = std::strerror(errno);
  } else if (!exists && !isDirectory) {
    state.writeError = std::strerror(ENOTDIR);
  }
  return state;
}

}  // namespace compat
