#include "settings/registry_key.h"

#ifndef _WIN32
#include "compat/registry_load.h"
#endif

namespace {

// What one query for a 32-bit value found.
enum class DwordRead { kNotOpen, kUnreadable, kDword, kOtherType };

// Classifies what a query into a 4-byte buffer gave: its code, type, and
// the bytes it filled. A REG_DWORD must fill all 4 bytes; a shorter one
// counts as unreadable rather than leaving bytes undefined.
DwordRead ClassifyDword(LONG rc, DWORD type, const BYTE* buffer, DWORD size, uint32_t* value) {
  if (rc != ERROR_SUCCESS) return DwordRead::kUnreadable;
  if (type != REG_DWORD) return DwordRead::kOtherType;
  if (size != 4) return DwordRead::kUnreadable;
  *value = static_cast<uint32_t>(buffer[0]) | (static_cast<uint32_t>(buffer[1]) << 8) |
           (static_cast<uint32_t>(buffer[2]) << 16) | (static_cast<uint32_t>(buffer[3]) << 24);
  return DwordRead::kDword;
}

// Queries `name` into a 4-byte buffer.
DwordRead QueryDword(HKEY key, const CSimpleString& name, uint32_t* value) {
  if (!key) return DwordRead::kNotOpen;
  DWORD type = REG_NONE;
  BYTE buffer[4] = {0, 0, 0, 0};
  DWORD size = sizeof buffer;
  const LONG rc = RegQueryValueExA(key, name.c_str(), nullptr, &type, buffer, &size);
  return ClassifyDword(rc, type, buffer, size, value);
}

// Stores what a getter yields for outcome `read`: the default when the key is
// not open or the value unreadable, the value for a REG_DWORD, nothing for
// another type. Returns the getter's result code.
template <typename T>
SettingsResult YieldOutcome(DwordRead read, T value, T def, T* out) {
  switch (read) {
    case DwordRead::kNotOpen:
      *out = def;
      return E_SETTINGS_READ;
    case DwordRead::kUnreadable:
      *out = def;
      return SETTINGS_OK;
    case DwordRead::kDword:
      *out = value;
      return SETTINGS_OK;
    case DwordRead::kOtherType:
      break;
  }
  return E_SETTINGS_READ;
}

// "software\" + company + "\" + product + "\" + version, or a null handle
// when any piece could not be allocated (a null piece is simply left out).
CSimpleString RootPath(const CSimpleString& company, const CSimpleString& product,
                       const CSimpleString& version) {
  const CSimpleString separator("\\");
  const CSimpleString path =
      CSimpleString("software\\") + company + separator + product + separator + version;
  const uint32_t expected =
      9 + company.Length() + 1 + product.Length() + 1 + version.Length();
  return (separator.IsNull() || path.Length() != expected) ? CSimpleString() : path;
}

// The registry view of the settings, one set for the 32-bit and the 64-bit
// filter. On 64-bit Windows a 32-bit process sees the 32-bit view of
// HKEY_LOCAL_MACHINE\software (software\Wow6432Node) unless it asks for the
// 64-bit one, where the 64-bit filter keeps the settings: the 32-bit build
// asks for it there. On 32-bit Windows (no IsWow64Process before XP SP2, or
// a false answer) and in 64-bit and native builds nothing is added.
REGSAM SettingsView() {
#if defined(_WIN32) && !defined(_WIN64)
  static const REGSAM view = [] {
    using IsWow64ProcessFunction = BOOL(WINAPI*)(HANDLE, PBOOL);
    const HMODULE kernel = GetModuleHandleA("kernel32.dll");
    // Through void (*)() so that the compiler accepts the change of type.
    const IsWow64ProcessFunction isWow64Process = kernel ? reinterpret_cast<IsWow64ProcessFunction>(
        reinterpret_cast<void (*)()>(GetProcAddress(kernel, "IsWow64Process"))) : nullptr;
    BOOL wow64 = FALSE;
    return isWow64Process && isWow64Process(GetCurrentProcess(), &wow64) && wow64 ? REGSAM(KEY_WOW64_64KEY)
                                                                                  : REGSAM(0);
  }();
  return view;
#else
  return 0;
#endif
}

}  // namespace

HKEY CRegistryKey::Open(HKEY base, const CSimpleString& path) {
  if (!base || path.IsNull()) return nullptr;
  HKEY opened = nullptr;
  // Sub-keys are opened in the same view as the product key.
  const LONG rc = RegCreateKeyExA(base, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                  KEY_READ | KEY_WRITE | SettingsView(), nullptr, &opened, nullptr);
  return rc == ERROR_SUCCESS ? opened : nullptr;
}

CRegistryKey::CRegistryKey(CSimpleString company, CSimpleString product, CSimpleString version)
    : key(Open(HKEY_LOCAL_MACHINE, RootPath(company, product, version))) {}

CRegistryKey::CRegistryKey(const CRegistryKey& parent, CSimpleString path)
    : key(Open(parent.key, path)) {}

CRegistryKey::~CRegistryKey() {
  if (key) RegCloseKey(key);
}

// ---- Own key ----------------------------------------------------------------

SettingsResult CRegistryKey::SetBool(CSimpleString name, bool value) {
  return SetDword(name, value ? 1u : 0u);
}

