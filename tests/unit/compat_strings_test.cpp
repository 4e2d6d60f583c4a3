// compat's string conversions (wide strings are UTF-32 natively) and wide
// string helpers.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

namespace {

TEST(CompatConversions, Utf8RoundTripAndSizeQueries) {
  const char* utf8 = "Caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xB5";  // Café € and a note beyond the BMP
  const std::wstring wide = L"Caf\u00E9 \u20AC \U0001F3B5";
  // -1: the null is converted and counted.
  EXPECT_EQ(static_cast<int>(wide.size()) + 1, MultiByteToWideChar(CP_UTF8, 0, utf8, -1, nullptr, 0));
  WCHAR out[32];
  ASSERT_EQ(static_cast<int>(wide.size()) + 1, MultiByteToWideChar(CP_UTF8, 0, utf8, -1, out, 32));
  EXPECT_EQ(wide, out);

  int bytes = WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
  EXPECT_EQ(static_cast<int>(std::char_traits<char>::length(utf8)) + 1, bytes);
  char back[32];
  ASSERT_EQ(bytes, WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, back, 32, nullptr, nullptr));
  EXPECT_STREQ(utf8, back);

  // An explicit length converts no null.
  EXPECT_EQ(4, MultiByteToWideChar(CP_UTF8, 0, "abcd", 4, out, 32));
}

TEST(CompatConversions, BufferAndArgumentRules) {
  WCHAR wide[4];
  char narrow[4];
  struct Case {
    const char* what;
    int result;
  } cases[] = {
      {"buffer too small", MultiByteToWideChar(CP_UTF8, 0, "abcdef", -1, wide, 4)},
      {"empty input", MultiByteToWideChar(CP_UTF8, 0, "abc", 0, wide, 4)},
      {"unknown code page", MultiByteToWideChar(12345, 0, "abc", -1, wide, 4)},
      {"wide buffer too small", WideCharToMultiByte(CP_UTF8, 0, L"\u20AC\u20AC", -1, narrow, 4, nullptr, nullptr)},
      {"default char with UTF-8", WideCharToMultiByte(CP_UTF8, 0, L"a", -1, narrow, 4, "?", nullptr)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(0, c.result) << c.what;
  }
  // The last error of two of them, each alone (the table's calls overwrite it).
  SetLastError(0);
  EXPECT_EQ(0, MultiByteToWideChar(CP_UTF8, 0, "abcdef", -1, wide, 4));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER), GetLastError());
  SetLastError(0);
  EXPECT_EQ(0, WideCharToMultiByte(CP_UTF8, 0, L"a", -1, narrow, 4, "?", nullptr));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());
}

TEST(CompatConversions, InvalidUtf8BecomesReplacementOrFails) {
  const char bad[] = "a\xC3(b\xE2\x82";  // a broken two-byte and a cut three-byte sequence
  WCHAR out[16];
  int n = MultiByteToWideChar(CP_UTF8, 0, bad, -1, out, 16);
  EXPECT_EQ(std::wstring(L"a\uFFFD(b\uFFFD"), std::wstring(out, static_cast<size_t>(n - 1)));
  EXPECT_EQ(0, MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bad, -1, out, 16));
  EXPECT_EQ(static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION), GetLastError());
  const char overlong[] = "\xC0\xAF";
  n = MultiByteToWideChar(CP_UTF8, 0, overlong, 2, out, 16);
  EXPECT_EQ(std::wstring(L"\uFFFD\uFFFD"), std::wstring(out, static_cast<size_t>(n)));
  // A wide value that is no Unicode scalar becomes U+FFFD in UTF-8.
  const WCHAR surrogate[] = {0xD800, 0};
  char narrow[8];
  ASSERT_EQ(4, WideCharToMultiByte(CP_UTF8, 0, surrogate, -1, narrow, 8, nullptr, nullptr));
  EXPECT_STREQ("\xEF\xBF\xBD", narrow);
}

TEST(CompatConversions, AnsiIsWindows1252WithADefaultCharacter) {
  WCHAR wide[8];
  ASSERT_EQ(4, MultiByteToWideChar(CP_ACP, 0, "\x80\xE9\x9F", -1, wide, 8));
  EXPECT_EQ(std::wstring(L"\u20AC\u00E9\u0178"), wide);

  char narrow[8];
  BOOL usedDefault = FALSE;
  ASSERT_EQ(4, WideCharToMultiByte(CP_ACP, 0, L"\u20AC\u00E9\u4E2D", -1, narrow, 8, nullptr, &usedDefault));
  EXPECT_STREQ("\x80\xE9?", narrow);
  EXPECT_TRUE(usedDefault);
  ASSERT_EQ(2, WideCharToMultiByte(CP_ACP, 0, L"\u4E2D", -1, narrow, 8, "#", &usedDefault));
  EXPECT_STREQ("#", narrow);
  ASSERT_EQ(3, WideCharToMultiByte(CP_ACP, 0, L"ok", -1, narrow, 8, nullptr, &usedDefault));
  EXPECT_FALSE(usedDefault);
}

TEST(CompatWideStrings, LengthCopyCompare) {
  EXPECT_EQ(0, lstrlenW(nullptr));
  EXPECT_EQ(5, lstrlenW(L"abcde"));
  WCHAR buffer[4];
  lstrcpynW(buffer, L"abcdef", 4);
  EXPECT_EQ(std::wstring(L"abc"), buffer);  // truncated, always terminated
  WCHAR joined[16];
  lstrcpyW(joined, L"ab");
  lstrcatW(joined, L"cd");
  EXPECT_EQ(std::wstring(L"abcd"), joined);
  EXPECT_EQ(0, lstrcmpW(L"abc", L"abc"));
  EXPECT_LT(lstrcmpW(L"abc", L"abd"), 0);
  EXPECT_GT(lstrcmpW(L"abcd", L"abc"), 0);
  EXPECT_EQ(0, lstrcmpiW(L"Brellan.AX", L"brellan.ax"));
}

}  // namespace
