#pragma once
// Locating test inputs: the real-world streams in ../shared/media (which a
// fresh clone lacks: tests that need them skip with a message) and files of
// this tree.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// Full path of `relative` under the shared media folder.
std::string MediaPath(const std::string& relative);
// Full path of `relative` under this source tree.
std::string TreePath(const std::string& relative);
bool FileExists(const std::string& path);
// The whole file; empty when it cannot be read.
std::vector<uint8_t> ReadFileBytes(const std::string& path);
// Everything written to `stream` (a std::tmpfile, say), read from its start.
std::string ReadWholeStream(std::FILE* stream);

// Skips the current test with a clear message when a shared media file is absent.
#define REQUIRE_MEDIA(relative)                                                        \
  do {                                                                                 \
    if (!FileExists(MediaPath(relative)))                                              \
      GTEST_SKIP() << "shared media file " << MediaPath(relative)                      \
                   << " is absent (a fresh clone has no ../shared/media); skipping";  \
  } while (0)
