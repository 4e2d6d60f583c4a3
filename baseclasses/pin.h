// CBasePin: IPin and IQualityControl for a pin owned by a CBaseFilter.
//
// The pin's reference count is its filter's. Connection runs the hooks a
// derived pin overrides: CheckConnect, CheckMediaType, SetMediaType,
// CompleteConnect and, when a connection fails or ends, BreakConnect.
// The pin lock (given at construction) guards the connection.
#pragma once

#include <new>

#include "baseclasses/filter.h"
#include "baseclasses/media_type.h"

class CBasePin : public CUnknown, public IPin, public IQualityControl {
 public:
  CBasePin(const char* objectName, CBaseFilter* filter, CCritSec* lock, HRESULT* phr,
           LPCWSTR pinName, PIN_DIRECTION direction);
  ~CBasePin() override;

  DECLARE_IUNKNOWN
  // IPin, IQualityControl, else CUnknown's.
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
  // The filter's count.
  STDMETHODIMP_(ULONG) NonDelegatingAddRef() override;
  STDMETHODIMP_(ULONG) NonDelegatingRelease() override;

  // Changes whenever the types GetMediaType offers change.
  virtual LONG GetMediaTypeVersion();
  // Called by the filter for the connected pins when it leaves the stopped
  // state, enters it, and starts running.
  virtual HRESULT Active();
  virtual HRESULT Inactive();
  virtual HRESULT Run(REFERENCE_TIME start);
  // S_OK when the pin accepts the type.
  virtual HRESULT CheckMediaType(const CMediaType* pmt) = 0;
  // Records the connection type.
  virtual HRESULT SetMediaType(const CMediaType* pmt);
  // Refuses a peer of the same direction (VFW_E_INVALID_DIRECTION).
  virtual HRESULT CheckConnect(IPin* pin);
  virtual HRESULT BreakConnect();
  virtual HRESULT CompleteConnect(IPin* receivePin);
  // The pin's preferred type at 0-based position; VFW_S_NO_MORE_ITEMS past
  // the last one. The base offers none.
  virtual HRESULT GetMediaType(int position, CMediaType* pmt);

  // IPin
  // Negotiation: a fully specified pmt is tried alone. Otherwise the
  // receiver's enumerated types and then ours (ours first when
  // m_bTryMyTypesFirst) are tried in order, each that matches the partial
  // pmt (when given). VFW_E_NO_ACCEPTABLE_TYPES when no type suits both
  // pins, unless an attempt failed for a reason other than the type (the
  // direction, the transport): that error then.
  STDMETHODIMP Connect(IPin* receivePin, const AM_MEDIA_TYPE* pmt) override;
  STDMETHODIMP ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* pmt) override;
  // S_FALSE when not connected; VFW_E_NOT_STOPPED while the filter runs.
  STDMETHODIMP Disconnect() override;
  STDMETHODIMP ConnectedTo(IPin** pin) override;
  STDMETHODIMP ConnectionMediaType(AM_MEDIA_TYPE* pmt) override;
  STDMETHODIMP QueryPinInfo(PIN_INFO* info) override;
  STDMETHODIMP QueryDirection(PIN_DIRECTION* direction) override;
  STDMETHODIMP QueryId(LPWSTR* id) override;
  STDMETHODIMP QueryAccept(const AM_MEDIA_TYPE* pmt) override;
  STDMETHODIMP EnumMediaTypes(IEnumMediaTypes** ppEnum) override;
  STDMETHODIMP QueryInternalConnections(IPin** pins, ULONG* count) override;
  STDMETHODIMP EndOfStream() override;
  STDMETHODIMP NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;

  // IQualityControl: the base handles no quality messages (E_NOTIMPL);
  // SetSink keeps the sink without a reference.
  STDMETHODIMP Notify(IBaseFilter* sender, Quality q) override;
  STDMETHODIMP SetSink(IQualityControl* sink) override;

  BOOL IsConnected() const { return m_Connected != nullptr; }
  IPin* GetConnected() const { return m_Connected; }
  BOOL IsStopped() const { return m_pFilter->State() == State_Stopped; }
  const CMediaType& CurrentMediaType() const { return m_mt; }
  LPCWSTR Name() const { return m_pName; }
  PIN_DIRECTION Direction() const { return m_dir; }
  void IncrementTypeVersion();
  REFERENCE_TIME CurrentStartTime() const { return m_tStart; }
  REFERENCE_TIME CurrentStopTime() const { return m_tStop; }
  double CurrentRate() const { return m_dRate; }

 protected:
  // One attempt with one type; on failure the pin is left unconnected.
  HRESULT AttemptConnection(IPin* receivePin, const CMediaType* pmt);
  // Tries each type of the enumerator that matches the partial type.
  HRESULT TryMediaTypes(IPin* receivePin, const CMediaType* partial, IEnumMediaTypes* types);
  HRESULT AgreeMediaType(IPin* receivePin, const CMediaType* partial);
  // Drops the peer and calls BreakConnect.
  void DisconnectInternal();

  WCHAR* m_pName;
  IPin* m_Connected;  // holds a reference
  PIN_DIRECTION m_dir;
  CCritSec* m_pLock;
  std::atomic<bool> m_bRunTimeError;
  bool m_bCanReconnectWhenActive;
  bool m_bTryMyTypesFirst;
  CBaseFilter* m_pFilter;
  IQualityControl* m_pQSink;  // no reference
  std::atomic<LONG> m_TypeVersion;
  CMediaType m_mt;
  REFERENCE_TIME m_tStart;
  REFERENCE_TIME m_tStop;
  double m_dRate;
};

