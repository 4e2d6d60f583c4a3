/*
 * Defines the binary contract through which media filters are joined, fed, timed and registered. A
 * graph holds filters, filters expose pins, and two pins agree on an AM_MEDIA_TYPE and then on an
 * allocator. While streaming, the upstream side takes an empty sample from that allocator, fills
 * it and passes it to the input pin's Receive; the last release returns it to the pool. Quality
 * messages report lateness back, and events go up to the graph's sink. Callers reach methods by
 * vtable slot and records by offset, so neither can be reordered or extended in place.
 */
#pragma once
// DirectShow's core interfaces and records: pins, filters, media samples,
// allocators, clocks, the filter graph, seeking, quality control, dynamic
// reconnection and the filter mapper. Method order and record layout are the
// platform's.

#include <objbase.h>

// The records and signatures below point to interfaces defined further down, and some refer to
// each other, so the names must be known first. Pointers to incomplete types suffice here.
struct IAMovieSetup;
struct IBaseFilter;
struct IEnumFilters;
struct IEnumMediaTypes;
struct IEnumPins;
struct IEnumRegFilters;
struct IFilterGraph;
struct IGraphConfigCallback;
struct IMediaSample;
struct IMemAllocator;
struct IMemAllocatorNotifyCallbackTemp;
struct IPin;
struct IPinConnection;
struct IQualityControl;
struct IReferenceClock;

// Length of a braced GUID string with its null: 32 hex digits, 4 hyphens, 2 braces and the
// terminator make 39, the smallest cchMax StringFromGUID2 accepts.
#define CHARS_IN_GUID 39
// Counts WCHARs with the terminating null, so the longest name that fits has 127 characters.
#define MAX_PIN_NAME 128
#define MAX_FILTER_NAME 128

// Times in 100 ns units.
typedef LONGLONG REFERENCE_TIME;
// Times in seconds (IMediaPosition).
typedef double REFTIME;
// Handles travel as pointer-wide integers, so a HANDLE must be cast when it is passed to the
// clock.
typedef DWORD_PTR HSEMAPHORE;
typedef DWORD_PTR HEVENT;

// ---- Records ---------------------------------------------------------------
typedef struct _AMMediaType {
  // The three GUIDs work together: formattype tells how to read pbFormat, so check it, and that
  // cbFormat is large enough, before casting the block.
  GUID majortype;
  GUID subtype;
  BOOL bFixedSizeSamples;
  BOOL bTemporalCompression;
  // Meaningful when bFixedSizeSamples is set; variable-size samples leave it 0.
  ULONG lSampleSize;
  GUID formattype;
  // Usually null; when set, the record owns a reference that must be released along with it.
  IUnknown* pUnk;
  ULONG cbFormat;
  // Format block of cbFormat bytes in task memory, owned by the record. Plain struct assignment
  // makes two records share it, so a real copy needs its own block and an AddRef on pUnk;
  // otherwise freeing both frees the block twice.
  BYTE* pbFormat;
} AM_MEDIA_TYPE;

typedef enum _PinDirection { PINDIR_INPUT = 0, PINDIR_OUTPUT = 1 } PIN_DIRECTION;

typedef struct _AllocatorProperties {
  LONG cBuffers;
  // Usable bytes per buffer, without the prefix: cbBuffer 1000 and cbPrefix 4 need at least 1004
  // bytes each, before any rounding for cbAlign.
  LONG cbBuffer;
  LONG cbAlign;
  LONG cbPrefix;
} ALLOCATOR_PROPERTIES;

typedef struct _PinInfo {
  // Comes back from QueryPinInfo with a reference added; the caller releases it when it is not
  // null, or the filter leaks.
  IBaseFilter* pFilter;
  PIN_DIRECTION dir;
  WCHAR achName[MAX_PIN_NAME];
} PIN_INFO;

typedef enum _FilterState { State_Stopped = 0, State_Paused = 1, State_Running = 2 } FILTER_STATE;

typedef struct _FilterInfo {
  WCHAR achName[MAX_FILTER_NAME];
  // Null while the filter is in no graph; otherwise QueryFilterInfo adds a reference that the
  // caller must release.
  IFilterGraph* pGraph;
} FILTER_INFO;

// Bits for dwSampleFlags, except the last two names, which are values for dwStreamId. A sync point
// with valid start and stop times is 0x1 + 0x10 + 0x100 = 0x111.
enum tagAM_SAMPLE_PROPERTY_FLAGS {
  AM_SAMPLE_SPLICEPOINT = 0x1,
  AM_SAMPLE_PREROLL = 0x2,
  AM_SAMPLE_DATADISCONTINUITY = 0x4,
  AM_SAMPLE_TYPECHANGED = 0x8,
  AM_SAMPLE_TIMEVALID = 0x10,
  AM_SAMPLE_TIMEDISCONTINUITY = 0x40,
  AM_SAMPLE_FLUSH_ON_PAUSE = 0x80,
  AM_SAMPLE_STOPVALID = 0x100,
  AM_SAMPLE_ENDOFSTREAM = 0x200,
  AM_STREAM_MEDIA = 0,
  AM_STREAM_CONTROL = 1
};

