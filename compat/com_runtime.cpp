// The COM runtime: apartments, the class table behind CoGetClassObject and
// CoCreateInstance, task memory and GUID strings.
//
// The class table holds, in the order they are asked: class objects a host
// registered (BrellanRegisterClassFactory), the built-in classes
// (compat/builtin_classes.h, each behind a class object made here) and the
// DllGetClassObject functions of registered modules.

#include <windows.h>

#include <brellan_com.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "compat/builtin_classes.h"

namespace {

// ---- Apartments -------------------------------------------------------------

struct Apartment {
  int initCount = 0;
  bool multithreaded = false;
};

thread_local Apartment tApartment;
std::mutex gApartmentLock;
int gMultithreadedThreads = 0;  // threads in the multi-threaded apartment

bool MayCreateObjects() {
  if (tApartment.initCount > 0) return true;
  std::lock_guard<std::mutex> guard(gApartmentLock);
  return gMultithreadedThreads > 0;
}

// ---- Class objects of the built-in classes ------------------------------------

// A class object over a built-in creation function. Static: it lives as
// long as the process, so AddRef and Release only count for show.
class BuiltinFactory final : public IClassFactory {
 public:
  explicit BuiltinFactory(compat::BuiltinCreator creator) : create(creator) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    if (!object) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IClassFactory) {
      *object = static_cast<IClassFactory*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return InterlockedIncrement(&refs); }
  ULONG STDMETHODCALLTYPE Release() override { return InterlockedDecrement(&refs); }

  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (outer && riid != IID_IUnknown) return CLASS_E_NOAGGREGATION;
    return create(outer, riid, object);
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }

 private:
  compat::BuiltinCreator create;
  LONG refs = 1;
};

// ---- The class table -------------------------------------------------------------

struct RegisteredFactory {
  CLSID clsid;
  IClassFactory* factory;  // one reference held
};

struct ClassTable {
  std::mutex lock;
  std::vector<RegisteredFactory> factories;
  std::vector<LPFNGETCLASSOBJECT> modules;
};

ClassTable& Table() {
  static ClassTable* table = new ClassTable;  // never destroyed: objects may be released during exit
  return *table;
}

// The host-registered class object for clsid, with a reference for the
// caller; null when there is none.
IClassFactory* FindRegisteredFactory(REFCLSID clsid) {
  ClassTable& table = Table();
  std::lock_guard<std::mutex> guard(table.lock);
  for (const RegisteredFactory& entry : table.factories) {
    if (entry.clsid == clsid) {
      entry.factory->AddRef();
      return entry.factory;
    }
  }
  return nullptr;
}

struct BuiltinEntry {
  CLSID clsid;
  BuiltinFactory* factory;
};

// One class object per built-in class, made on first use and kept for the
// life of the process.
const std::vector<BuiltinEntry>& BuiltinFactories() {
  static const std::vector<BuiltinEntry>* all = [] {
    auto* entries = new std::vector<BuiltinEntry>;
    size_t count = 0;
    const compat::BuiltinClass* rows = compat::BuiltinClasses(&count);
    for (size_t i = 0; i < count; ++i) {
      if (rows[i].clsid) entries->push_back({*rows[i].clsid, new BuiltinFactory(rows[i].create)});
    }
    return entries;
  }();
  return *all;
}

// The built-in class object for clsid (static: no reference is needed);
// null when the class is not built in.
IClassFactory* FindBuiltinFactory(REFCLSID clsid) {
  for (const BuiltinEntry& entry : BuiltinFactories()) {
    if (entry.clsid == clsid) return entry.factory;
  }
  return nullptr;
}

std::vector<LPFNGETCLASSOBJECT> RegisteredModules() {
  ClassTable& table = Table();
  std::lock_guard<std::mutex> guard(table.lock);
  return table.modules;
}

// ---- GUID strings -----------------------------------------------------------------

constexpr int kGuidChars = 38;  // without the null

