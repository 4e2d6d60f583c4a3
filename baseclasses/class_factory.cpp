#include "baseclasses/class_factory.h"

#include <atomic>
#include <new>

namespace {

std::atomic<LONG> serverLocks{0};

// IClassFactory over one template; a live object of the module.
class CClassFactory : public CStandaloneUnknown<IClassFactory> {
 public:
  explicit CClassFactory(const CFactoryTemplate* t)
      : CStandaloneUnknown(IID_IClassFactory), factoryTemplate(t) {}

  STDMETHODIMP CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    // An aggregated object can only hand its outer object its own IUnknown.
    if (outer && !IsEqualIID(riid, IID_IUnknown)) return E_NOINTERFACE;
    HRESULT hr = S_OK;
    CUnknown* object = factoryTemplate->CreateInstance(outer, &hr);
    if (!object) return FAILED(hr) ? hr : E_OUTOFMEMORY;
    if (FAILED(hr)) {
      delete object;
      return hr;
    }
    // A reference across the query, so that a failing query deletes it.
    object->NonDelegatingAddRef();
    hr = object->NonDelegatingQueryInterface(riid, ppv);
    object->NonDelegatingRelease();
    return hr;
  }
  STDMETHODIMP LockServer(BOOL lock) override {
    if (lock)
      ++serverLocks;
    else
      --serverLocks;
    return S_OK;
  }

 private:
  const CFactoryTemplate* factoryTemplate;
};

}  // namespace

BOOL BaseDllMain(HINSTANCE instance, DWORD reason, void* /*reserved*/) {
  if (reason == DLL_PROCESS_ATTACH) g_hInst = instance;
  if (reason != DLL_PROCESS_ATTACH && reason != DLL_PROCESS_DETACH) return TRUE;
  for (int i = 0; i < g_cTemplates; ++i) {
    const CFactoryTemplate& t = g_Templates[i];
    if (t.m_lpfnInit) t.m_lpfnInit(reason == DLL_PROCESS_ATTACH, t.m_ClsID);
  }
  return TRUE;
}

HRESULT BaseDllGetClassObject(REFCLSID clsid, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_IClassFactory)) return E_INVALIDARG;
  for (int i = 0; i < g_cTemplates; ++i) {
    if (!g_Templates[i].IsClassID(clsid)) continue;
    auto* factory = new (std::nothrow) CClassFactory(&g_Templates[i]);
    if (!factory) return E_OUTOFMEMORY;
    factory->AddRef();
    *ppv = static_cast<IClassFactory*>(factory);
    return S_OK;
  }
  return CLASS_E_CLASSNOTAVAILABLE;
}

HRESULT BaseDllCanUnloadNow() {
  return BaseObjectCount() == 0 && serverLocks.load() == 0 ? S_OK : S_FALSE;
}