typedef struct tagAM_SAMPLE2_PROPERTIES {
  // Byte size of the record as the caller knows it, so that the two sides can exchange a shorter
  // leading part.
  DWORD cbData;
  DWORD dwTypeSpecificFlags;
  DWORD dwSampleFlags;
  LONG lActual;
  // Valid only with AM_SAMPLE_TIMEVALID in dwSampleFlags; tStop further needs AM_SAMPLE_STOPVALID.
  REFERENCE_TIME tStart;
  REFERENCE_TIME tStop;
  DWORD dwStreamId;
  // Null unless the format changes with this sample, which AM_SAMPLE_TYPECHANGED marks.
  AM_MEDIA_TYPE* pMediaType;
  BYTE* pbBuffer;
  // Capacity of pbBuffer, whereas lActual counts the bytes in use and must not exceed it.
  LONG cbBuffer;
} AM_SAMPLE2_PROPERTIES;

// IMemAllocator::GetBuffer flags.
#define AM_GBF_PREVFRAMESKIPPED 1
#define AM_GBF_NOTASYNCPOINT 2
// Makes GetBuffer fail at once when no sample is free, where it would otherwise block until one is
// returned.
#define AM_GBF_NOWAIT 4
#define AM_GBF_NODDSURFACELOCK 8

typedef enum AM_SEEKING_SeekingFlags {
  // The low two bits form one field, not separate flags: incremental is 0x3, the same bits as
  // absolute and relative together. Mask before comparing; 0x5 & 0x3 gives 0x1, absolute
  // positioning, with 0x4 left as the key-frame request.
  AM_SEEKING_NoPositioning = 0x0,
  AM_SEEKING_AbsolutePositioning = 0x1,
  AM_SEEKING_RelativePositioning = 0x2,
  AM_SEEKING_IncrementalPositioning = 0x3,
  AM_SEEKING_PositioningBitsMask = 0x3,
  AM_SEEKING_SeekToKeyFrame = 0x4,
  AM_SEEKING_ReturnTime = 0x8,
  AM_SEEKING_Segment = 0x10,
  AM_SEEKING_NoFlush = 0x20
} AM_SEEKING_SEEKING_FLAGS;

typedef enum AM_SEEKING_SeekingCapabilities {
  AM_SEEKING_CanSeekAbsolute = 0x1,
  AM_SEEKING_CanSeekForwards = 0x2,
  AM_SEEKING_CanSeekBackwards = 0x4,
  AM_SEEKING_CanGetCurrentPos = 0x8,
  AM_SEEKING_CanGetStopPos = 0x10,
  AM_SEEKING_CanGetDuration = 0x20,
  AM_SEEKING_CanPlayBackwards = 0x40,
  AM_SEEKING_CanDoSegments = 0x80,
  AM_SEEKING_Source = 0x100
} AM_SEEKING_SEEKING_CAPABILITIES;

// Famine says that data arrives too slowly, Flood that it arrives too fast.
typedef enum tagQualityMessageType { Famine = 0, Flood = 1 } QualityMessageType;
typedef struct tagQuality {
  QualityMessageType Type;
  // Requested rate in thousandths of the present one: 800 asks for 80 percent of the data, 1000
  // for no change.
  LONG Proportion;
  // Positive when the sample came late, negative when it came early.
  REFERENCE_TIME Late;
  REFERENCE_TIME TimeStamp;
} Quality;

// Higher merits are tried first when the graph picks filters by itself, and candidates must lie
// above MERIT_DO_NOT_USE. The compressor values lie below it, so such filters have to be added
// explicitly; MERIT_UNLIKELY lies above and still serves as a last resort.
enum {
  MERIT_PREFERRED = 0x800000,
  MERIT_NORMAL = 0x600000,
  MERIT_UNLIKELY = 0x400000,
  MERIT_DO_NOT_USE = 0x200000,
  MERIT_SW_COMPRESSOR = 0x100000,
  MERIT_HW_COMPRESSOR = 0x100050
};

typedef struct {
  const CLSID* clsMajorType;
  const CLSID* clsMinorType;
} REGPINTYPES;

typedef struct {
  LPWSTR strName;
  BOOL bRendered;
  BOOL bOutput;
  BOOL bZero;
  BOOL bMany;
  const CLSID* clsConnectsToFilter;
  const WCHAR* strConnectsToPin;
  UINT nMediaTypes;
  const REGPINTYPES* lpMediaType;
} REGFILTERPINS;

typedef struct {
  CLSID clsMedium;
  DWORD dw1;
  DWORD dw2;
} REGPINMEDIUM;

