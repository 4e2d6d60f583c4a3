#include "tools/progress.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

std::string Written(std::FILE* f) {
  std::rewind(f);
  std::string text;
  for (int c; (c = std::fgetc(f)) != EOF;) text += static_cast<char>(c);
  return text;
}

// The progress line must not stay above the summary showing a figure short
// of 100 %: End blanks it and leaves the cursor at its start.
TEST(ToolProgressTest, EndBlanksTheLine) {
  std::FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  CProgress progress(f, true, "in.ac3");
  progress.Update(1.5, 40, 100);
  progress.End();
  const std::string text = Written(f);
  const size_t last = text.rfind('\r');
  ASSERT_NE(last, std::string::npos);
  EXPECT_EQ(last, text.size() - 1) << "the cursor ends at the line's start";
  const size_t blank = text.rfind('\r', last - 1);
  ASSERT_NE(blank, std::string::npos);
  const std::string over = text.substr(blank + 1, last - blank - 1);
  EXPECT_EQ(over.find_first_not_of(' '), std::string::npos) << "blanked with spaces";
  EXPECT_GE(over.size(), text.find("   ") + 3 - 1) << "as long as the line shown";
  EXPECT_EQ(text.find('\n'), std::string::npos);
  std::fclose(f);
}

TEST(ToolProgressTest, NothingWhenDisabled) {
  std::FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  CProgress progress(f, false, "in.ac3");
  progress.Update(1.5, 40, 100);
  progress.End();
  EXPECT_EQ(Written(f), "");
  std::fclose(f);
}

}  // namespace
