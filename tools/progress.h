#pragma once
// The progress line on standard error while it is a terminal: rewritten in
// place ("\r...") at most four times a second, and blanked at the end so
// that the summary line takes its place.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

class CProgress {
 public:
  // Shows nothing unless `enabled` (the caller tests for a terminal).
  CProgress(std::FILE* out, bool enabled, const std::string& name);

  // `seconds` of output so far, `done` of `total` input bytes (total < 0: unknown).
  void Update(double seconds, int64_t done, int64_t total);
  // Blanks the line if one was shown, leaving the cursor at its start.
  void End();

 private:
  std::FILE* out;
  bool enabled;
  bool shown;
  int lineLength;  // the longest line written since the last End
  std::string name;
  std::chrono::steady_clock::time_point last;
};
