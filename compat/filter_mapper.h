#pragma once
// The filter mapper (CLSID_FilterMapper2, IFilterMapper2) for the native
// build: what a module's registration writes, so that DllRegisterServer
// runs natively too.
//
// RegisterFilter writes, below the key
// HKEY_LOCAL_MACHINE\Software\Classes\CLSID\{category}\Instance\{instance}
// (category CLSID_LegacyAmFilterCategory and instance the filter's CLSID
// string when they are not given), the values CLSID and FriendlyName
// (REG_SZ) and FilterData (REG_BINARY, the platform's layout: see
// SerializeFilterData).
// UnregisterFilter deletes that key (HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)
// when it is absent). Not served (E_NOTIMPL): monikers (a non-null
// ppMoniker), pins with mediums or a pin category, CreateCategory and
// EnumMatchingFilters: nothing native looks filters up.

#include <windows.h>
#include <dshow.h>

#include "compat/com_object.h"

#include <vector>

namespace compat {

HRESULT CreateFilterMapper(IUnknown* outer, REFIID riid, void** object);

// The FilterData value for a REGFILTER2 of version 1 or 2 (E_NOTIMPL for
// another version, for mediums and pin categories):
//   header     version 2, merit, pin count, 0                (DWORDs)
//   per pin    '0'+i 'p' 'i' '3', flags (REG_PINFLAG_B_*), instances,
//              type count, medium count 0, category offset 0 (DWORDs)
//              then per type '0'+j 't' 'y' '3', 0, offsets of the major and
//              minor type GUIDs
//   GUID pool  each distinct GUID once, in the order first referred to
// A version 1 pin's flags come from bZero, bRendered, bMany and bOutput; its
// instance count is 1. A null type GUID is GUID_NULL.
HRESULT SerializeFilterData(const REGFILTER2& filter, std::vector<BYTE>* data);

class FilterMapper final : public CSingleInterfaceObject<FilterMapper, IFilterMapper2, IID_IFilterMapper2> {
 public:
  FilterMapper() = default;
  FilterMapper(const FilterMapper&) = delete;
  FilterMapper& operator=(const FilterMapper&) = delete;

  // IFilterMapper2
  STDMETHODIMP CreateCategory(REFCLSID clsidCategory, DWORD dwCategoryMerit, LPCWSTR Description) override;
  STDMETHODIMP UnregisterFilter(const CLSID* pclsidCategory, LPCOLESTR szInstance, REFCLSID Filter) override;
  STDMETHODIMP RegisterFilter(REFCLSID clsidFilter, LPCWSTR Name, IMoniker** ppMoniker, const CLSID* pclsidCategory,
                              LPCOLESTR szInstance, const REGFILTER2* prf2) override;
  STDMETHODIMP EnumMatchingFilters(IEnumMoniker** ppEnum, DWORD dwFlags, BOOL bExactMatch, DWORD dwMerit,
                                   BOOL bInputNeeded, DWORD cInputTypes, const GUID* pInputTypes,
                                   const REGPINMEDIUM* pMedIn, const CLSID* pPinCategoryIn, BOOL bRender,
                                   BOOL bOutputNeeded, DWORD cOutputTypes, const GUID* pOutputTypes,
                                   const REGPINMEDIUM* pMedOut, const CLSID* pPinCategoryOut) override;

 private:
  friend class CSingleInterfaceObject<FilterMapper, IFilterMapper2, IID_IFilterMapper2>;
  ~FilterMapper() = default;
};

}  // namespace compat
