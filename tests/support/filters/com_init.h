#pragma once
// COM initialisation for a test thread (multithreaded apartment), undone
// on destruction.

#include "baseclasses/platform.h"

class ComInit {
 public:
  ComInit() : hr(CoInitializeEx(nullptr, COINIT_MULTITHREADED)) {}
  ~ComInit() {
    if (SUCCEEDED(hr)) CoUninitialize();
  }
  ComInit(const ComInit&) = delete;
  ComInit& operator=(const ComInit&) = delete;
  HRESULT Result() const { return hr; }

 private:
  HRESULT hr;
};
