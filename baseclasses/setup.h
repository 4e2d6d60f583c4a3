// Filter registration data: what a module gives the filter mapper about a
// filter, its pins and their media types. The layouts are those of the
// platform's REGPINTYPES and REGFILTERPINS, so that the arrays go to
// IFilterMapper2::RegisterFilter as they are.
#pragma once

#include "baseclasses/platform.h"

typedef REGPINTYPES AMOVIESETUP_MEDIATYPE;
typedef REGFILTERPINS AMOVIESETUP_PIN;

struct AMOVIESETUP_FILTER {
  const CLSID* clsID;
  const WCHAR* strName;
  DWORD dwMerit;
  UINT nPins;
  const AMOVIESETUP_PIN* lpPin;
};

// Registers (or, with FALSE, removes) one filter with IFilterMapper2 under
// CLSID_LegacyAmFilterCategory. Removing a filter that is not registered
// succeeds.
HRESULT RegisterFilterSetup(const AMOVIESETUP_FILTER& filter, BOOL doRegister);

// The module's DllRegisterServer (TRUE) and DllUnregisterServer (FALSE):
// every template's class as an in-process server (HKEY_CLASSES_ROOT\CLSID\{...},
// written as HKEY_LOCAL_MACHINE\Software\Classes\CLSID\{...}, with
// its name, InprocServer32 with the module's path and ThreadingModel
// "Both"), and every template's filter data with the filter mapper.
// Returns the first failure, after trying everything.
STDAPI AMovieDllRegisterServer2(BOOL doRegister);
