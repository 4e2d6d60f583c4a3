#pragma once
// Where the delivered frames go: a RIFF WAVE file or the raw bytes.

#include <cstdint>
#include <cstdio>
#include <string>

#include "decoders/common/pcm_layout.h"

class IAudioWriter {
 public:
  virtual ~IAudioWriter() {}
  // The channels of what follows; before Begin. Stereo unless told.
  virtual void SetLayout(const PcmLayout& layout) { (void)layout; }
  // Called once, before the first Write, with the rate the output is labelled with.
  virtual bool Begin(uint32_t rate) = 0;
  // Appends `bytes` bytes. Returns false on a write error (see Error()).
  virtual bool Write(const void* data, size_t bytes) = 0;
  // Completes the output (headers, buffers). Returns false on a write error.
  virtual bool Finish() = 0;
  virtual const std::string& Error() const = 0;
};

// The delivered bytes as they are, to any stream (a file or standard output).
class CRawWriter : public IAudioWriter {
 public:
  explicit CRawWriter(std::FILE* file) : file(file) {}  // not owned
  bool Begin(uint32_t) override { return true; }
  bool Write(const void* data, size_t bytes) override;
  bool Finish() override;
  const std::string& Error() const override { return error; }

 private:
  std::FILE* file;
  std::string error;
};