void FormatGuid(REFGUID guid, WCHAR* out) {
  static const char kHex[] = "0123456789ABCDEF";
  BYTE bytes[16];
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<BYTE>(guid.Data1 >> (24 - 8 * i));
  for (int i = 0; i < 2; ++i) bytes[4 + i] = static_cast<BYTE>(guid.Data2 >> (8 - 8 * i));
  for (int i = 0; i < 2; ++i) bytes[6 + i] = static_cast<BYTE>(guid.Data3 >> (8 - 8 * i));
  std::memcpy(bytes + 8, guid.Data4, 8);
  int pos = 0;
  out[pos++] = L'{';
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out[pos++] = L'-';
    out[pos++] = kHex[bytes[i] >> 4];
    out[pos++] = kHex[bytes[i] & 15];
  }
  out[pos++] = L'}';
  out[pos] = L'\0';
}

int HexDigit(WCHAR c) {
  if (c >= L'0' && c <= L'9') return c - L'0';
  if (c >= L'a' && c <= L'f') return c - L'a' + 10;
  if (c >= L'A' && c <= L'F') return c - L'A' + 10;
  return -1;
}

// Reads the braced form; false for anything else.
bool ParseGuid(LPCOLESTR text, GUID* guid) {
  if (!text) return false;
  for (int i = 0; i <= kGuidChars; ++i) {
    if (!text[i]) {
      if (i != kGuidChars) return false;
      break;
    }
  }
  if (text[kGuidChars] || text[0] != L'{' || text[kGuidChars - 1] != L'}') return false;
  BYTE bytes[16];
  int pos = 1;
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) {
      if (text[pos++] != L'-') return false;
    }
    int high = HexDigit(text[pos++]);
    int low = HexDigit(text[pos++]);
    if (high < 0 || low < 0) return false;
    bytes[i] = static_cast<BYTE>(high << 4 | low);
  }
  guid->Data1 = DWORD(bytes[0]) << 24 | DWORD(bytes[1]) << 16 | DWORD(bytes[2]) << 8 | bytes[3];
  guid->Data2 = static_cast<WORD>(bytes[4] << 8 | bytes[5]);
  guid->Data3 = static_cast<WORD>(bytes[6] << 8 | bytes[7]);
  std::memcpy(guid->Data4, bytes + 8, 8);
  return true;
}

}  // namespace

// ---- Apartments -----------------------------------------------------------------

HRESULT WINAPI CoInitializeEx(LPVOID, DWORD dwCoInit) {
  bool multithreaded = (dwCoInit & COINIT_APARTMENTTHREADED) == 0;
  Apartment& apartment = tApartment;
  if (apartment.initCount > 0) {
    if (apartment.multithreaded != multithreaded) return RPC_E_CHANGED_MODE;
    ++apartment.initCount;
    return S_FALSE;
  }
  apartment.initCount = 1;
  apartment.multithreaded = multithreaded;
  if (multithreaded) {
    std::lock_guard<std::mutex> guard(gApartmentLock);
    ++gMultithreadedThreads;
  }
  return S_OK;
}

HRESULT WINAPI CoInitialize(LPVOID pvReserved) { return CoInitializeEx(pvReserved, COINIT_APARTMENTTHREADED); }

void WINAPI CoUninitialize(void) {
  Apartment& apartment = tApartment;
  if (apartment.initCount == 0) return;
  if (--apartment.initCount == 0 && apartment.multithreaded) {
    std::lock_guard<std::mutex> guard(gApartmentLock);
    --gMultithreadedThreads;
  }
}

// ---- Class objects -------------------------------------------------------------

HRESULT WINAPI CoGetClassObject(REFCLSID rclsid, DWORD dwClsContext, LPVOID, REFIID riid, LPVOID* ppv) {
  if (!ppv) return E_INVALIDARG;
  *ppv = nullptr;
  if (!MayCreateObjects()) return CO_E_NOTINITIALIZED;
  if (!(dwClsContext & CLSCTX_INPROC_SERVER)) return REGDB_E_CLASSNOTREG;

  if (IClassFactory* factory = FindRegisteredFactory(rclsid)) {
    HRESULT hr = factory->QueryInterface(riid, ppv);
    factory->Release();
    return hr;
  }
  if (IClassFactory* factory = FindBuiltinFactory(rclsid)) return factory->QueryInterface(riid, ppv);
  for (LPFNGETCLASSOBJECT getClassObject : RegisteredModules()) {
    HRESULT hr = getClassObject(rclsid, riid, ppv);
    if (hr != CLASS_E_CLASSNOTAVAILABLE) return hr;
    *ppv = nullptr;
  }
  return REGDB_E_CLASSNOTREG;
}

