#pragma once
// Macros for declaring and implementing COM interfaces. Natively the COM
// calling convention is the platform's default one, and an interface is a
// C++ struct of pure virtual methods, laid out as on Windows. In C an
// interface is a struct whose first member points at a table of function
// pointers, each taking the object first (`This`).

#include <guiddef.h>
#include <windef.h>

#ifdef __cplusplus
#define STDMETHOD(method) virtual HRESULT STDMETHODCALLTYPE method
#define STDMETHOD_(type, method) virtual type STDMETHODCALLTYPE method
#define STDMETHODV(method) virtual HRESULT method
#define STDMETHODV_(type, method) virtual type method
#define PURE = 0
#define THIS_
#define THIS void
#define interface struct
#define DECLARE_INTERFACE(iface) interface iface
#define DECLARE_INTERFACE_(iface, baseiface) interface iface : public baseiface
#else
#define STDMETHOD(method) HRESULT(STDMETHODCALLTYPE* method)
#define STDMETHOD_(type, method) type(STDMETHODCALLTYPE* method)
#define STDMETHODV(method) HRESULT (*method)
#define STDMETHODV_(type, method) type (*method)
#define PURE
#define THIS_ INTERFACE* This,
#define THIS INTERFACE* This
#define interface struct
#define DECLARE_INTERFACE(iface)                 \
  typedef interface iface {                      \
    const struct iface##Vtbl* lpVtbl;            \
  } iface;                                       \
  typedef const struct iface##Vtbl iface##Vtbl;  \
  const struct iface##Vtbl
#define DECLARE_INTERFACE_(iface, baseiface) DECLARE_INTERFACE(iface)
#endif
#define STDMETHODIMP HRESULT STDMETHODCALLTYPE
#define STDMETHODIMP_(type) type STDMETHODCALLTYPE
#define STDMETHODIMPV HRESULT
#define STDMETHODIMPV_(type) type
#define STDAPI EXTERN_C HRESULT STDAPICALLTYPE
#define STDAPI_(type) EXTERN_C type STDAPICALLTYPE
#define DECLSPEC_UUID(x)
#define DECLSPEC_NOVTABLE
#define MIDL_INTERFACE(x) struct
#define BEGIN_INTERFACE
#define END_INTERFACE
