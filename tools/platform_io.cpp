#include "tools/platform_io.h"

#include <atomic>
#include <cerrno>
#include <climits>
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

bool IsDosDeviceName(const std::string& path) {
  const size_t slash = path.find_last_of("/\\:");
  std::string name = path.substr(slash == std::string::npos ? 0 : slash + 1);
  // The device is named before the first dot; spaces before it do not count.
  name = name.substr(0, name.find('.'));
  while (!name.empty() && name.back() == ' ') name.pop_back();
  for (char& c : name) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  if (name == "CON" || name == "PRN" || name == "AUX" || name == "NUL" || name == "CONIN$" || name == "CONOUT$")
    return true;
  return name.size() == 4 && (name.compare(0, 3, "COM") == 0 || name.compare(0, 3, "LPT") == 0) &&
         name[3] >= '1' && name[3] <= '9';
}

bool IsSpecialFile(const std::string& path) {
#ifdef _WIN32
  // Windows' device names (NUL, CON, ...) have no file behind them.
  if (IsDosDeviceName(path)) return true;
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DEVICE) != 0;
#else
  struct stat info;
  return stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode);
#endif
}

bool MayWrite(const std::string& path, std::string* reason) {
#ifdef _WIN32
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_READONLY)) return true;
  *reason = std::strerror(EACCES);
  return false;
#else
  if (access(path.c_str(), F_OK) != 0 || access(path.c_str(), W_OK) == 0) return true;
  *reason = std::strerror(errno);
  return false;
#endif
}

void KeepFileMode(std::FILE* file, const std::string& like) {
#ifdef _WIN32
  (void)file;
  (void)like;
#else
  struct stat info;
  if (stat(like.c_str(), &info) != 0) return;
  const int fd = fileno(file);
  // The owner first: changing it clears the set-id bits, which the mode
  // then restores. Where the owner (or the group) may not be given, the
  // file keeps the mode alone.
  const bool owned = fchown(fd, info.st_uid, info.st_gid) == 0 || fchown(fd, static_cast<uid_t>(-1), info.st_gid) == 0;
  (void)owned;
  (void)fchmod(fd, info.st_mode & 07777);
#endif
}

bool IsSeekable(std::FILE* file) {
#ifdef _WIN32
  return GetFileType(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)))) == FILE_TYPE_DISK;
#else
  struct stat info;
  return fstat(fileno(file), &info) == 0 && (S_ISREG(info.st_mode) || S_ISBLK(info.st_mode)) &&
         lseek(fileno(file), 0, SEEK_CUR) >= 0;
#endif
}

size_t MaxNameBytes(const std::string& dir) {
#ifdef _WIN32
  // A name of up to 255 characters, within a whole path of MAX_PATH - 1.
  char full[MAX_PATH];
  const DWORD used = GetFullPathNameA(dir.empty() ? "." : dir.c_str(), sizeof full, full, nullptr);
  if (used == 0 || used >= sizeof full) return 255;
  const size_t folder = used + (full[used - 1] == '\\' ? 0 : 1);
  return folder + 255 < MAX_PATH ? 255 : (folder < MAX_PATH - 1 ? MAX_PATH - 1 - folder : 1);
#else
  const long max = pathconf(dir.empty() ? "." : dir.c_str(), _PC_NAME_MAX);
  return max > 0 ? static_cast<size_t>(max) : 255;
#endif
}

std::string SystemErrorText(int error) {
  std::string text = std::strerror(error);
#ifdef EFBIG
  if (error == EFBIG)
    text += " (the file-size limit of this process, ulimit -f, was reached; raise it, or write the output where no "
            "limit applies, and try again)";
#endif
  return text;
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

namespace {

constexpr int kFaultFiles = 256;
std::atomic<const char*> gFaultFiles[kFaultFiles];

#ifndef _WIN32
// Removes the temporary files, then lets the fault end the process: the
// handler is reset on entry, so the signal raised again (or the faulting
// instruction run again) takes its default action.
extern "C" void OnFault(int signal) {
  for (std::atomic<const char*>& slot : gFaultFiles) {
    const char* path = slot.load();
    if (path && unlink(path) != 0) rmdir(path);  // a folder named after its files
  }
  raise(signal);
}
#endif

}  // namespace

void RemoveOnFault(const char* path) {
  for (std::atomic<const char*>& slot : gFaultFiles) {
    const char* expected = nullptr;
    if (slot.compare_exchange_strong(expected, path)) return;
  }
}

void ForgetOnFault(const char* path) {
  for (std::atomic<const char*>& slot : gFaultFiles) {
    const char* expected = path;
    if (slot.compare_exchange_strong(expected, nullptr)) return;
  }
}

void CatchStopSignals(void (*handler)(int)) {
#ifdef _WIN32
  for (const int signal : {SIGINT, SIGTERM, SIGBREAK}) std::signal(signal, handler);
#else
  struct sigaction action = {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a blocked read or open returns with EINTR
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU,
                           SIGPIPE, SIGIO,
#ifdef SIGPWR
                           SIGPWR,
#endif
#ifdef SIGSTKFLT
                           SIGSTKFLT,
#endif
       })
    sigaction(signal, &action, nullptr);
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) sigaction(signal, &action, nullptr);
  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGXFSZ, &ignore, nullptr);
  struct sigaction fault = {};
  fault.sa_handler = OnFault;
  sigemptyset(&fault.sa_mask);
  fault.sa_flags = SA_RESETHAND | SA_NODEFER;
  for (const int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS}) sigaction(signal, &fault, nullptr);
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
