#pragma once
// A filter for the base classes' contract tests: an input pin, a dynamic
// output pin, or both, each offering and accepting the types a script
// gives and logging the connection hooks it sees.

#include <memory>
#include <string>
#include <vector>

#include "baseclasses/dynamic_output_pin.h"
#include "baseclasses/input_pin.h"

inline const GUID kTestPeerClsid = {0x6b1f0a54, 0x3c7e, 0x4f38, {0x9e, 0x1d, 0x2a, 0x57, 0xc0, 0xb0, 0xe1, 0x10}};

inline CMediaType Type(const GUID& major, const GUID& sub) {
  CMediaType mt(&major);
  mt.SetSubtype(&sub);
  mt.SetFormatType(&FORMAT_None);
  return mt;
}

// What a test pin offers and accepts, and the hooks it saw.
struct PinScript {
  std::vector<CMediaType> offered;
  std::vector<GUID> acceptedSubtypes;  // empty: any
  std::vector<std::string> hooks;
  // Answered by an output pin for IID_IMediaSeeking when set (not owned).
  IMediaSeeking* seeking = nullptr;

  HRESULT Check(const CMediaType* pmt) {
    hooks.push_back("CheckMediaType");
    if (acceptedSubtypes.empty()) return S_OK;
    for (const GUID& g : acceptedSubtypes)
      if (IsEqualGUID(g, pmt->subtype)) return S_OK;
    return S_FALSE;
  }
  HRESULT Get(int position, CMediaType* pmt) {
    if (position < 0) return E_INVALIDARG;
    if (position >= static_cast<int>(offered.size())) return VFW_S_NO_MORE_ITEMS;
    return pmt->Set(offered[position]);
  }
};

class TestOutputPin : public CDynamicOutputPin {
 public:
  TestOutputPin(CBaseFilter* f, CCritSec* lock, HRESULT* phr, PinScript* s)
      : CDynamicOutputPin("test output", f, lock, phr, L"Out"), script(s) {}
  HRESULT CheckMediaType(const CMediaType* pmt) override { return script->Check(pmt); }
  HRESULT GetMediaType(int position, CMediaType* pmt) override { return script->Get(position, pmt); }
  HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override {
    script->hooks.push_back("DecideBufferSize");
    request->cBuffers = 2;
    request->cbBuffer = 256;
    ALLOCATOR_PROPERTIES actual;
    return allocator->SetProperties(request, &actual);
  }
  HRESULT CheckConnect(IPin* pin) override {
    script->hooks.push_back("CheckConnect");
    return CDynamicOutputPin::CheckConnect(pin);
  }
  HRESULT CompleteConnect(IPin* pin) override {
    script->hooks.push_back("CompleteConnect");
    return CDynamicOutputPin::CompleteConnect(pin);
  }
  HRESULT BreakConnect() override {
    script->hooks.push_back("BreakConnect");
    return CDynamicOutputPin::BreakConnect();
  }
  void TryMyTypesFirst() { m_bTryMyTypesFirst = true; }
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (ppv && script->seeking && IsEqualIID(riid, IID_IMediaSeeking))
      return GetInterface(script->seeking, ppv);
    return CDynamicOutputPin::NonDelegatingQueryInterface(riid, ppv);
  }
  // Quality messages from downstream are logged.
  STDMETHODIMP Notify(IBaseFilter* /*sender*/, Quality q) override {
    script->hooks.push_back("Notify " + std::to_string(q.Proportion));
    return S_OK;
  }
  using CBasePin::IncrementTypeVersion;
  PinScript* script;
};

class TestInputPin : public CBaseInputPin {
 public:
  TestInputPin(CBaseFilter* f, CCritSec* lock, HRESULT* phr, PinScript* s)
      : CBaseInputPin("test input", f, lock, phr, L"In"), script(s) {}
  HRESULT CheckMediaType(const CMediaType* pmt) override { return script->Check(pmt); }
  HRESULT GetMediaType(int position, CMediaType* pmt) override { return script->Get(position, pmt); }
  HRESULT CompleteConnect(IPin* pin) override {
    script->hooks.push_back("CompleteConnect");
    return CBaseInputPin::CompleteConnect(pin);
  }
  HRESULT BreakConnect() override {
    script->hooks.push_back("BreakConnect");
    return CBaseInputPin::BreakConnect();
  }
  PinScript* script;
};

// A filter with an input pin, an output pin, or both.
class TestFilter : public CBaseFilter {
 public:
  // With one reference, which the caller owns.
  static TestFilter* Create(bool input, bool output, IUnknown* outer = nullptr) {
    HRESULT hr = S_OK;
    auto* f = New(input, output, outer, &hr);
    f->NonDelegatingAddRef();
    return f;
  }
  // With no reference, as a class factory's creator returns it.
  static TestFilter* New(bool input, bool output, IUnknown* outer, HRESULT* phr) {
    return new TestFilter(input, output, outer, phr);
  }
  int GetPinCount() override { return static_cast<int>(pins.size()); }
  CBasePin* GetPin(int n) override {
    return n >= 0 && n < GetPinCount() ? pins[static_cast<size_t>(n)].get() : nullptr;
  }
  // Adds a second input pin (a change of the pin set).
  void AddInputPin() {
    HRESULT hr = S_OK;
    pins.emplace_back(new TestInputPin(this, &lock, &hr, &inScript));
    IncrementPinVersion();
  }
  // The count as AddRef/Release see it.
  ULONG Count() {
    GetOwner()->AddRef();
    return GetOwner()->Release();
  }

  CCritSec lock;
  PinScript inScript, outScript;
  TestInputPin* in = nullptr;
  TestOutputPin* out = nullptr;
  std::vector<std::unique_ptr<CBasePin>> pins;

 private:
  TestFilter(bool input, bool output, IUnknown* outer, HRESULT* phr)
      : CBaseFilter("test filter", outer, &lock, kTestPeerClsid, phr) {
    if (input) {
      in = new TestInputPin(this, &lock, phr, &inScript);
      pins.emplace_back(in);
    }
    if (output) {
      out = new TestOutputPin(this, &lock, phr, &outScript);
      pins.emplace_back(out);
    }
  }
};

