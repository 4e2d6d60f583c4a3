#pragma once
// The output file, written under a temporary name in the same directory and
// renamed to its real name only when the run succeeds, so that a failed or
// interrupted run leaves no partial file. "-" is standard output (binary).
// A device or pipe named as the output (/dev/null, a FIFO) is written in
// place: renaming a file over it would replace the device with a plain file.
// A symbolic link is followed: the temporary file goes beside the link's
// final target and is renamed onto that target, so the link stays a link.

#include <cstdio>
#include <string>

class COutputFile {
 public:
  COutputFile() : file(nullptr), toStdout(false), inPlace(false), committed(false) {}
  ~COutputFile() { Abandon(); }
  COutputFile(const COutputFile&) = delete;
  COutputFile& operator=(const COutputFile&) = delete;

  // Creates the temporary file beside `path` (or takes standard output for
  // "-"). Returns false with the system's reason in *error.
  bool Open(const std::string& path, std::string* error);

  // Closes the file and renames it to its real name. Returns false with the
  // reason in *error; the temporary file is then removed.
  bool Commit(std::string* error);

  // Closes and removes the temporary file (nothing for standard output).
  // Safe to call more than once, and after Commit.
  void Abandon();

  std::FILE* File() const { return file; }
  bool IsStdout() const { return toStdout; }
  const std::string& TempPath() const { return tempPath; }

  // The temporary name used for `path`: a hidden file beside it, with the
  // process id in its name.
  static std::string TempPathFor(const std::string& path);

 private:
  std::FILE* file;
  bool toStdout;
  bool inPlace;  // a device or pipe, written directly
  bool committed;
  std::string path;
  std::string tempPath;
};
