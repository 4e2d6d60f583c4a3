#pragma once
// IUnknown for the tool's own COM objects that answer one interface `I`
// (identifier `iid`) besides IUnknown: a thread-safe reference count and a
// hook, Derived::LastRelease(), called when it drops to 0 (an object deletes
// itself there, a pooled one goes back to its pool). The count starts at
// `initial`.
//
// compat has the same for its objects, but compat exists in the native build
// only and the tool is built for win32 as well, so the tool keeps its own.

#include "baseclasses/platform.h"

template <class Derived, class I, const IID& iid>
class CToolComObject : public I {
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
  STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&references)); }
  STDMETHODIMP_(ULONG) Release() override {
    const LONG left = InterlockedDecrement(&references);
    if (left == 0) static_cast<Derived*>(this)->LastRelease();
    return static_cast<ULONG>(left);
  }

 protected:
  explicit CToolComObject(LONG initial) : references(initial) {}
  ~CToolComObject() = default;

  LONG references;
};
