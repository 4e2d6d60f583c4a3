// The pin enumerator and the media-type enumerator.
#include <new>

#include "baseclasses/pin.h"

namespace {

// Shared IUnknown handling of the enumerators: they are standalone objects
// with a count of their own.
template <class Interface>
HRESULT EnumQueryInterface(Interface* self, REFIID iid, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (IsEqualIID(riid, iid) || IsEqualIID(riid, IID_IUnknown)) return GetInterface(self, ppv);
  *ppv = nullptr;
  return E_NOINTERFACE;
}

}  // namespace

// ---- CEnumPins ----

CEnumPins::CEnumPins(CBaseFilter* filter, const CEnumPins* from)
    : ref_(0),
      filter_(filter),
      version_(from ? from->version_ : filter->GetPinVersion()),
      position_(from ? from->position_ : 0) {
  filter_->AddRef();
  BaseObjectCreated();
}

CEnumPins::~CEnumPins() {
  filter_->Release();
  BaseObjectDestroyed();
}

STDMETHODIMP CEnumPins::QueryInterface(REFIID riid, void** ppv) {
  return EnumQueryInterface(static_cast<IEnumPins*>(this), IID_IEnumPins, riid, ppv);
}

STDMETHODIMP_(ULONG) CEnumPins::AddRef() { return static_cast<ULONG>(InterlockedIncrement(&ref_)); }

STDMETHODIMP_(ULONG) CEnumPins::Release() {
  LONG count = InterlockedDecrement(&ref_);
  if (count == 0) delete this;
  return static_cast<ULONG>(count);
}

STDMETHODIMP CEnumPins::Next(ULONG count, IPin** pins, ULONG* fetched) {
  if (!pins) return E_POINTER;
  if (!fetched && count != 1) return E_INVALIDARG;
  if (OutOfSync()) return VFW_E_ENUM_OUT_OF_SYNC;
  ULONG n = 0;
  for (; n < count && position_ < filter_->GetPinCount(); ++position_) {
    CBasePin* pin = filter_->GetPin(position_);
    if (!pin) continue;
    pins[n++] = pin;
    pin->AddRef();
  }
  if (fetched) *fetched = n;
  return n == count ? S_OK : S_FALSE;
}

STDMETHODIMP CEnumPins::Skip(ULONG count) {
  if (OutOfSync()) return VFW_E_ENUM_OUT_OF_SYNC;
  ULONG left = static_cast<ULONG>(filter_->GetPinCount() - position_);
  if (count > left) {
    position_ += static_cast<int>(left);
    return S_FALSE;
  }
  position_ += static_cast<int>(count);
  return S_OK;
}

STDMETHODIMP CEnumPins::Reset() {
  version_ = filter_->GetPinVersion();
  position_ = 0;
  return S_OK;
}

STDMETHODIMP CEnumPins::Clone(IEnumPins** ppEnum) {
  if (!ppEnum) return E_POINTER;
  *ppEnum = nullptr;
  if (OutOfSync()) return VFW_E_ENUM_OUT_OF_SYNC;
  auto* copy = new (std::nothrow) CEnumPins(filter_, this);
  if (!copy) return E_OUTOFMEMORY;
  copy->AddRef();
  *ppEnum = copy;
  return S_OK;
}

// ---- CEnumMediaTypes ----

CEnumMediaTypes::CEnumMediaTypes(CBasePin* pin, const CEnumMediaTypes* from)
    : ref_(0),
      pin_(pin),
      version_(from ? from->version_ : pin->GetMediaTypeVersion()),
      position_(from ? from->position_ : 0) {
  pin_->AddRef();
  BaseObjectCreated();
}

CEnumMediaTypes::~CEnumMediaTypes() {
  pin_->Release();
  BaseObjectDestroyed();
}

STDMETHODIMP CEnumMediaTypes::QueryInterface(REFIID riid, void** ppv) {
  return EnumQueryInterface(static_cast<IEnumMediaTypes*>(this), IID_IEnumMediaTypes, riid, ppv);
}

STDMETHODIMP_(ULONG) CEnumMediaTypes::AddRef() {
  return static_cast<ULONG>(InterlockedIncrement(&ref_));
}

STDMETHODIMP_(ULONG) CEnumMediaTypes::Release() {
  LONG count = InterlockedDecrement(&ref_);
  if (count == 0) delete this;
  return static_cast<ULONG>(count);
}

STDMETHODIMP CEnumMediaTypes::Next(ULONG count, AM_MEDIA_TYPE** types, ULONG* fetched) {
  if (!types) return E_POINTER;
  if (!fetched && count != 1) return E_INVALIDARG;
  if (OutOfSync()) return VFW_E_ENUM_OUT_OF_SYNC;
  ULONG n = 0;
  while (n < count) {
    CMediaType mt;
    if (pin_->GetMediaType(position_, &mt) != S_OK) break;
    types[n] = CreateMediaType(&mt);
    if (!types[n]) break;
    ++n;
    ++position_;
  }
  if (fetched) *fetched = n;
  return n == count ? S_OK : S_FALSE;
}

STDMETHODIMP CEnumMediaTypes::Skip(ULONG count) {
  if (OutOfSync()) return VFW_E_ENUM_OUT_OF_SYNC;
  for (; count > 0; --count, ++position_) {
    CMediaType mt;
    if (pin_->GetMediaType(position_, &mt) != S_OK) return S_FALSE;
  }
  return S_OK;
}

STDMETHODIMP CEnumMediaTypes::Reset() {
  version_ = pin_->GetMediaTypeVersion();
  position_ = 0;
  return S_OK;
}

STDMETHODIMP CEnumMediaTypes::Clone(IEnumMediaTypes** ppEnum) {
  if (!ppEnum) return E_POINTER;
  *ppEnum = nullptr;
  if (OutOfSync()) return VFW_E_ENUM_OUT_OF_SYNC;
  auto* copy = new (std::nothrow) CEnumMediaTypes(pin_, this);
  if (!copy) return E_OUTOFMEMORY;
  copy->AddRef();
  *ppEnum = copy;
  return S_OK;
}
