#include "baseclasses/unknown.h"

#include <atomic>

namespace {
std::atomic<LONG> liveObjects{0};
}

LONG BaseObjectCount() { return liveObjects.load(); }
void BaseObjectCreated() { ++liveObjects; }
void BaseObjectDestroyed() { --liveObjects; }

CUnknown::CUnknown(const char* objectName, IUnknown* outer, HRESULT* /*phr*/)
    : m_cRef(0), name(objectName), inner(this), owner(outer ? outer : &inner) {
  BaseObjectCreated();
}

CUnknown::~CUnknown() { BaseObjectDestroyed(); }

STDMETHODIMP CUnknown::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (IsEqualIID(riid, IID_IUnknown)) return GetInterface(&inner, ppv);
  *ppv = nullptr;
  return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CUnknown::NonDelegatingAddRef() {
  return static_cast<ULONG>(InterlockedIncrement(&m_cRef));
}

STDMETHODIMP_(ULONG) CUnknown::NonDelegatingRelease() {
  LONG count = InterlockedDecrement(&m_cRef);
  if (count == 0) {
    // A count of 1 during destruction keeps an AddRef/Release pair made by
    // the destructor from deleting the object a second time.
    m_cRef = 1;
    delete this;
    return 0;
  }
  return static_cast<ULONG>(count);
}

HRESULT GetInterface(IUnknown* unk, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = unk;
  unk->AddRef();
  return S_OK;
}
