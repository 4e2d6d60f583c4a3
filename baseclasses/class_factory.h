// The module's class objects, made from a table of templates that the
// module supplies (g_Templates, g_cTemplates), and the entry points its
// DLL exports call.
#pragma once

#include "baseclasses/setup.h"
#include "baseclasses/unknown.h"

// Creates an object: the controlling outer unknown (or null) and a result
// that a failing constructor sets. Returns null when memory runs out.
typedef CUnknown* (*LPFNNewCOMObject)(IUnknown* outer, HRESULT* phr);
// Called with TRUE when the module loads and FALSE when it unloads.
typedef void (*LPFNInitRoutine)(BOOL loading, const CLSID* clsid);

class CFactoryTemplate {
 public:
  const WCHAR* m_Name;
  const CLSID* m_ClsID;
  LPFNNewCOMObject m_lpfnNew;
  LPFNInitRoutine m_lpfnInit;
  const AMOVIESETUP_FILTER* m_pAMovieSetup_Filter;

  BOOL IsClassID(REFCLSID clsid) const { return IsEqualCLSID(*m_ClsID, clsid); }
  CUnknown* CreateInstance(IUnknown* outer, HRESULT* phr) const { return m_lpfnNew(outer, phr); }
};

// Supplied by the module.
extern CFactoryTemplate g_Templates[];
extern int g_cTemplates;

// The module's instance handle: set by BaseDllMain; null in a program that
// links the base classes directly (its own resources are then used).
extern HINSTANCE g_hInst;
HINSTANCE BaseModuleInstance();

// The module's DllMain: records the instance handle and runs the templates'
// init routines on process attach and detach.
BOOL BaseDllMain(HINSTANCE instance, DWORD reason, void* reserved);
// A class object for a template's class identifier:
// CLASS_E_CLASSNOTAVAILABLE for any other, E_INVALIDARG unless riid is
// IUnknown or IClassFactory.
HRESULT BaseDllGetClassObject(REFCLSID clsid, REFIID riid, void** ppv);
// S_OK when no object of the module lives and no client holds a
// LockServer lock, else S_FALSE.
HRESULT BaseDllCanUnloadNow();