// Bit forms of REGFILTERPINS' BOOL fields. An output pin of which there may be none, bOutput and
// bZero there, becomes 0x8 | 0x1 = 0x9 here.
enum { REG_PINFLAG_B_ZERO = 0x1, REG_PINFLAG_B_RENDERER = 0x2, REG_PINFLAG_B_MANY = 0x4, REG_PINFLAG_B_OUTPUT = 0x8 };

typedef struct {
  DWORD dwFlags;
  UINT cInstances;
  UINT nMediaTypes;
  const REGPINTYPES* lpMediaType;
  UINT nMediums;
  const REGPINMEDIUM* lpMedium;
  const CLSID* clsPinCategory;
} REGFILTERPINS2;

// dwVersion 1 uses cPins/rgPins, 2 cPins2/rgPins2.
typedef struct {
  // Selects the live half of the union. Both halves hold a count and a pointer in the same
  // storage, but the array elements differ in layout, so a wrong version makes a reader walk the
  // pins with the wrong stride.
  DWORD dwVersion;
  DWORD dwMerit;
  union {
    struct {
      ULONG cPins;
      const REGFILTERPINS* rgPins;
    };
    struct {
      ULONG cPins2;
      const REGFILTERPINS2* rgPins2;
    };
  };
} REGFILTER2;

typedef struct {
  CLSID Clsid;
  LPWSTR Name;
} REGFILTER;

// Renderer marks a filter that consumes a stream to its end and reports completion, even if its
// pins don't show it.
enum _AM_FILTER_MISC_FLAGS { AM_FILTER_MISC_FLAGS_IS_RENDERER = 0x1, AM_FILTER_MISC_FLAGS_IS_SOURCE = 0x2 };

enum _AM_PIN_FLOW_CONTROL_BLOCK_FLAGS { AM_PIN_FLOW_CONTROL_BLOCK = 0x1 };
typedef enum _AM_GRAPH_CONFIG_RECONNECT_FLAGS {
  AM_GRAPH_CONFIG_RECONNECT_DIRECTCONNECT = 0x1,
  AM_GRAPH_CONFIG_RECONNECT_CACHE_REMOVED_FILTERS = 0x2,
  AM_GRAPH_CONFIG_RECONNECT_USE_ONLY_CACHED_FILTERS = 0x4
} AM_GRAPH_CONFIG_RECONNECT_FLAGS;
// Lets RemoveFilterEx take a filter out of the graph without breaking its pin connections.
enum _REM_FILTER_FLAGS { REMFILTERF_LEAVECONNECTED = 0x1 };
typedef enum _AM_FILTER_FLAGS { AM_FILTER_FLAGS_REMOVABLE = 0x1 } AM_FILTER_FLAGS;

// ---- Enumerators -----------------------------------------------------------
EXTERN_C const IID IID_IEnumPins;
// The enumerators share one pattern. Next gives S_OK for a full batch and S_FALSE for a short one:
// with three pins, Next(2) yields two and S_OK, then one and S_FALSE. Test for S_OK rather than
// SUCCEEDED, and release each interface received. pcFetched may be null only when one item is
// requested.
struct IEnumPins : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Next(ULONG cPins, IPin** ppPins, ULONG* pcFetched) = 0;
  virtual HRESULT STDMETHODCALLTYPE Skip(ULONG cPins) = 0;
  virtual HRESULT STDMETHODCALLTYPE Reset() = 0;
  virtual HRESULT STDMETHODCALLTYPE Clone(IEnumPins** ppEnum) = 0;
};
typedef IEnumPins* PENUMPINS;

EXTERN_C const IID IID_IEnumMediaTypes;
struct IEnumMediaTypes : public IUnknown {
  // Returns records, not interfaces: for each, the caller frees the format block, releases pUnk if
  // set, and then frees the record itself with CoTaskMemFree.
  virtual HRESULT STDMETHODCALLTYPE Next(ULONG cMediaTypes, AM_MEDIA_TYPE** ppMediaTypes, ULONG* pcFetched) = 0;
  virtual HRESULT STDMETHODCALLTYPE Skip(ULONG cMediaTypes) = 0;
  virtual HRESULT STDMETHODCALLTYPE Reset() = 0;
  virtual HRESULT STDMETHODCALLTYPE Clone(IEnumMediaTypes** ppEnum) = 0;
};
typedef IEnumMediaTypes* PENUMMEDIATYPES;

EXTERN_C const IID IID_IEnumFilters;
struct IEnumFilters : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Next(ULONG cFilters, IBaseFilter** ppFilter, ULONG* pcFetched) = 0;
  virtual HRESULT STDMETHODCALLTYPE Skip(ULONG cFilters) = 0;
  virtual HRESULT STDMETHODCALLTYPE Reset() = 0;
  virtual HRESULT STDMETHODCALLTYPE Clone(IEnumFilters** ppEnum) = 0;
};
typedef IEnumFilters* PENUMFILTERS;

