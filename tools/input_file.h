#pragma once
// The input: a file, or standard input for "-", read in binary.

#include <cstdint>
#include <cstdio>
#include <string>

class CInputFile {
 public:
  CInputFile() : file(nullptr), isStdin(false), size(-1), failed(false) {}
  ~CInputFile();
  CInputFile(const CInputFile&) = delete;
  CInputFile& operator=(const CInputFile&) = delete;

  // Returns false with the system's reason in *error.
  bool Open(const std::string& path, std::string* error);

  // Reads up to `n` bytes, filling the buffer unless the input ends first.
  // Returns the count; 0 at the end or on an error (then Failed() and Error()).
  size_t Read(uint8_t* buffer, size_t n);

  bool Failed() const { return failed; }
  const std::string& Error() const { return error; }
  // Reads up to `n` bytes at `offset` of a regular file through a handle of
  // its own, leaving the reading position as it was. Returns the count; 0
  // for standard input and on any error.
  size_t ReadAt(int64_t offset, uint8_t* buffer, size_t n) const;

  // The size in bytes when the input is a regular file, else -1.
  int64_t Size() const { return size; }
  // How the input is named in messages: the path, or "standard input".
  std::string DisplayName() const { return isStdin ? "standard input" : path; }

 private:
  std::FILE* file;
  bool isStdin;
  int64_t size;
  bool failed;
  std::string path;
  std::string error;
};
