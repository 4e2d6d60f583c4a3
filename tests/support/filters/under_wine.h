#pragma once
// Whether a win32 test runs under Wine, for the few contract cases where
// Wine's objects are known to differ from the documented behaviour.

#include "baseclasses/platform.h"

inline bool UnderWine() {
#ifdef _WIN32
  HMODULE ntdll = GetModuleHandleA("ntdll.dll");
  return ntdll && GetProcAddress(ntdll, "wine_get_version");
#else
  return false;
#endif
}