EXTERN_C const IID IID_IEnumRegFilters;
struct IEnumRegFilters : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Next(ULONG cFilters, REGFILTER** apRegFilter, ULONG* pcFetched) = 0;
  virtual HRESULT STDMETHODCALLTYPE Skip(ULONG cFilters) = 0;
  virtual HRESULT STDMETHODCALLTYPE Reset() = 0;
  virtual HRESULT STDMETHODCALLTYPE Clone(IEnumRegFilters** ppEnum) = 0;
};
typedef IEnumRegFilters* PENUMREGFILTERS;

// ---- Pins and filters ------------------------------------------------------
EXTERN_C const IID IID_IPin;
// Connection starts at the output pin: Connect settles on a type and calls the input's
// ReceiveConnection, which may still refuse it. Data itself doesn't pass through here but through
// IMemInputPin, while end of stream, flushes and segments do.
struct IPin : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Connect(IPin* pReceivePin, const AM_MEDIA_TYPE* pmt) = 0;
  virtual HRESULT STDMETHODCALLTYPE ReceiveConnection(IPin* pConnector, const AM_MEDIA_TYPE* pmt) = 0;
  // Ends this side only; the peer keeps its connection until it is disconnected too.
  virtual HRESULT STDMETHODCALLTYPE Disconnect() = 0;
  virtual HRESULT STDMETHODCALLTYPE ConnectedTo(IPin** pPin) = 0;
  // Fills the caller's record with a copy whose format block the caller must free.
  virtual HRESULT STDMETHODCALLTYPE ConnectionMediaType(AM_MEDIA_TYPE* pmt) = 0;
  virtual HRESULT STDMETHODCALLTYPE QueryPinInfo(PIN_INFO* pInfo) = 0;
  virtual HRESULT STDMETHODCALLTYPE QueryDirection(PIN_DIRECTION* pPinDir) = 0;
  // The string is in task memory and the caller frees it. FindPin on the same filter maps it back
  // to the pin, which lets saved graphs be rebuilt.
  virtual HRESULT STDMETHODCALLTYPE QueryId(LPWSTR* Id) = 0;
  // Rejection is commonly S_FALSE, a success code, so compare with S_OK.
  virtual HRESULT STDMETHODCALLTYPE QueryAccept(const AM_MEDIA_TYPE* pmt) = 0;
  virtual HRESULT STDMETHODCALLTYPE EnumMediaTypes(IEnumMediaTypes** ppEnum) = 0;
  // nPin is the array's capacity on entry and the number of pins on return. E_NOTIMPL means that
  // every input feeds every output.
  virtual HRESULT STDMETHODCALLTYPE QueryInternalConnections(IPin** apPin, ULONG* nPin) = 0;
  virtual HRESULT STDMETHODCALLTYPE EndOfStream() = 0;
  // Arrives outside the streaming thread, which may be blocked in Receive or GetBuffer. The pin
  // must refuse further samples and pass the flush on so that those calls return; EndFlush then
  // lets data in again.
  virtual HRESULT STDMETHODCALLTYPE BeginFlush() = 0;
  virtual HRESULT STDMETHODCALLTYPE EndFlush() = 0;
  // Sent before the samples it governs; their time stamps count from tStart, so a first sample
  // after a seek is normally stamped near 0.
  virtual HRESULT STDMETHODCALLTYPE NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) = 0;
};
typedef IPin* PPIN;

EXTERN_C const IID IID_IReferenceClock;
struct IReferenceClock : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetTime(REFERENCE_TIME* pTime) = 0;
  // Signals the event once when the clock reaches baseTime + streamTime: 50,000,000 + 10,000,000
  // fires at 60,000,000.
  virtual HRESULT STDMETHODCALLTYPE AdviseTime(REFERENCE_TIME baseTime, REFERENCE_TIME streamTime, HEVENT hEvent,
                                               DWORD_PTR* pdwAdviseCookie) = 0;
  // Releases the semaphore once per period until Unadvise is called with the cookie; a semaphore
  // keeps count of ticks that a slow waiter has not yet consumed.
  virtual HRESULT STDMETHODCALLTYPE AdvisePeriodic(REFERENCE_TIME startTime, REFERENCE_TIME periodTime,
                                                   HSEMAPHORE hSemaphore, DWORD_PTR* pdwAdviseCookie) = 0;
  virtual HRESULT STDMETHODCALLTYPE Unadvise(DWORD_PTR dwAdviseCookie) = 0;
};
typedef IReferenceClock* PREFERENCECLOCK;

