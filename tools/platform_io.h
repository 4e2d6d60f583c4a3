#pragma once
// The few operating-system calls the command-line decoder needs beyond the
// C library, behind one interface for POSIX and Windows.

#include <cstdio>
#include <string>

// True when `stream` is connected to a terminal.
bool IsTerminal(std::FILE* stream);

// Switches standard input or output to binary mode (Windows translates line
// ends in text mode); nothing to do elsewhere.
void SetBinaryMode(std::FILE* stream);

// Renames `from` to `to`, replacing `to` if it exists. Returns false and sets
// *error to the system's message on failure.
bool RenameReplacing(const std::string& from, const std::string& to, std::string* error);

// True when `path` names an existing file that is not a regular file: a
// device (/dev/null; on Windows also every reserved device name, see
// IsDosDeviceName), a pipe or a socket.
bool IsSpecialFile(const std::string& path);

// True when the last element of `path` is one of Windows' reserved device
// names, in any case and with any extension: CON, PRN, AUX, NUL, COM1-COM9,
// LPT1-LPT9 ("NUL", "nul.wav", C:\out\Con.raw), CONIN$ or CONOUT$.
// Windows opens the device for such a name in any folder. Pure; used by the
// Windows build.
bool IsDosDeviceName(const std::string& path);

// False when `path` exists and this user may not write to it (a read-only
// file, as cp refuses it), with the system's reason in *reason. True when it
// may be written or does not exist.
bool MayWrite(const std::string& path, std::string* reason);

// Gives the open `file` the permission bits (and, where allowed, the owner
// and group) of the existing file `like`, so that a file written anew in its
// place keeps them. Nothing when `like` does not exist; nothing on Windows.
void KeepFileMode(std::FILE* file, const std::string& like);

// True when `file` can be repositioned (a file on disk); false for a pipe, a
// terminal or a socket.
bool IsSeekable(std::FILE* file);

// The longest file name, in bytes, that the folder `dir` ("" for the current
// one) takes (on Windows also within a whole path of MAX_PATH - 1).
size_t MaxNameBytes(const std::string& dir);

// The system's message for error number `error` (errno), with what to do
// where the system's words do not say it (a file-size limit).
std::string SystemErrorText(int error);

// True when `path` names an existing directory.
bool IsDirectory(const std::string& path);

// True when `input` and `output` lead to the same regular file (the same
// file, whatever links or names lead there). "-" stands for standard input
// as `input` and standard output as `output`. Devices and pipes never count:
// reading and writing one of them destroys nothing.
bool SameRegularFile(const std::string& input, const std::string& output);

// The file `path` leads to once symbolic links are followed (see
// compat/file_path.h); `path` itself on Windows.
std::string FinalPath(const std::string& path);

// Calls `handler` with the signal's number on every signal whose default
// action ends the process and that a program may catch: an interrupt
// (SIGINT), a termination request (SIGTERM), a closed terminal (SIGHUP), a
// quit request (SIGQUIT), SIGUSR1/2, timers (SIGALRM, SIGVTALRM, SIGPROF),
// the CPU-time limit (SIGXCPU), a closed pipe (SIGPIPE), SIGIO, SIGPWR and
// the real-time signals; Windows has SIGINT, SIGTERM and SIGBREAK. Where the
// system allows, a read or open that is waiting then returns early instead
// of being resumed, so that the caller sees the request. The file-size
// limit (SIGXFSZ) is ignored instead, so that the write that passes it fails
// with EFBIG and is reported as such. A fault (SIGSEGV, SIGBUS, SIGFPE,
// SIGILL, SIGABRT, SIGTRAP, SIGSYS) cannot be returned from: it removes the
// files named with RemoveOnFault and then ends the process as it would have.
void CatchStopSignals(void (*handler)(int));

// Names `path` (kept by the caller, unchanged, until ForgetOnFault) as a
// temporary file to remove should the process end on a fault; a folder is
// removed too once empty, so it is named after the files in it. Up to 256
// names at once; beyond that a name is simply not covered.
void RemoveOnFault(const char* path);
void ForgetOnFault(const char* path);

// The process id, to make temporary names unique.
unsigned long ProcessId();

// The value of environment variable `name`, or "" when unset.
std::string GetEnv(const char* name);
