#pragma once
// The IUnknown of compat's objects, and the creation of the runtime's
// built-in objects that take no outer object.

#include <objbase.h>

#include <new>

namespace compat {

// IUnknown for an object `Derived` that answers one interface `I` (whose
// identifier is `iid`) and IUnknown: a thread-safe reference count that
// starts at 1 (the creator's) and deletes the object at the last Release.
template <class Derived, class I, const IID& iid>
class CSingleInterfaceObject : public I {
 public:
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, iid)) {
      *ppv = static_cast<I*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&refs)); }
  STDMETHODIMP_(ULONG) Release() override {
    const LONG left = InterlockedDecrement(&refs);
    if (left == 0) delete static_cast<Derived*>(this);
    return static_cast<ULONG>(left);
  }

 protected:
  CSingleInterfaceObject() = default;
  ~CSingleInterfaceObject() = default;

 private:
  LONG refs = 1;
};

// A new T (one reference), queried for riid, then that reference dropped.
// CLASS_E_NOAGGREGATION for an outer object; *object is null on failure.
template <class T>
HRESULT CreateUnaggregated(IUnknown* outer, REFIID riid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  T* created = new (std::nothrow) T;
  if (!created) return E_OUTOFMEMORY;
  HRESULT hr = created->QueryInterface(riid, object);
  created->Release();
  return hr;
}

}  // namespace compat
