// Wide-string helpers and the conversions between wide strings (UTF-32
// natively) and UTF-8 or the ANSI code page (Windows-1252).

#include <windows.h>

#include <cwctype>
#include <string>

namespace {

// Windows-1252 bytes 0x80-0x9F; 0 where the code page has no character.
const WCHAR kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

bool IsAnsi(UINT codePage) { return codePage == CP_ACP || codePage == CP_OEMCP || codePage == CP_THREAD_ACP; }

// The byte for `c` in Windows-1252; -1 when there is none.
int AnsiByte(WCHAR c) {
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<int>(c);
  for (int i = 0; i < 32; ++i) {
    if (kCp1252High[i] && kCp1252High[i] == c) return 0x80 + i;
  }
  return -1;
}

bool IsScalar(uint32_t c) { return c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF); }

// Decodes one UTF-8 sequence at in[*pos] (length n); advances *pos. Returns
// false for a malformed sequence, having advanced over its lead byte and
// the continuation bytes that came before the break.
bool DecodeUtf8(const unsigned char* in, int n, int* pos, uint32_t* out) {
  unsigned char lead = in[(*pos)++];
  if (lead < 0x80) {
    *out = lead;
    return true;
  }
  int extra;
  uint32_t c;
  uint32_t least;
  if ((lead & 0xE0) == 0xC0) {
    extra = 1, c = lead & 0x1F, least = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2, c = lead & 0x0F, least = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3, c = lead & 0x07, least = 0x10000;
  } else {
    return false;
  }
  int at = *pos;
  for (int i = 0; i < extra; ++i, ++at) {
    if (at >= n || (in[at] & 0xC0) != 0x80) {
      *pos = at;  // a cut sequence is one malformed unit
      return false;
    }
    c = c << 6 | (in[at] & 0x3F);
  }
  if (c < least || !IsScalar(c)) return false;
  *pos = at;
  *out = c;
  return true;
}

