#pragma once
// Whether a test runs under Wine, for the contract tests' few cases where
// Wine's DirectShow objects depart from the documented behaviour that
// compat follows. Each such case names the Wine fault where it stands.

#include <windows.h>

inline bool RunningUnderWine() {
#ifdef _WIN32
  HMODULE ntdll = GetModuleHandleA("ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
#else
  return false;
#endif
}