SettingsResult CRegistryKey::SetDword(CSimpleString name, uint32_t value) {
  if (!key) return E_SETTINGS_WRITE;
  const BYTE data[4] = {static_cast<BYTE>(value), static_cast<BYTE>(value >> 8),
                        static_cast<BYTE>(value >> 16), static_cast<BYTE>(value >> 24)};
  const LONG rc = RegSetValueExA(key, name.c_str(), 0, REG_DWORD, data, sizeof data);
  return rc == ERROR_SUCCESS ? SETTINGS_OK : E_SETTINGS_WRITE;
}

SettingsResult CRegistryKey::GetWord(CSimpleString name, uint16_t* out, uint16_t def) {
  if (!out) return E_SETTINGS_READ;
  uint32_t value = 0;
  const DwordRead read = QueryDword(key, name, &value);
  return YieldOutcome<uint16_t>(read, static_cast<uint16_t>(value & 0xFFFFu), def, out);
}

SettingsResult CRegistryKey::GetBool(CSimpleString name, bool* out, bool def) {
  if (!out) return E_SETTINGS_READ;
  uint32_t value = 0;
  const DwordRead read = QueryDword(key, name, &value);
  return YieldOutcome<bool>(read, value != 0, def, out);
}

SettingsResult CRegistryKey::GetDword(CSimpleString name, uint32_t* out, uint32_t def) {
  if (!out) return E_SETTINGS_READ;
  uint32_t value = 0;
  const DwordRead read = QueryDword(key, name, &value);
  return YieldOutcome<uint32_t>(read, value, def, out);
}

// ---- Sub-keys: a transient store on the path, opened and closed per call ----

SettingsResult CRegistryKey::SetBoolAt(CSimpleString path, CSimpleString name, bool value) {
  if (!key) return E_SETTINGS_WRITE;
  CRegistryKey sub(*this, path);
  return sub.SetBool(name, value);
}

SettingsResult CRegistryKey::SetDwordAt(CSimpleString path, CSimpleString name, uint32_t value) {
  if (!key) return E_SETTINGS_WRITE;
  CRegistryKey sub(*this, path);
  return sub.SetDword(name, value);
}

SettingsResult CRegistryKey::GetWordAt(CSimpleString path, CSimpleString name, uint16_t* out,
                                       uint16_t def) {
  if (!key) {
    if (out) *out = def;
    return E_SETTINGS_READ;
  }
  CRegistryKey sub(*this, path);
  return sub.GetWord(name, out, def);
}

SettingsResult CRegistryKey::GetBoolAt(CSimpleString path, CSimpleString name, bool* out,
                                       bool def) {
  if (!key) {
    if (out) *out = def;
    return E_SETTINGS_READ;
  }
  CRegistryKey sub(*this, path);
  return sub.GetBool(name, out, def);
}

SettingsResult CRegistryKey::GetDwordAt(CSimpleString path, CSimpleString name, uint32_t* out,
                                        uint32_t def) {
  if (!key) {
    if (out) *out = def;
    return E_SETTINGS_READ;
  }
  CRegistryKey sub(*this, path);
  return sub.GetDword(name, out, def);
}

// ---- Loads: read with the default and write back, natively in one step ------

#ifndef _WIN32
void CRegistryKey::LoadAllAt(CSimpleString path, SettingLoad* loads, uint32_t count) {
  const char* names[kMaxLoads];
  bool written = false;
  if (count > kMaxLoads) count = kMaxLoads;
  for (uint32_t i = 0; i < count; ++i) names[i] = loads[i].name;
  // What each getter leaves in the copy, and the copy as its setter stores it.
  const auto decide = [&](size_t i, const compat::FoundValue& found, DWORD* store) {
    SettingLoad& load = loads[i];
    // Longer data does not fit the getters' 4-byte buffer: unreadable.
    const bool fits = found.data.size() <= 4;
    uint32_t value = 0;
    const DwordRead read = ClassifyDword(fits ? found.rc : ERROR_MORE_DATA, found.type, found.data.data(),
                                         static_cast<DWORD>(found.data.size()), &value);
    if (load.isBool) value = value != 0 ? 1u : 0u;
    load.result = YieldOutcome<uint32_t>(read, value, load.isBool ? (load.defaultValue != 0 ? 1u : 0u) : load.defaultValue,
                                         &load.value);
    if (load.isBool) load.value = load.value != 0 ? 1u : 0u;
    *store = load.value;
    return true;
  };
  const LONG rc = key && !path.IsNull()
                      ? compat::LoadRegistryDwords(key, path.c_str(), count, names, decide, &written)
                      : static_cast<LONG>(ERROR_INVALID_HANDLE);
  if (rc == ERROR_SUCCESS) return;
  for (uint32_t i = 0; i < count; ++i) {
    loads[i].value = loads[i].isBool ? (loads[i].defaultValue != 0 ? 1u : 0u) : loads[i].defaultValue;
    loads[i].result = E_SETTINGS_READ;
  }
}

SettingsResult CRegistryKey::LoadDwordAt(CSimpleString path, CSimpleString name, uint32_t* copy, uint32_t def) {
  if (!copy) return E_SETTINGS_READ;
  SettingLoad load = {name.c_str(), false, def, *copy, SETTINGS_OK};
  LoadAllAt(path, &load, 1);
  *copy = load.value;
  return load.result;
}

SettingsResult CRegistryKey::LoadBoolAt(CSimpleString path, CSimpleString name, bool* copy, bool def) {
  if (!copy) return E_SETTINGS_READ;
  SettingLoad load = {name.c_str(), true, def ? 1u : 0u, *copy ? 1u : 0u, SETTINGS_OK};
  LoadAllAt(path, &load, 1);
  *copy = load.value != 0;
  return load.result;
}
#endif
