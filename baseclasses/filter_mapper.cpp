// Registration of filter data with the filter mapper.
#include "baseclasses/setup.h"

HRESULT RegisterFilterSetup(const AMOVIESETUP_FILTER& filter, BOOL doRegister) {
  IFilterMapper2* mapper = nullptr;
  HRESULT hr = CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER,
                                IID_IFilterMapper2, reinterpret_cast<void**>(&mapper));
  if (FAILED(hr)) return hr;
  if (doRegister) {
    REGFILTER2 data = {};
    data.dwVersion = 1;
    data.dwMerit = filter.dwMerit;
    data.cPins = filter.nPins;
    data.rgPins = filter.lpPin;
    hr = mapper->RegisterFilter(*filter.clsID, filter.strName, nullptr,
                                &CLSID_LegacyAmFilterCategory, nullptr, &data);
  } else {
    hr = mapper->UnregisterFilter(&CLSID_LegacyAmFilterCategory, nullptr, *filter.clsID);
    // Nothing to remove is not a failure.
    if (hr == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)) hr = S_OK;
  }
  mapper->Release();
  return hr;
}
