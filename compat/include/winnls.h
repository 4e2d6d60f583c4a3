#pragma once
// Conversion between wide strings (natively UTF-32, see <windef.h>) and
// multi-byte strings.

#include <windef.h>

#define CP_ACP 0
#define CP_OEMCP 1
#define CP_THREAD_ACP 3
#define CP_UTF8 65001
#define MB_PRECOMPOSED 0x00000001
#define MB_ERR_INVALID_CHARS 0x00000008
#define WC_NO_BEST_FIT_CHARS 0x00000400
#define WC_ERR_INVALID_CHARS 0x00000080

typedef const CHAR* LPCCH;
typedef const WCHAR* LPCWCH;

// Both functions follow the platform's buffer rules: a length of -1 means
// "up to and with the terminating null", which is then converted and
// counted too; an output size of 0 asks for the size needed; a buffer too
// small gives 0 with ERROR_INSUFFICIENT_BUFFER (its contents then
// unspecified); an input length of 0, null pointers or an unknown code page
// give 0 with ERROR_INVALID_PARAMETER. Natively the ANSI code pages
// (CP_ACP, CP_OEMCP, CP_THREAD_ACP) are Windows-1252.
//
// MultiByteToWideChar: invalid UTF-8 becomes U+FFFD, or fails with
// ERROR_NO_UNICODE_TRANSLATION under MB_ERR_INVALID_CHARS.
EXTERN_C int WINAPI MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCCH lpMultiByteStr, int cbMultiByte,
                                         LPWSTR lpWideCharStr, int cchWideChar);
// WideCharToMultiByte: a character the code page lacks becomes
// lpDefaultChar's first character (or '?') and sets *lpUsedDefaultChar;
// for CP_UTF8 both must be null (else ERROR_INVALID_PARAMETER) and a value
// that is no Unicode scalar becomes U+FFFD.
EXTERN_C int WINAPI WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWCH lpWideCharStr, int cchWideChar,
                                         LPSTR lpMultiByteStr, int cbMultiByte, LPCCH lpDefaultChar,
                                         LPBOOL lpUsedDefaultChar);