EXTERN_C const IID IID_IMediaFilter;
struct IMediaFilter : public IPersist {
  virtual HRESULT STDMETHODCALLTYPE Stop() = 0;
  virtual HRESULT STDMETHODCALLTYPE Pause() = 0;
  // tStart is the clock time at which stream time is 0, so a sample stamped 10,000,000 with tStart
  // 50,000,000 is due at 60,000,000.
  virtual HRESULT STDMETHODCALLTYPE Run(REFERENCE_TIME tStart) = 0;
  // May return a success code other than S_OK, for a transition still under way or a paused filter
  // that has no data to cue.
  virtual HRESULT STDMETHODCALLTYPE GetState(DWORD dwMilliSecsTimeout, FILTER_STATE* State) = 0;
  // A null clock is allowed and means running unsynchronised, with samples rendered as they
  // arrive.
  virtual HRESULT STDMETHODCALLTYPE SetSyncSource(IReferenceClock* pClock) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetSyncSource(IReferenceClock** pClock) = 0;
};
typedef IMediaFilter* PMEDIAFILTER;

EXTERN_C const IID IID_IBaseFilter;
struct IBaseFilter : public IMediaFilter {
  virtual HRESULT STDMETHODCALLTYPE EnumPins(IEnumPins** ppEnum) = 0;
  virtual HRESULT STDMETHODCALLTYPE FindPin(LPCWSTR Id, IPin** ppPin) = 0;
  virtual HRESULT STDMETHODCALLTYPE QueryFilterInfo(FILTER_INFO* pInfo) = 0;
  // A null pGraph means leaving the graph. The filter keeps pGraph without AddRef, because the
  // graph already holds the filter and a cycle would keep both alive.
  virtual HRESULT STDMETHODCALLTYPE JoinFilterGraph(IFilterGraph* pGraph, LPCWSTR pName) = 0;
  virtual HRESULT STDMETHODCALLTYPE QueryVendorInfo(LPWSTR* pVendorInfo) = 0;
};
typedef IBaseFilter* PFILTER;

EXTERN_C const IID IID_IAMFilterMiscFlags;
struct IAMFilterMiscFlags : public IUnknown {
  // Returns the flag bits themselves, so the HRESULT macros don't apply.
  virtual ULONG STDMETHODCALLTYPE GetMiscFlags() = 0;
};

// ---- Samples and allocators ------------------------------------------------
EXTERN_C const IID IID_IMediaSample;
struct IMediaSample : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetPointer(BYTE** ppBuffer) = 0;
  virtual LONG STDMETHODCALLTYPE GetSize() = 0;
  virtual HRESULT STDMETHODCALLTYPE GetTime(REFERENCE_TIME* pTimeStart, REFERENCE_TIME* pTimeEnd) = 0;
  // Times go by pointer so that null can clear them; GetTime then reports that no time is set.
  virtual HRESULT STDMETHODCALLTYPE SetTime(REFERENCE_TIME* pTimeStart, REFERENCE_TIME* pTimeEnd) = 0;
  // The Is... queries answer S_OK for yes and S_FALSE for no; SUCCEEDED is true for both.
  virtual HRESULT STDMETHODCALLTYPE IsSyncPoint() = 0;
  virtual HRESULT STDMETHODCALLTYPE SetSyncPoint(BOOL bIsSyncPoint) = 0;
  virtual HRESULT STDMETHODCALLTYPE IsPreroll() = 0;
  virtual HRESULT STDMETHODCALLTYPE SetPreroll(BOOL bIsPreroll) = 0;
  virtual LONG STDMETHODCALLTYPE GetActualDataLength() = 0;
  // Must lie between 0 and GetSize. Set it on every sample filled, since buffers are reused and
  // downstream reads this length.
  virtual HRESULT STDMETHODCALLTYPE SetActualDataLength(LONG length) = 0;
  // S_FALSE with a null pointer when the format is unchanged; otherwise the caller frees the
  // returned record.
  virtual HRESULT STDMETHODCALLTYPE GetMediaType(AM_MEDIA_TYPE** ppMediaType) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetMediaType(AM_MEDIA_TYPE* pMediaType) = 0;
  virtual HRESULT STDMETHODCALLTYPE IsDiscontinuity() = 0;
  virtual HRESULT STDMETHODCALLTYPE SetDiscontinuity(BOOL bDiscontinuity) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetMediaTime(LONGLONG* pTimeStart, LONGLONG* pTimeEnd) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetMediaTime(LONGLONG* pTimeStart, LONGLONG* pTimeEnd) = 0;
};
typedef IMediaSample* PMEDIASAMPLE;

EXTERN_C const IID IID_IMediaSample2;
struct IMediaSample2 : public IMediaSample {
  virtual HRESULT STDMETHODCALLTYPE GetProperties(DWORD cbProperties, BYTE* pbProperties) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetProperties(DWORD cbProperties, const BYTE* pbProperties) = 0;
};
typedef IMediaSample2* PMEDIASAMPLE2;

