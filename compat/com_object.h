#pragma once
// Creation of the runtime's built-in objects that take no outer object:
// a new T (one reference), queried for riid, then that reference dropped.
// CLASS_E_NOAGGREGATION for an outer object; *object is null on failure.

#include <objbase.h>

#include <new>

namespace compat {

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