// What the two enumerators share: the owner's reference, the position,
// reset, clone and the version check. Derived supplies
// Version(owner), the IID and Next/Skip.
template <class Derived, class Interface, class Owner>
class CEnumBase : public CStandaloneUnknown<Interface> {
 public:
  STDMETHODIMP Reset() override {
    version = Derived::Version(owner);
    position = 0;
    return S_OK;
  }
  // A copy at the same position; VFW_E_ENUM_OUT_OF_SYNC when out of step.
  STDMETHODIMP Clone(Interface** ppEnum) override {
    if (!ppEnum) return E_POINTER;
    *ppEnum = nullptr;
    if (OutOfSync()) return VFW_E_ENUM_OUT_OF_SYNC;
    auto* copy = new (std::nothrow) Derived(owner, static_cast<const Derived*>(this));
    if (!copy) return E_OUTOFMEMORY;
    copy->AddRef();
    *ppEnum = copy;
    return S_OK;
  }

 protected:
  CEnumBase(Owner* source, const CEnumBase* from)
      : CStandaloneUnknown<Interface>(Derived::Iid()),
        owner(source),
        version(from ? from->version : Derived::Version(source)),
        position(from ? from->position : 0) {
    owner->AddRef();
  }
  ~CEnumBase() override { owner->Release(); }
  bool OutOfSync() const { return Derived::Version(owner) != version; }

  Owner* owner;  // holds a reference
  LONG version;
  int position;
};

// Enumerates a filter's pins. Out of step (VFW_E_ENUM_OUT_OF_SYNC from
// Next, Skip and Clone) once the filter's pin version changes, until Reset.
class CEnumPins : public CEnumBase<CEnumPins, IEnumPins, CBaseFilter> {
 public:
  explicit CEnumPins(CBaseFilter* filter, const CEnumPins* from = nullptr);
  static LONG Version(CBaseFilter* filter) { return filter->GetPinVersion(); }
  static REFIID Iid() { return IID_IEnumPins; }

  STDMETHODIMP Next(ULONG count, IPin** pins, ULONG* fetched) override;
  STDMETHODIMP Skip(ULONG count) override;
};

// Enumerates a pin's GetMediaType list, as task-allocated AM_MEDIA_TYPEs.
// Out of step once the pin's media-type version changes, until Reset.
class CEnumMediaTypes : public CEnumBase<CEnumMediaTypes, IEnumMediaTypes, CBasePin> {
 public:
  explicit CEnumMediaTypes(CBasePin* pin, const CEnumMediaTypes* from = nullptr);
  static LONG Version(CBasePin* pin) { return pin->GetMediaTypeVersion(); }
  static REFIID Iid() { return IID_IEnumMediaTypes; }

  STDMETHODIMP Next(ULONG count, AM_MEDIA_TYPE** types, ULONG* fetched) override;
  STDMETHODIMP Skip(ULONG count) override;
};