void EncodeUtf8(uint32_t c, std::string* out) {
  if (!IsScalar(c)) c = 0xFFFD;
  if (c < 0x80) {
    out->push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out->push_back(static_cast<char>(0xC0 | c >> 6));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | c >> 12));
    out->push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | c >> 18));
    out->push_back(static_cast<char>(0x80 | (c >> 12 & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// Copies a converted string out under the platform's buffer rules.
template <typename Char, typename Out>
int Deliver(const std::basic_string<Char>& converted, Out* out, int outSize) {
  int length = static_cast<int>(converted.size());
  if (outSize == 0) return length;
  if (length > outSize) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  for (int i = 0; i < length; ++i) out[i] = static_cast<Out>(converted[i]);
  return length;
}

}  // namespace

// ---- Conversions ------------------------------------------------------------------

int WINAPI MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCCH lpMultiByteStr, int cbMultiByte,
                               LPWSTR lpWideCharStr, int cchWideChar) {
  if (!lpMultiByteStr || cbMultiByte == 0 || cbMultiByte < -1 || cchWideChar < 0 ||
      (cchWideChar > 0 && !lpWideCharStr) || (CodePage != CP_UTF8 && !IsAnsi(CodePage))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const auto* in = reinterpret_cast<const unsigned char*>(lpMultiByteStr);
  int n = cbMultiByte == -1 ? static_cast<int>(std::char_traits<char>::length(lpMultiByteStr)) + 1 : cbMultiByte;
  std::wstring converted;
  for (int pos = 0; pos < n;) {
    if (CodePage == CP_UTF8) {
      uint32_t c;
      if (!DecodeUtf8(in, n, &pos, &c)) {
        if (dwFlags & MB_ERR_INVALID_CHARS) {
          SetLastError(ERROR_NO_UNICODE_TRANSLATION);
          return 0;
        }
        c = 0xFFFD;
      }
      converted.push_back(static_cast<WCHAR>(c));
    } else {
      unsigned char b = in[pos++];
      WCHAR c = (b >= 0x80 && b < 0xA0) ? kCp1252High[b - 0x80] : b;
      // Windows maps the five undefined bytes to the C1 controls of the same value.
      converted.push_back(c ? c : static_cast<WCHAR>(b));
    }
  }
  return Deliver(converted, lpWideCharStr, cchWideChar);
}

int WINAPI WideCharToMultiByte(UINT CodePage, DWORD, LPCWCH lpWideCharStr, int cchWideChar, LPSTR lpMultiByteStr,
                               int cbMultiByte, LPCCH lpDefaultChar, LPBOOL lpUsedDefaultChar) {
  if (!lpWideCharStr || cchWideChar == 0 || cchWideChar < -1 || cbMultiByte < 0 ||
      (cbMultiByte > 0 && !lpMultiByteStr) || (CodePage != CP_UTF8 && !IsAnsi(CodePage)) ||
      (CodePage == CP_UTF8 && (lpDefaultChar || lpUsedDefaultChar))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  int n = cchWideChar == -1 ? lstrlenW(lpWideCharStr) + 1 : cchWideChar;
  std::string converted;
  bool usedDefault = false;
  for (int i = 0; i < n; ++i) {
    uint32_t c = static_cast<uint32_t>(lpWideCharStr[i]);
    if (CodePage == CP_UTF8) {
      EncodeUtf8(c, &converted);
      continue;
    }
    int byte = AnsiByte(lpWideCharStr[i]);
    if (byte < 0) {
      usedDefault = true;
      byte = static_cast<unsigned char>(lpDefaultChar ? lpDefaultChar[0] : '?');
    }
    converted.push_back(static_cast<char>(byte));
  }
  int result = Deliver(converted, lpMultiByteStr, cbMultiByte);
  if (lpUsedDefaultChar) *lpUsedDefaultChar = usedDefault ? TRUE : FALSE;
  return result;
}

// ---- Wide strings ---------------------------------------------------------------------

int WINAPI lstrlenW(LPCWSTR lpString) {
  if (!lpString) return 0;
  int length = 0;
  while (lpString[length]) ++length;
  return length;
}

int WINAPI lstrlenA(LPCSTR lpString) {
  return lpString ? static_cast<int>(std::char_traits<char>::length(lpString)) : 0;
}

LPWSTR WINAPI lstrcpyW(LPWSTR lpString1, LPCWSTR lpString2) {
  int i = 0;
  for (; lpString2[i]; ++i) lpString1[i] = lpString2[i];
  lpString1[i] = L'\0';
  return lpString1;
}

LPWSTR WINAPI lstrcpynW(LPWSTR lpString1, LPCWSTR lpString2, int iMaxLength) {
  if (iMaxLength <= 0) return lpString1;
  int i = 0;
  for (; i < iMaxLength - 1 && lpString2[i]; ++i) lpString1[i] = lpString2[i];
  lpString1[i] = L'\0';
  return lpString1;
}

LPWSTR WINAPI lstrcatW(LPWSTR lpString1, LPCWSTR lpString2) {
  lstrcpyW(lpString1 + lstrlenW(lpString1), lpString2);
  return lpString1;
}

int WINAPI lstrcmpW(LPCWSTR lpString1, LPCWSTR lpString2) {
  for (;; ++lpString1, ++lpString2) {
    if (*lpString1 != *lpString2) return *lpString1 < *lpString2 ? -1 : 1;
    if (!*lpString1) return 0;
  }
}

int WINAPI lstrcmpiW(LPCWSTR lpString1, LPCWSTR lpString2) {
  for (;; ++lpString1, ++lpString2) {
    wint_t a = std::towlower(static_cast<wint_t>(*lpString1));
    wint_t b = std::towlower(static_cast<wint_t>(*lpString2));
    if (a != b) return a < b ? -1 : 1;
    if (!a) return 0;
  }
}
