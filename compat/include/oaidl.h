#pragma once
// IDispatch, with the automation types of its signature as opaque records
// (natively no object answers Invoke with anything but an error).

#include <objidl.h>
#include <wtypes.h>

typedef LONG DISPID;
typedef DISPID MEMBERID;
typedef struct ITypeInfo ITypeInfo;
typedef struct tagVARIANT VARIANT;
typedef VARIANT* LPVARIANT;
typedef VARIANT VARIANTARG;
typedef struct tagDISPPARAMS DISPPARAMS;
typedef struct tagEXCEPINFO EXCEPINFO;
typedef EXCEPINFO* LPEXCEPINFO;

EXTERN_C const IID IID_IDispatch;
#ifdef __cplusplus
struct IDispatch : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* pctinfo) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID lcid,
                                                  DISPID* rgDispId) = 0;
  virtual HRESULT STDMETHODCALLTYPE Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags,
                                           DISPPARAMS* pDispParams, VARIANT* pVarResult, EXCEPINFO* pExcepInfo,
                                           UINT* puArgErr) = 0;
};
#else
typedef struct IDispatch IDispatch;
#endif
typedef IDispatch* LPDISPATCH;
