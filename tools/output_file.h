#pragma once
// The output file, written under a temporary name in the same directory and
// renamed to its real name only when the run succeeds, so that a failed or
// interrupted run leaves no partial file. "-" is standard output (binary).
// A device or pipe named as the output (/dev/null, a FIFO) is written in
// place: renaming a file over it would replace the device with a plain file.
// A symbolic link is followed: the temporary file goes beside the link's
// final target and is renamed onto that target, so the link stays a link.
// An existing file that the user may not write is refused and left as it
// is; one that may be written is replaced by a file of its mode and, where
// the user may give them, its owner and group. On Windows every reserved
// device name (NUL, nul.wav, CON) is a device, written in place.

#include <cstdio>
#include <string>

class COutputFile {
 public:
  COutputFile() : file(nullptr), toStdout(false), inPlace(false), committed(false), seekable(false) {}
  ~COutputFile() { Abandon(); }
  COutputFile(const COutputFile&) = delete;
  COutputFile& operator=(const COutputFile&) = delete;

  // Creates the temporary file beside `path` (or takes standard output for
  // "-"). Returns false with a phrase in *error: "cannot write 'PATH': " or
  // "cannot create 'PATH': " and the system's reason.
  bool Open(const std::string& path, std::string* error);

  // Closes the file and renames it to its real name. Returns false with the
  // reason in *error; the temporary file is then removed.
  bool Commit(std::string* error);

  // Closes and removes the temporary file (nothing for standard output).
  // Safe to call more than once, and after Commit.
  void Abandon();

  std::FILE* File() const { return file; }
  bool IsStdout() const { return toStdout; }
  // False for a pipe, a terminal or a socket: what is written cannot be
  // gone back over.
  bool IsSeekable() const { return seekable; }
  const std::string& TempPath() const { return tempPath; }

  // The temporary name used for `path`: a hidden file beside it, with the
  // process id in its name; no longer than the folder takes whenever `path`'s
  // own name fits.
  static std::string TempPathFor(const std::string& path);

 private:
  void RemoveTemp();

  std::FILE* file;
  bool toStdout;
  bool inPlace;  // a device or pipe, written directly
  bool committed;
  bool seekable;
  std::string path;
  std::string tempPath;
};
