#include "tools/progress.h"

namespace {
constexpr std::chrono::milliseconds kInterval(250);
}

CProgress::CProgress(std::FILE* out, bool enabled, const std::string& name)
    : out(out), enabled(enabled), shown(false), lineLength(0), name(name), last() {}

void CProgress::Update(double seconds, int64_t done, int64_t total) {
  if (!enabled) return;
  const auto now = std::chrono::steady_clock::now();
  if (shown && now - last < kInterval) return;
  last = now;
  shown = true;
  const int written = total > 0 ? std::fprintf(out, "\rbrellan-decode: %s: %.1f s (%d%%)   ", name.c_str(), seconds,
                                               static_cast<int>(done * 100 / total))
                                : std::fprintf(out, "\rbrellan-decode: %s: %.1f s   ", name.c_str(), seconds);
  if (written > lineLength) lineLength = written;
  std::fflush(out);
}

// The line is blanked rather than ended, so that the last figure shown
// (short of 100 %) does not stay above the summary.
void CProgress::End() {
  if (!shown) return;
  std::fprintf(out, "\r%*s\r", lineLength, "");
  std::fflush(out);
  shown = false;
  lineLength = 0;
}
