#pragma once
// The COM runtime: apartments, class objects, task memory and GUID strings.
//
// Natively the class objects come from an in-process table, not from the
// registry: the runtime's built-in classes (memory allocator, filter graph,
// system clock, filter mapper) and what a host registers with the functions
// of <brellan_com.h>.

#include <basetyps.h>
#include <guiddef.h>
#include <objidl.h>
#include <oleauto.h>
#include <unknwn.h>
#include <windef.h>
#include <winerror.h>
#include <wtypes.h>

typedef enum tagCLSCTX {
  CLSCTX_INPROC_SERVER = 0x1,
  CLSCTX_INPROC_HANDLER = 0x2,
  CLSCTX_LOCAL_SERVER = 0x4,
  CLSCTX_INPROC_SERVER16 = 0x8,
  CLSCTX_REMOTE_SERVER = 0x10,
} CLSCTX;
#define CLSCTX_INPROC (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER)
#define CLSCTX_ALL (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER)
#define CLSCTX_SERVER (CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER)

typedef enum tagCOINIT {
  COINIT_APARTMENTTHREADED = 0x2,
  COINIT_MULTITHREADED = 0x0,
  COINIT_DISABLE_OLE1DDE = 0x4,
  COINIT_SPEED_OVER_MEMORY = 0x8,
} COINIT;

// A module's class-object entry point (DllGetClassObject).
typedef HRESULT(STDAPICALLTYPE* LPFNGETCLASSOBJECT)(REFCLSID, REFIID, LPVOID*);
typedef HRESULT(STDAPICALLTYPE* LPFNCANUNLOADNOW)();

// Apartments. Each thread counts its own initialisations: the first gives
// S_OK, later ones S_FALSE, and one with the other threading model
// RPC_E_CHANGED_MODE (not counted). COINIT_APARTMENTTHREADED chooses a
// single-threaded apartment, COINIT_MULTITHREADED the multi-threaded one;
// no messages are pumped either way. CoUninitialize undoes one successful
// initialisation. A thread that never initialised may still create objects
// while some thread of the process is in the multi-threaded apartment (the
// platform's implicit apartment); otherwise CoCreateInstance and
// CoGetClassObject fail with CO_E_NOTINITIALIZED.
EXTERN_C HRESULT WINAPI CoInitialize(LPVOID pvReserved);
EXTERN_C HRESULT WINAPI CoInitializeEx(LPVOID pvReserved, DWORD dwCoInit);
EXTERN_C void WINAPI CoUninitialize(void);

// Asks the class table for rclsid's class object and queries it for riid.
// dwClsContext must include CLSCTX_INPROC_SERVER (else
// REGDB_E_CLASSNOTREG); pvReserved is ignored. E_INVALIDARG for a null
// ppv. REGDB_E_CLASSNOTREG when no factory, built-in class or registered
// module knows the class; a module's own failure other than
// CLASS_E_CLASSNOTAVAILABLE is passed on.
EXTERN_C HRESULT WINAPI CoGetClassObject(REFCLSID rclsid, DWORD dwClsContext, LPVOID pvReserved, REFIID riid,
                                          LPVOID* ppv);

// CoGetClassObject for IClassFactory, then CreateInstance(pUnkOuter, riid,
// ppv) and the class object's release. *ppv is null on failure; E_POINTER
// for a null ppv.
EXTERN_C HRESULT WINAPI CoCreateInstance(REFCLSID rclsid, LPUNKNOWN pUnkOuter, DWORD dwClsContext, REFIID riid,
                                          LPVOID* ppv);

// Task memory: the heap shared by caller and callee of COM methods.
// CoTaskMemAlloc(0) returns a valid, unique block; CoTaskMemFree(nullptr)
// does nothing; CoTaskMemRealloc(nullptr, n) allocates and
// CoTaskMemRealloc(p, 0) frees p and returns null. Blocks are aligned for
// any type (16 bytes).
EXTERN_C LPVOID WINAPI CoTaskMemAlloc(SIZE_T cb);
EXTERN_C LPVOID WINAPI CoTaskMemRealloc(LPVOID pv, SIZE_T cb);
EXTERN_C void WINAPI CoTaskMemFree(LPVOID pv);

// Writes rguid as "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (upper-case hex,
// 38 characters and a terminating null) and returns 39, the characters
// written with the null; 0 and nothing written when cchMax is below 39.
EXTERN_C int WINAPI StringFromGUID2(REFGUID rguid, LPOLESTR lpsz, int cchMax);
// The same string in task memory (*lplpsz, freed with CoTaskMemFree).
EXTERN_C HRESULT WINAPI StringFromCLSID(REFCLSID rclsid, LPOLESTR* lplpsz);
#define StringFromIID StringFromCLSID
// Parses the braced form above (either case); CO_E_CLASSSTRING for any
// other text, with *pclsid set to GUID_NULL.
EXTERN_C HRESULT WINAPI CLSIDFromString(LPCOLESTR lpsz, LPCLSID pclsid);
#define IIDFromString CLSIDFromString
