#include "module/exports.h"

#include "baseclasses/class_factory.h"
#include "baseclasses/setup.h"

STDAPI DllGetClassObject(REFCLSID clsid, REFIID riid, void** ppv) { return BaseDllGetClassObject(clsid, riid, ppv); }

STDAPI DllCanUnloadNow() { return BaseDllCanUnloadNow(); }

STDAPI DllRegisterServer() { return AMovieDllRegisterServer2(TRUE); }

STDAPI DllUnregisterServer() { return AMovieDllRegisterServer2(FALSE); }
