#pragma once
// The run's output: one WAV or raw file, or, when the format changes in
// mid-stream (the rate, the channel layout, or PCM to IEC 61937 and back) and the output is a
// WAV file, one WAV file per format: NAME.wav, then NAME-2.wav, NAME-3.wav,
// each finished (its header complete) when the next begins. Like NAME.wav,
// the later parts replace files of their names (an earlier run's parts),
// except INPUT and files that the user may not write, which fail the run.
// Every part is written under a temporary name and renamed at Commit only,
// so a failed or interrupted run leaves none of them and keeps older files;
// the format changes are announced on the message stream at Commit, once
// the parts exist, with a note of any NAME-n.wav beyond them (an earlier
// run's, left as it is). Raw output goes on in one file. A WAV file that
// cannot be gone back over (a pipe) gets a streaming header.

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "tools/audio_writer.h"
#include "tools/file_sink.h"
#include "tools/graph_sink.h"
#include "tools/output_file.h"

// Whether OUTPUT names a WAV file: it ends in ".wav", in any case.
bool EndsWithWav(const std::string& path);

class COutputSeries : public ISinkTarget {
 public:
  // `path` is OUTPUT ("-" for standard output); `input` is INPUT, which no
  // part may be. `messages` gets the announcements. Nothing is opened yet.
  COutputSeries(const std::string& path, const std::string& input, std::FILE* messages);

  // Opens the first part. False with a sentence in *error.
  bool Open(std::string* error);
  // Completes the current part (WAV header, buffers) and renames every part
  // to its name, then announces the format changes. False with a sentence in
  // *error; then nothing is left.
  bool Commit(std::string* error);
  void Abandon();

  // The sink the decoder's frames go into (the direct path), and the counts
  // the summary gives, over all parts.
  CFileSink& Sink() { return sink; }
  bool IsWave() const { return wave; }
  // False when the first part cannot be gone back over (a pipe).
  bool IsSeekable() const { return !parts.empty() && parts.front()->file.IsSeekable(); }
  bool IsStdout() const { return parts.empty() ? path == "-" : parts.front()->file.IsStdout(); }
  // A write error (or a part that could not be opened), as a sentence.
  bool Failed() const { return sink.Failed() || !partError.empty(); }
  std::string Error() const;
  // The names of the parts opened so far.
  std::vector<std::string> Names() const;

  // ISinkTarget (the graph's sink filter)
  void OnFormat(uint32_t rate, bool spdif, const PcmLayout& layout) override;
  bool OnData(const uint8_t* data, uint32_t bytes) override;
  void OnEndOfStream() override {}

  // The name of part `n` (1: OUTPUT itself; 2: NAME-2.wav, ...).
  static std::string PartName(const std::string& path, int n);

 private:
  struct Part {
    std::string name;
    COutputFile file;
    std::unique_ptr<IAudioWriter> writer;
  };
  bool OpenPart(std::string* error);
  void StartNextPart(uint32_t rate, bool spdif, const PcmLayout& layout);
  void NoteLaterParts() const;

  std::string path;
  std::string input;
  std::FILE* messages;
  bool wave;
  std::vector<std::unique_ptr<Part>> parts;
  CFileSink sink;
  bool haveFormat = false;
  uint32_t formatRate = 0;
  bool formatSpdif = false;
  PcmLayout formatLayout = kStereoLayout;
  std::vector<std::string> announcements;  // the format changes, told at Commit
  uint64_t partStartFrames = 0;  // the sink's frame count when the current part began
  std::string partError;
};