EXTERN_C const IID IID_IMemAllocator;
struct IMemAllocator : public IUnknown {
  // Works only while the allocator is decommitted with no buffers outstanding. pActual may differ
  // from the request, so check it before relying on the sizes.
  virtual HRESULT STDMETHODCALLTYPE SetProperties(ALLOCATOR_PROPERTIES* pRequest, ALLOCATOR_PROPERTIES* pActual) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetProperties(ALLOCATOR_PROPERTIES* pProps) = 0;
  virtual HRESULT STDMETHODCALLTYPE Commit() = 0;
  // Makes blocked and later GetBuffer calls fail. Samples still held downstream stay valid, and
  // the memory goes once they have come back.
  virtual HRESULT STDMETHODCALLTYPE Decommit() = 0;
  virtual HRESULT STDMETHODCALLTYPE GetBuffer(IMediaSample** ppBuffer, REFERENCE_TIME* pStartTime,
                                              REFERENCE_TIME* pEndTime, DWORD dwFlags) = 0;
  // Called by a sample when its reference count reaches 0; users of a sample simply call Release.
  virtual HRESULT STDMETHODCALLTYPE ReleaseBuffer(IMediaSample* pBuffer) = 0;
};
typedef IMemAllocator* PMEMALLOCATOR;

EXTERN_C const IID IID_IMemAllocatorNotifyCallbackTemp;
struct IMemAllocatorNotifyCallbackTemp : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE NotifyRelease() = 0;
};

EXTERN_C const IID IID_IMemAllocatorCallbackTemp;
struct IMemAllocatorCallbackTemp : public IMemAllocator {
  virtual HRESULT STDMETHODCALLTYPE SetNotify(IMemAllocatorNotifyCallbackTemp* pNotify) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetFreeCount(LONG* plBuffersFree) = 0;
};

EXTERN_C const IID IID_IMemInputPin;
struct IMemInputPin : public IUnknown {
  // The output pin obtains an allocator here or brings its own, applies the input's requirements
  // through SetProperties, and announces the final choice with NotifyAllocator. Both sides then
  // use that one.
  virtual HRESULT STDMETHODCALLTYPE GetAllocator(IMemAllocator** ppAllocator) = 0;
  // With bReadOnly set, the receiver must not alter the buffers, as upstream still needs their
  // contents.
  virtual HRESULT STDMETHODCALLTYPE NotifyAllocator(IMemAllocator* pAllocator, BOOL bReadOnly) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetAllocatorRequirements(ALLOCATOR_PROPERTIES* pProps) = 0;
  // S_FALSE tells the sender to stop sending, as during a flush, so only S_OK means carry on. A
  // receiver that keeps the sample after returning must AddRef it.
  virtual HRESULT STDMETHODCALLTYPE Receive(IMediaSample* pSample) = 0;
  virtual HRESULT STDMETHODCALLTYPE ReceiveMultiple(IMediaSample** pSamples, LONG nSamples,
                                                    LONG* nSamplesProcessed) = 0;
  // S_OK means that Receive may block, S_FALSE that it won't; a caller can use this to decide
  // whether it needs its own thread.
  virtual HRESULT STDMETHODCALLTYPE ReceiveCanBlock() = 0;
};
typedef IMemInputPin* PMEMINPUTPIN;

// ---- The filter graph ------------------------------------------------------
EXTERN_C const IID IID_IFilterGraph;
struct IFilterGraph : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE AddFilter(IBaseFilter* pFilter, LPCWSTR pName) = 0;
  virtual HRESULT STDMETHODCALLTYPE RemoveFilter(IBaseFilter* pFilter) = 0;
  virtual HRESULT STDMETHODCALLTYPE EnumFilters(IEnumFilters** ppEnum) = 0;
  virtual HRESULT STDMETHODCALLTYPE FindFilterByName(LPCWSTR pName, IBaseFilter** ppFilter) = 0;
  // Joins exactly these two pins, whereas IGraphBuilder::Connect may insert other filters between
  // them.
  virtual HRESULT STDMETHODCALLTYPE ConnectDirect(IPin* ppinOut, IPin* ppinIn, const AM_MEDIA_TYPE* pmt) = 0;
  virtual HRESULT STDMETHODCALLTYPE Reconnect(IPin* ppin) = 0;
  virtual HRESULT STDMETHODCALLTYPE Disconnect(IPin* ppin) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetDefaultSyncSource() = 0;
};
typedef IFilterGraph* PFILTERGRAPH;

