#include "ui/module_version.h"

#include <cstdio>
#include <memory>
#include <new>

void FormatFileVersion(const VS_FIXEDFILEINFO& info, WCHAR* text, size_t capacity) {
  if (capacity == 0) return;
  char narrow[255];
  std::snprintf(narrow, sizeof narrow, "%u.%u.%02u.%04u", unsigned(HIWORD(info.dwFileVersionMS)),
                unsigned(LOWORD(info.dwFileVersionMS)), unsigned(HIWORD(info.dwFileVersionLS)),
                unsigned(LOWORD(info.dwFileVersionLS)));
  size_t n = 0;
  for (; narrow[n] && n + 1 < capacity; ++n) text[n] = static_cast<WCHAR>(narrow[n]);
  text[n] = 0;
}

namespace {

// The fixed file information of `file`, read into a buffer of its own.
bool ReadFixedFileInfo(const WCHAR* file, VS_FIXEDFILEINFO* out) {
  DWORD handle = 0;
  const DWORD size = GetFileVersionInfoSizeW(file, &handle);
  if (size == 0) return false;
  std::unique_ptr<BYTE[]> block(new (std::nothrow) BYTE[size]);
  if (!block || !GetFileVersionInfoW(file, handle, size, block.get())) return false;
  void* fixed = nullptr;
  UINT length = 0;
  WCHAR root[] = L"\\";
  if (!VerQueryValueW(block.get(), root, &fixed, &length) || !fixed || length < sizeof(VS_FIXEDFILEINFO))
    return false;
  *out = *static_cast<const VS_FIXEDFILEINFO*>(fixed);
  return true;
}

}  // namespace

bool ReadModuleVersion(const WCHAR* loadedName, const WCHAR* searchedName, WCHAR* text, size_t capacity) {
  if (capacity == 0) return false;
  text[0] = 0;
  WCHAR path[MAX_PATH + 1];
  const WCHAR* file = searchedName;
  if (HMODULE module = GetModuleHandleW(loadedName)) {
    const DWORD n = GetModuleFileNameW(module, path, MAX_PATH);
    if (n > 0 && n < MAX_PATH) {
      path[n] = 0;
      file = path;
    }
  }
  VS_FIXEDFILEINFO info;
  if (!ReadFixedFileInfo(file, &info)) return false;
  FormatFileVersion(info, text, capacity);
  return text[0] != 0;
}
