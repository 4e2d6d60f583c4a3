#pragma once
// IPersist; monikers, streams and bind contexts as opaque interfaces.

#include <unknwn.h>
#include <wtypes.h>

EXTERN_C const IID IID_IPersist;
#ifdef __cplusplus
struct IPersist : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetClassID(CLSID* pClassID) = 0;
};
#else
typedef struct IPersist IPersist;
#endif
typedef IPersist* LPPERSIST;

// Named by signatures only; natively nothing implements them.
typedef struct IMoniker IMoniker;
typedef struct IEnumMoniker IEnumMoniker;
typedef struct IStream IStream;
typedef struct IBindCtx IBindCtx;
typedef struct IMalloc IMalloc;
typedef IMoniker* LPMONIKER;
typedef IEnumMoniker* LPENUMMONIKER;
typedef IStream* LPSTREAM;
typedef IBindCtx* LPBC;
EXTERN_C const IID IID_IMoniker;
EXTERN_C const IID IID_IEnumMoniker;
EXTERN_C const IID IID_IPersistStream;
EXTERN_C const IID IID_IMarshal;
