// The module's registration: in-process server keys for every template,
// and the templates' filter data with the filter mapper.
#include <cstring>

#include "baseclasses/class_factory.h"
#include "baseclasses/setup.h"

namespace {

// "Software\Classes\CLSID\{...}" below HKEY_LOCAL_MACHINE, the machine's
// part of HKEY_CLASSES_ROOT, in 8-bit characters.
void ClassKeyName(REFCLSID clsid, char* key, size_t capacity) {
  WCHAR wide[40];
  StringFromGUID2(clsid, wide, 40);
  const char prefix[] = "Software\\Classes\\CLSID\\";
  size_t n = 0;
  for (; prefix[n] && n + 1 < capacity; ++n) key[n] = prefix[n];
  for (size_t i = 0; wide[i] && n + 1 < capacity; ++i) key[n++] = static_cast<char>(wide[i]);
  key[n] = 0;
}

HRESULT SetStringValue(HKEY key, const char* name, const char* value) {
  LONG err = RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                            static_cast<DWORD>(std::strlen(value) + 1));
  return HRESULT_FROM_WIN32(err);
}

// HKCR\CLSID\{clsid} = name; InprocServer32 = path, ThreadingModel "Both".
HRESULT RegisterServer(const CFactoryTemplate& t, const char* modulePath) {
  char keyName[96];
  ClassKeyName(*t.m_ClsID, keyName, sizeof keyName);
  char name[256];
  if (!WideCharToMultiByte(CP_ACP, 0, t.m_Name, -1, name, sizeof name, nullptr, nullptr))
    name[0] = 0;
  HKEY classKey = nullptr, serverKey = nullptr;
  LONG err = RegCreateKeyExA(HKEY_LOCAL_MACHINE, keyName, 0, nullptr, 0, KEY_WRITE, nullptr,
                             &classKey, nullptr);
  if (err != ERROR_SUCCESS) return HRESULT_FROM_WIN32(err);
  HRESULT hr = SetStringValue(classKey, nullptr, name);
  if (SUCCEEDED(hr)) {
    err = RegCreateKeyExA(classKey, "InprocServer32", 0, nullptr, 0, KEY_WRITE, nullptr,
                          &serverKey, nullptr);
    hr = HRESULT_FROM_WIN32(err);
  }
  if (SUCCEEDED(hr)) hr = SetStringValue(serverKey, nullptr, modulePath);
  if (SUCCEEDED(hr)) hr = SetStringValue(serverKey, "ThreadingModel", "Both");
  if (serverKey) RegCloseKey(serverKey);
  RegCloseKey(classKey);
  return hr;
}

HRESULT UnregisterServer(const CFactoryTemplate& t) {
  char keyName[128];
  ClassKeyName(*t.m_ClsID, keyName, 96);
  size_t n = std::strlen(keyName);
  std::strcpy(keyName + n, "\\InprocServer32");
  RegDeleteKeyA(HKEY_LOCAL_MACHINE, keyName);
  keyName[n] = 0;
  LONG err = RegDeleteKeyA(HKEY_LOCAL_MACHINE, keyName);
  return err == ERROR_SUCCESS || err == ERROR_FILE_NOT_FOUND ? S_OK : HRESULT_FROM_WIN32(err);
}

HRESULT RegisterFilters(BOOL doRegister) {
  HRESULT result = S_OK;
  for (int i = 0; i < g_cTemplates; ++i) {
    const AMOVIESETUP_FILTER* setup = g_Templates[i].m_pAMovieSetup_Filter;
    if (!setup) continue;
    HRESULT hr = RegisterFilterSetup(*setup, doRegister);
    if (FAILED(hr) && SUCCEEDED(result)) result = hr;
  }
  return result;
}

}  // namespace

STDAPI AMovieDllRegisterServer2(BOOL doRegister) {
  WCHAR widePath[MAX_PATH];
  char modulePath[MAX_PATH];
  if (!GetModuleFileNameW(BaseModuleInstance(), widePath, MAX_PATH) ||
      !WideCharToMultiByte(CP_ACP, 0, widePath, -1, modulePath, MAX_PATH, nullptr, nullptr))
    return E_FAIL;
  HRESULT com = CoInitialize(nullptr);
  HRESULT result = S_OK;
  // Servers before filters on the way in; filters first on the way out.
  if (!doRegister) result = RegisterFilters(FALSE);
  for (int i = 0; i < g_cTemplates; ++i) {
    HRESULT hr = doRegister ? RegisterServer(g_Templates[i], modulePath)
                            : UnregisterServer(g_Templates[i]);
    if (FAILED(hr) && SUCCEEDED(result)) result = hr;
  }
  if (doRegister && SUCCEEDED(result)) result = RegisterFilters(TRUE);
  if (SUCCEEDED(com)) CoUninitialize();
  return result;
}
