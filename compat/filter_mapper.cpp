// The filter mapper (compat/filter_mapper.h).

#include "compat/filter_mapper.h"

#include <cstring>
#include <string>

#include "compat/com_object.h"

namespace compat {

namespace {

// The FilterData layout as it is built up: fixed records first, the GUID
// pool after them, referred to by byte offsets from the start.
class FilterDataWriter {
 public:
  explicit FilterDataWriter(size_t fixedBytes) : recordBytes(fixedBytes) {}

  void Dword(DWORD v) {
    for (int i = 0; i < 4; ++i) records.push_back(static_cast<BYTE>(v >> (8 * i)));
  }
  void Tag(int index, const char* kind) {
    records.push_back(static_cast<BYTE>('0' + index));
    records.insert(records.end(), kind, kind + 3);
  }
  // The offset of the GUID in the pool, added on first use.
  DWORD Guid(const GUID* guid) {
    const GUID value = guid ? *guid : GUID_NULL;
    for (size_t i = 0; i < pool.size(); ++i) {
      if (IsEqualGUID(pool[i], value)) return static_cast<DWORD>(recordBytes + i * sizeof(GUID));
    }
    pool.push_back(value);
    return static_cast<DWORD>(recordBytes + (pool.size() - 1) * sizeof(GUID));
  }
  std::vector<BYTE> Finish() {
    std::vector<BYTE> out = records;
    for (const GUID& g : pool) {
      BYTE bytes[sizeof(GUID)];
      std::memcpy(bytes, &g, sizeof g);  // little-endian fields, as stored
      out.insert(out.end(), bytes, bytes + sizeof g);
    }
    return out;
  }

 private:
  size_t recordBytes;
  std::vector<BYTE> records;
  std::vector<GUID> pool;
};

// One pin in the version 2 form.
struct PinRecord {
  DWORD flags;
  DWORD instances;
  UINT typeCount;
  const REGPINTYPES* types;
};

HRESULT PinsOf(const REGFILTER2& filter, std::vector<PinRecord>* pins) {
  if (filter.dwVersion == 1) {
    if (filter.cPins && !filter.rgPins) return E_POINTER;
    for (ULONG i = 0; i < filter.cPins; ++i) {
      const REGFILTERPINS& p = filter.rgPins[i];
      DWORD flags = (p.bZero ? REG_PINFLAG_B_ZERO : 0) | (p.bRendered ? REG_PINFLAG_B_RENDERER : 0) |
                    (p.bMany ? REG_PINFLAG_B_MANY : 0) | (p.bOutput ? REG_PINFLAG_B_OUTPUT : 0);
      pins->push_back(PinRecord{flags, 1, p.nMediaTypes, p.lpMediaType});
    }
    return S_OK;
  }
  if (filter.dwVersion == 2) {
    if (filter.cPins2 && !filter.rgPins2) return E_POINTER;
    for (ULONG i = 0; i < filter.cPins2; ++i) {
      const REGFILTERPINS2& p = filter.rgPins2[i];
      if (p.nMediums != 0 || p.clsPinCategory) return E_NOTIMPL;
      pins->push_back(PinRecord{p.dwFlags, p.cInstances, p.nMediaTypes, p.lpMediaType});
    }
    return S_OK;
  }
  return E_NOTIMPL;
}

// A wide string in UTF-8, the 8-bit form of compat's registry.
std::string Utf8(LPCWSTR text) {
  int bytes = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return std::string();
  std::string out(static_cast<size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, &out[0], bytes, nullptr, nullptr);
  out.resize(static_cast<size_t>(bytes - 1));  // without the terminating null
  return out;
}

std::string GuidText(REFGUID guid) {
  WCHAR text[40];
  StringFromGUID2(guid, text, 40);
  return Utf8(text);
}

// "Software\Classes\CLSID\{category}\Instance\<instance>".
std::string InstanceKey(const CLSID* category, LPCOLESTR instance, REFCLSID filter) {
  return "Software\\Classes\\CLSID\\" + GuidText(category ? *category : CLSID_LegacyAmFilterCategory) +
         "\\Instance\\" + (instance ? Utf8(instance) : GuidText(filter));
}

LONG SetString(HKEY key, const char* name, const std::string& value) {
  return RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                        static_cast<DWORD>(value.size() + 1));
}

}  // namespace

