// The pin enumerator and the media-type enumerator.
#include "baseclasses/pin.h"

// ---- CEnumPins ----

CEnumPins::CEnumPins(CBaseFilter* filter, const CEnumPins* from) : CEnumBase(filter, from) {}

STDMETHODIMP CEnumPins::Next(ULONG count, IPin** pins, ULONG* fetched) {
  if (!pins) return E_POINTER;
  if (!fetched && count != 1) return E_INVALIDARG;
  if (OutOfSync()) return VFW_E_ENUM_OUT_OF_SYNC;
  ULONG n = 0;
  for (; n < count && position < owner->GetPinCount(); ++position) {
    CBasePin* pin = owner->GetPin(position);
    if (!pin) continue;
    pins[n++] = pin;
    pin->AddRef();
  }
  if (fetched) *fetched = n;
  return n == count ? S_OK : S_FALSE;
}

STDMETHODIMP CEnumPins::Skip(ULONG count) {
  if (OutOfSync()) return VFW_E_ENUM_OUT_OF_SYNC;
  ULONG left = static_cast<ULONG>(owner->GetPinCount() - position);
  if (count > left) {
    position += static_cast<int>(left);
    return S_FALSE;
  }
  position += static_cast<int>(count);
  return S_OK;
}

// ---- CEnumMediaTypes ----

CEnumMediaTypes::CEnumMediaTypes(CBasePin* pin, const CEnumMediaTypes* from)
    : CEnumBase(pin, from) {}

STDMETHODIMP CEnumMediaTypes::Next(ULONG count, AM_MEDIA_TYPE** types, ULONG* fetched) {
  if (!types) return E_POINTER;
  if (!fetched && count != 1) return E_INVALIDARG;
  if (OutOfSync()) return VFW_E_ENUM_OUT_OF_SYNC;
  ULONG n = 0;
  while (n < count) {
    CMediaType mt;
    if (owner->GetMediaType(position, &mt) != S_OK) break;
    types[n] = CreateMediaType(&mt);
    if (!types[n]) break;
    ++n;
    ++position;
  }
  if (fetched) *fetched = n;
  return n == count ? S_OK : S_FALSE;
}

STDMETHODIMP CEnumMediaTypes::Skip(ULONG count) {
  if (OutOfSync()) return VFW_E_ENUM_OUT_OF_SYNC;
  for (; count > 0; --count, ++position) {
    CMediaType mt;
    if (owner->GetMediaType(position, &mt) != S_OK) return S_FALSE;
  }
  return S_OK;
}
