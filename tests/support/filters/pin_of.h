#pragma once
// The first pin of a filter in one direction, found through IEnumPins as an
// application finds it.

#include "baseclasses/platform.h"
#include "tests/support/filters/com_ref.h"

inline ComRef<IPin> PinOf(IBaseFilter* filter, PIN_DIRECTION dir) {
  ComRef<IEnumPins> pins;
  ComRef<IPin> pin;
  if (FAILED(filter->EnumPins(pins.Out()))) return pin;
  IPin* p = nullptr;
  while (pins->Next(1, &p, nullptr) == S_OK) {
    PIN_DIRECTION d;
    if (SUCCEEDED(p->QueryDirection(&d)) && d == dir) return ComRef<IPin>(p);
    p->Release();
  }
  return pin;
}
