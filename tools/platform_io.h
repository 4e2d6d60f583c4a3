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
// device (/dev/null, NUL on Windows), a pipe or a socket.
bool IsSpecialFile(const std::string& path);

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

// Calls `handler` with the signal's number on an interrupt (SIGINT), a
// termination request (SIGTERM), a closed terminal (SIGHUP) or a quit
// request (SIGQUIT); Windows has the first two. Where the system allows, a
// read or open that is waiting then returns early instead of being resumed,
// so that the caller sees the request.
void CatchStopSignals(void (*handler)(int));

// The process id, to make temporary names unique.
unsigned long ProcessId();

// The value of environment variable `name`, or "" when unset.
std::string GetEnv(const char* name);