HRESULT WINAPI CoCreateInstance(REFCLSID rclsid, LPUNKNOWN pUnkOuter, DWORD dwClsContext, REFIID riid,
                                LPVOID* ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  IClassFactory* factory = nullptr;
  HRESULT hr = CoGetClassObject(rclsid, dwClsContext, nullptr, IID_IClassFactory, reinterpret_cast<void**>(&factory));
  if (FAILED(hr)) return hr;
  hr = factory->CreateInstance(pUnkOuter, riid, ppv);
  factory->Release();
  if (FAILED(hr)) *ppv = nullptr;
  return hr;
}

HRESULT BrellanRegisterClassFactory(REFCLSID rclsid, IClassFactory* factory) {
  IClassFactory* replaced = nullptr;
  {
    ClassTable& table = Table();
    std::lock_guard<std::mutex> guard(table.lock);
    auto entry = std::find_if(table.factories.begin(), table.factories.end(),
                              [&](const RegisteredFactory& e) { return e.clsid == rclsid; });
    if (entry != table.factories.end()) {
      replaced = entry->factory;
      if (factory) {
        entry->factory = factory;
      } else {
        table.factories.erase(entry);
      }
    } else if (factory) {
      try {
        table.factories.push_back({rclsid, factory});
      } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
      }
    }
    if (factory) factory->AddRef();
  }
  // Released outside the lock: the last release may call back into COM.
  if (replaced) replaced->Release();
  return S_OK;
}

HRESULT BrellanRegisterClassModule(LPFNGETCLASSOBJECT getClassObject) {
  if (!getClassObject) return E_POINTER;
  ClassTable& table = Table();
  std::lock_guard<std::mutex> guard(table.lock);
  if (std::find(table.modules.begin(), table.modules.end(), getClassObject) != table.modules.end()) return S_OK;
  try {
    table.modules.push_back(getClassObject);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

HRESULT BrellanUnregisterClassModule(LPFNGETCLASSOBJECT getClassObject) {
  ClassTable& table = Table();
  std::lock_guard<std::mutex> guard(table.lock);
  auto found = std::find(table.modules.begin(), table.modules.end(), getClassObject);
  if (found == table.modules.end()) return S_FALSE;
  table.modules.erase(found);
  return S_OK;
}

// ---- Task memory ------------------------------------------------------------------

// Task memory is the C heap: glibc's blocks are 16-byte aligned.
LPVOID WINAPI CoTaskMemAlloc(SIZE_T cb) { return std::malloc(cb ? cb : 1); }

void WINAPI CoTaskMemFree(LPVOID pv) { std::free(pv); }

LPVOID WINAPI CoTaskMemRealloc(LPVOID pv, SIZE_T cb) {
  if (pv && cb == 0) {
    std::free(pv);
    return nullptr;
  }
  return std::realloc(pv, cb);  // on failure the old block stays valid, as documented
}

// ---- GUID strings ------------------------------------------------------------------

int WINAPI StringFromGUID2(REFGUID rguid, LPOLESTR lpsz, int cchMax) {
  if (!lpsz || cchMax < kGuidChars + 1) return 0;
  FormatGuid(rguid, lpsz);
  return kGuidChars + 1;
}

HRESULT WINAPI StringFromCLSID(REFCLSID rclsid, LPOLESTR* lplpsz) {
  if (!lplpsz) return E_INVALIDARG;
  *lplpsz = static_cast<LPOLESTR>(CoTaskMemAlloc((kGuidChars + 1) * sizeof(OLECHAR)));
  if (!*lplpsz) return E_OUTOFMEMORY;
  FormatGuid(rclsid, *lplpsz);
  return S_OK;
}

HRESULT WINAPI CLSIDFromString(LPCOLESTR lpsz, LPCLSID pclsid) {
  if (!pclsid) return E_INVALIDARG;
  if (ParseGuid(lpsz, pclsid)) return S_OK;
  *pclsid = GUID_NULL;
  return CO_E_CLASSSTRING;
}
