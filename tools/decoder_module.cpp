#include "tools/decoder_module.h"

#include <cstdio>

#include "filter/audio_decoder_control.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

#ifdef _WIN32
// DllGetClassObject of brellan_audio.ax in the folder of the running
// program, or null with *error set. The module stays loaded.
LPFNGETCLASSOBJECT ModuleClassObjectFunction(std::string* error) {
  wchar_t path[MAX_PATH + 32];
  const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) {
    *error = "cannot find the folder of brellan-decode";
    return nullptr;
  }
  DWORD cut = n;
  while (cut > 0 && path[cut - 1] != L'\\' && path[cut - 1] != L'/') --cut;
  lstrcpyW(path + cut, L"brellan_audio.ax");
  HMODULE module = LoadLibraryW(path);
  if (!module) {
    *error = "cannot load brellan_audio.ax from the folder of brellan-decode (error " +
             std::to_string(GetLastError()) + "); it must lie beside the program";
    return nullptr;
  }
  FARPROC entry = GetProcAddress(module, "DllGetClassObject");
  if (!entry) *error = "brellan_audio.ax has no DllGetClassObject";
  return reinterpret_cast<LPFNGETCLASSOBJECT>(reinterpret_cast<void*>(entry));
}
#endif

// The filter's class object: from the module's DllGetClassObject, which
// natively the program has registered with the COM runtime at start
// (LoadBrellanAudioModule), and on Windows is the DLL's own.
HRESULT GetFilterClassObject(IClassFactory** factory, std::string* error) {
#ifdef _WIN32
  LPFNGETCLASSOBJECT getClassObject = ModuleClassObjectFunction(error);
  if (!getClassObject) return E_FAIL;
  return getClassObject(CLSID_HalvoAudioDecoder, IID_IClassFactory, reinterpret_cast<void**>(factory));
#else
  const HRESULT hr = CoGetClassObject(CLSID_HalvoAudioDecoder, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                                      reinterpret_cast<void**>(factory));
  if (FAILED(hr)) *error = "the decoder filter's module is not loaded into brellan-decode (" + HexResult(hr) + ")";
  return hr;
#endif
}

}  // namespace

std::string HexResult(HRESULT hr) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(hr));
  return text;
}

bool CreateDecoderFilter(IBaseFilter** filter, std::string* error) {
  *filter = nullptr;
  IClassFactory* factory = nullptr;
  HRESULT hr = GetFilterClassObject(&factory, error);
  if (FAILED(hr) && !error->empty()) return false;
  if (SUCCEEDED(hr) && factory) {
    hr = factory->CreateInstance(nullptr, IID_IBaseFilter, reinterpret_cast<void**>(filter));
    factory->Release();
  }
  if (SUCCEEDED(hr) && *filter) return true;
  *error = "cannot create the decoder filter (" + HexResult(FAILED(hr) ? hr : E_FAIL) + ")";
  return false;
}