EXTERN_C const IID IID_IGraphBuilder;
struct IGraphBuilder : public IFilterGraph {
  virtual HRESULT STDMETHODCALLTYPE Connect(IPin* ppinOut, IPin* ppinIn) = 0;
  virtual HRESULT STDMETHODCALLTYPE Render(IPin* ppinOut) = 0;
  virtual HRESULT STDMETHODCALLTYPE RenderFile(LPCWSTR lpcwstrFile, LPCWSTR lpcwstrPlayList) = 0;
  virtual HRESULT STDMETHODCALLTYPE AddSourceFilter(LPCWSTR lpcwstrFileName, LPCWSTR lpcwstrFilterName,
                                                    IBaseFilter** ppFilter) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetLogFile(DWORD_PTR hFile) = 0;
  virtual HRESULT STDMETHODCALLTYPE Abort() = 0;
  // Long graph-building work polls this; after Abort it answers S_FALSE, which is a success code.
  virtual HRESULT STDMETHODCALLTYPE ShouldOperationContinue() = 0;
};

EXTERN_C const IID IID_IMediaEventSink;
// Filters post events here, and the graph queues them for IMediaEvent or handles them itself. What
// the parameters mean, and who frees them, depends on the event code.
struct IMediaEventSink : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Notify(LONG EventCode, LONG_PTR EventParam1, LONG_PTR EventParam2) = 0;
};

EXTERN_C const IID IID_IMediaSeeking;
struct IMediaSeeking : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetCapabilities(DWORD* pCapabilities) = 0;
  // Both input and output: the wanted bits go in and the available ones come back. S_OK means all,
  // S_FALSE some.
  virtual HRESULT STDMETHODCALLTYPE CheckCapabilities(DWORD* pCapabilities) = 0;
  virtual HRESULT STDMETHODCALLTYPE IsFormatSupported(const GUID* pFormat) = 0;
  virtual HRESULT STDMETHODCALLTYPE QueryPreferredFormat(GUID* pFormat) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetTimeFormat(GUID* pFormat) = 0;
  virtual HRESULT STDMETHODCALLTYPE IsUsingTimeFormat(const GUID* pFormat) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetTimeFormat(const GUID* pFormat) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetDuration(LONGLONG* pDuration) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetStopPosition(LONGLONG* pStop) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetCurrentPosition(LONGLONG* pCurrent) = 0;
  // A null format pointer stands for the current time format.
  virtual HRESULT STDMETHODCALLTYPE ConvertTimeFormat(LONGLONG* pTarget, const GUID* pTargetFormat, LONGLONG Source,
                                                      const GUID* pSourceFormat) = 0;
  // Each flag word applies to its own pointer. With AM_SEEKING_ReturnTime the value is overwritten
  // with the resulting reference time, so pass a variable that may change.
  virtual HRESULT STDMETHODCALLTYPE SetPositions(LONGLONG* pCurrent, DWORD dwCurrentFlags, LONGLONG* pStop,
                                                 DWORD dwStopFlags) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetPositions(LONGLONG* pCurrent, LONGLONG* pStop) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetAvailable(LONGLONG* pEarliest, LONGLONG* pLatest) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetRate(double dRate) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetRate(double* pdRate) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetPreroll(LONGLONG* pllPreroll) = 0;
};
typedef IMediaSeeking* PMEDIASEEKING;

EXTERN_C const IID IID_IQualityControl;
struct IQualityControl : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Notify(IBaseFilter* pSelf, Quality q) = 0;
  // Sends quality messages to this sink instead of upstream; the pointer is held without a
  // reference.
  virtual HRESULT STDMETHODCALLTYPE SetSink(IQualityControl* piqc) = 0;
};
typedef IQualityControl* PQUALITYCONTROL;

// ---- Dynamic reconnection --------------------------------------------------
EXTERN_C const IID IID_IPinConnection;
struct IPinConnection : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE DynamicQueryAccept(const AM_MEDIA_TYPE* pmt) = 0;
  virtual HRESULT STDMETHODCALLTYPE NotifyEndOfStream(HANDLE hNotifyEvent) = 0;
  virtual HRESULT STDMETHODCALLTYPE IsEndPin() = 0;
  virtual HRESULT STDMETHODCALLTYPE DynamicDisconnect() = 0;
};

EXTERN_C const IID IID_IPinFlowControl;
struct IPinFlowControl : public IUnknown {
  // AM_PIN_FLOW_CONTROL_BLOCK stops the data flow and 0 resumes it. With an event the call returns
  // at once and signals it when blocked; with a null event it waits.
  virtual HRESULT STDMETHODCALLTYPE Block(DWORD dwBlockFlags, HANDLE hEvent) = 0;
};