HRESULT SerializeFilterData(const REGFILTER2& filter, std::vector<BYTE>* data) {
  std::vector<PinRecord> pins;
  HRESULT hr = PinsOf(filter, &pins);
  if (FAILED(hr)) return hr;
  size_t recordBytes = 16;
  for (const PinRecord& p : pins) {
    if (p.typeCount && !p.types) return E_POINTER;
    recordBytes += 24 + 16 * static_cast<size_t>(p.typeCount);
  }
  FilterDataWriter w(recordBytes);
  w.Dword(2);
  w.Dword(filter.dwMerit);
  w.Dword(static_cast<DWORD>(pins.size()));
  w.Dword(0);
  for (size_t i = 0; i < pins.size(); ++i) {
    const PinRecord& p = pins[i];
    w.Tag(static_cast<int>(i), "pi3");
    w.Dword(p.flags);
    w.Dword(p.instances);
    w.Dword(p.typeCount);
    w.Dword(0);  // mediums
    w.Dword(0);  // pin category
    for (UINT j = 0; j < p.typeCount; ++j) {
      w.Tag(static_cast<int>(j), "ty3");
      w.Dword(0);
      w.Dword(w.Guid(p.types[j].clsMajorType));
      w.Dword(w.Guid(p.types[j].clsMinorType));
    }
  }
  *data = w.Finish();
  return S_OK;
}

HRESULT CreateFilterMapper(IUnknown* outer, REFIID riid, void** object) {
  return CreateUnaggregated<FilterMapper>(outer, riid, object);
}

STDMETHODIMP FilterMapper::CreateCategory(REFCLSID, DWORD, LPCWSTR) { return E_NOTIMPL; }

STDMETHODIMP FilterMapper::RegisterFilter(REFCLSID clsidFilter, LPCWSTR Name, IMoniker** ppMoniker,
                                          const CLSID* pclsidCategory, LPCOLESTR szInstance,
                                          const REGFILTER2* prf2) {
  if (!Name || !prf2) return E_POINTER;
  if (ppMoniker) return E_NOTIMPL;
  std::vector<BYTE> data;
  HRESULT hr = SerializeFilterData(*prf2, &data);
  if (FAILED(hr)) return hr;
  HKEY key = nullptr;
  LONG err = RegCreateKeyExA(HKEY_LOCAL_MACHINE, InstanceKey(pclsidCategory, szInstance, clsidFilter).c_str(), 0,
                             nullptr, 0, KEY_WRITE, nullptr, &key, nullptr);
  if (err != ERROR_SUCCESS) return HRESULT_FROM_WIN32(err);
  err = SetString(key, "CLSID", GuidText(clsidFilter));
  if (err == ERROR_SUCCESS) err = SetString(key, "FriendlyName", Utf8(Name));
  if (err == ERROR_SUCCESS)
    err = RegSetValueExA(key, "FilterData", 0, REG_BINARY, data.data(), static_cast<DWORD>(data.size()));
  RegCloseKey(key);
  return HRESULT_FROM_WIN32(err);
}

STDMETHODIMP FilterMapper::UnregisterFilter(const CLSID* pclsidCategory, LPCOLESTR szInstance, REFCLSID Filter) {
  LONG err = RegDeleteKeyA(HKEY_LOCAL_MACHINE, InstanceKey(pclsidCategory, szInstance, Filter).c_str());
  return HRESULT_FROM_WIN32(err);
}

STDMETHODIMP FilterMapper::EnumMatchingFilters(IEnumMoniker** ppEnum, DWORD, BOOL, DWORD, BOOL, DWORD, const GUID*,
                                               const REGPINMEDIUM*, const CLSID*, BOOL, BOOL, DWORD, const GUID*,
                                               const REGPINMEDIUM*, const CLSID*) {
  if (ppEnum) *ppEnum = nullptr;
  return E_NOTIMPL;
}

}  // namespace compat
