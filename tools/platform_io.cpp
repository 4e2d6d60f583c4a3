#include "tools/platform_io.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>

#include "compat/file_path.h"
#endif

bool IsTerminal(std::FILE* stream) {
#ifdef _WIN32
  return _isatty(_fileno(stream)) != 0;
#else
  return isatty(fileno(stream)) != 0;
#endif
}

void SetBinaryMode(std::FILE* stream) {
#ifdef _WIN32
  _setmode(_fileno(stream), _O_BINARY);
#else
  (void)stream;
#endif
}

bool RenameReplacing(const std::string& from, const std::string& to, std::string* error) {
#ifdef _WIN32
  // rename() on Windows refuses to replace an existing file.
  if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING)) return true;
  *error = "system error " + std::to_string(static_cast<unsigned long>(GetLastError()));
  return false;
#else
  if (std::rename(from.c_str(), to.c_str()) == 0) return true;
  *error = std::strerror(errno);
  return false;
#endif
}

bool IsSpecialFile(const std::string& path) {
#ifdef _WIN32
  // Windows' device names (NUL, CON, ...) have no file behind them.
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return _stricmp(path.c_str(), "NUL") == 0;
  return (attributes & FILE_ATTRIBUTE_DEVICE) != 0;
#else
  struct stat info;
  return stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode);
#endif
}

bool IsDirectory(const std::string& path) {
#ifdef _WIN32
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
#else
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
#endif
}

namespace {

#ifdef _WIN32
// A regular file's identity: its volume and its index on the volume.
struct FileId {
  DWORD volume, high, low;
};

bool IdOfHandle(HANDLE handle, FileId* id) {
  BY_HANDLE_FILE_INFORMATION info;
  if (handle == INVALID_HANDLE_VALUE || GetFileType(handle) != FILE_TYPE_DISK ||
      !GetFileInformationByHandle(handle, &info) || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
    return false;
  *id = {info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
  return true;
}

bool IdOf(const std::string& path, std::FILE* standard, FileId* id) {
  if (path == "-") return IdOfHandle(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(standard))), id);
  const HANDLE handle = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  const bool ok = IdOfHandle(handle, id);
  if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  return ok;
}

bool SameId(const FileId& a, const FileId& b) { return a.volume == b.volume && a.high == b.high && a.low == b.low; }
#else
struct FileId {
  dev_t device;
  ino_t inode;
};

bool IdOf(const std::string& path, std::FILE* standard, FileId* id) {
  struct stat info;
  const int rc = path == "-" ? fstat(fileno(standard), &info) : stat(path.c_str(), &info);
  if (rc != 0 || !S_ISREG(info.st_mode)) return false;
  *id = {info.st_dev, info.st_ino};
  return true;
}

bool SameId(const FileId& a, const FileId& b) { return a.device == b.device && a.inode == b.inode; }
#endif

}  // namespace

bool SameRegularFile(const std::string& input, const std::string& output) {
  FileId in, out;
  return IdOf(input, stdin, &in) && IdOf(output, stdout, &out) && SameId(in, out);
}

std::string FinalPath(const std::string& path) {
#ifdef _WIN32
  return path;
#else
  return compat::FinalPath(path);
#endif
}

void CatchStopSignals(void (*handler)(int)) {
#ifdef _WIN32
  std::signal(SIGINT, handler);
  std::signal(SIGTERM, handler);
#else
  struct sigaction action = {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a blocked read or open returns with EINTR
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaction(signal, &action, nullptr);
#endif
}

unsigned long ProcessId() {
#ifdef _WIN32
  return static_cast<unsigned long>(_getpid());
#else
  return static_cast<unsigned long>(getpid());
#endif
}

std::string GetEnv(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}