EXTERN_C const IID IID_IGraphConfig;
struct IGraphConfig : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Reconnect(IPin* pOutputPin, IPin* pInputPin,
                                              const AM_MEDIA_TYPE* pmtFirstConnection, IBaseFilter* pUsingFilter,
                                              HANDLE hAbortEvent, DWORD dwFlags) = 0;
  // Calls the callback's Reconfigure with pvContext and dwFlags while the graph is locked against
  // state changes, so the callback can rewire filters.
  virtual HRESULT STDMETHODCALLTYPE Reconfigure(IGraphConfigCallback* pCallback, PVOID pvContext, DWORD dwFlags,
                                                HANDLE hAbortEvent) = 0;
  virtual HRESULT STDMETHODCALLTYPE AddFilterToCache(IBaseFilter* pFilter) = 0;
  virtual HRESULT STDMETHODCALLTYPE EnumCacheFilter(IEnumFilters** pEnum) = 0;
  virtual HRESULT STDMETHODCALLTYPE RemoveFilterFromCache(IBaseFilter* pFilter) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetStartTime(REFERENCE_TIME* prtStart) = 0;
  virtual HRESULT STDMETHODCALLTYPE PushThroughData(IPin* pOutputPin, IPinConnection* pConnection,
                                                    HANDLE hEventAbort) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetFilterFlags(IBaseFilter* pFilter, DWORD dwFlags) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetFilterFlags(IBaseFilter* pFilter, DWORD* pdwFlags) = 0;
  virtual HRESULT STDMETHODCALLTYPE RemoveFilterEx(IBaseFilter* pFilter, DWORD Flags) = 0;
};

EXTERN_C const IID IID_IGraphConfigCallback;
struct IGraphConfigCallback : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Reconfigure(PVOID pvContext, DWORD dwFlags) = 0;
};

// ---- Registration ------------------------------------------------------------
EXTERN_C const IID IID_IAMovieSetup;
struct IAMovieSetup : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Register() = 0;
  virtual HRESULT STDMETHODCALLTYPE Unregister() = 0;
};
typedef IAMovieSetup* PAMOVIESETUP;

EXTERN_C const IID IID_IFilterMapper;
// Older registration in small steps: the filter first, then its pins, then each pin's types,
// because later calls refer to what earlier ones created.
struct IFilterMapper : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE RegisterFilter(CLSID clsid, LPCWSTR Name, DWORD dwMerit) = 0;
  virtual HRESULT STDMETHODCALLTYPE RegisterFilterInstance(CLSID clsid, LPCWSTR Name, CLSID* MRId) = 0;
  virtual HRESULT STDMETHODCALLTYPE RegisterPin(CLSID Filter, LPCWSTR Name, BOOL bRendered, BOOL bOutput, BOOL bZero,
                                                BOOL bMany, CLSID ConnectsToFilter, LPCWSTR ConnectsToPin) = 0;
  virtual HRESULT STDMETHODCALLTYPE RegisterPinType(CLSID clsFilter, LPCWSTR strName, CLSID clsMajorType,
                                                    CLSID clsSubType) = 0;
  virtual HRESULT STDMETHODCALLTYPE UnregisterFilter(CLSID Filter) = 0;
  virtual HRESULT STDMETHODCALLTYPE UnregisterFilterInstance(CLSID MRId) = 0;
  virtual HRESULT STDMETHODCALLTYPE UnregisterPin(CLSID Filter, LPCWSTR Name) = 0;
  virtual HRESULT STDMETHODCALLTYPE EnumMatchingFilters(IEnumRegFilters** ppEnum, DWORD dwMerit, BOOL bInputNeeded,
                                                        CLSID clsInMaj, CLSID clsInSub, BOOL bRender,
                                                        BOOL bOutputNeeded, CLSID clsOutMaj, CLSID clsOutSub) = 0;
};

EXTERN_C const IID IID_IFilterMapper2;
struct IFilterMapper2 : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE CreateCategory(REFCLSID clsidCategory, DWORD dwCategoryMerit,
                                                   LPCWSTR Description) = 0;
  virtual HRESULT STDMETHODCALLTYPE UnregisterFilter(const CLSID* pclsidCategory, LPCOLESTR szInstance,
                                                     REFCLSID Filter) = 0;
  // Registers filter, pins and types in one call from prf2, whose dwVersion must match the half of
  // the union that was filled. A null category selects the general DirectShow one.
  virtual HRESULT STDMETHODCALLTYPE RegisterFilter(REFCLSID clsidFilter, LPCWSTR Name, IMoniker** ppMoniker,
                                                   const CLSID* pclsidCategory, LPCOLESTR szInstance,
                                                   const REGFILTER2* prf2) = 0;
  // The type arrays hold major and subtype pairs, and the counts are of pairs: cInputTypes 2 means
  // four GUIDs at pInputTypes.
  virtual HRESULT STDMETHODCALLTYPE EnumMatchingFilters(IEnumMoniker** ppEnum, DWORD dwFlags, BOOL bExactMatch,
                                                        DWORD dwMerit, BOOL bInputNeeded, DWORD cInputTypes,
                                                        const GUID* pInputTypes, const REGPINMEDIUM* pMedIn,
                                                        const CLSID* pPinCategoryIn, BOOL bRender,
                                                        BOOL bOutputNeeded, DWORD cOutputTypes,
                                                        const GUID* pOutputTypes, const REGPINMEDIUM* pMedOut,
                                                        const CLSID* pPinCategoryOut) = 0;
};
