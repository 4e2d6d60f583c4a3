#pragma once
// The module's COM exports (brellan_audio.def exports them undecorated).
// Natively the same functions are linked into the program.

#include "baseclasses/platform.h"

// The class object of the filter or of its property page:
// CLASS_E_CLASSNOTAVAILABLE for any other class.
STDAPI DllGetClassObject(REFCLSID clsid, REFIID riid, void** ppv);
// S_OK when no object of the module lives and no server lock is held.
STDAPI DllCanUnloadNow();
// Both classes as in-process servers, and the filter with the filter mapper;
// the base classes' result.
STDAPI DllRegisterServer();
// Removes what DllRegisterServer wrote; the base classes' result.
STDAPI DllUnregisterServer();
