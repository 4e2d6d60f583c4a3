#include "settings/registry_key.h"

#ifndef _WIN32
#include "compat/registry_load.h"
#endif

namespace {

// What one query for a 32-bit value found.
enum class DwordRead { kNotOpen, kUnreadable, kDword, kOtherType };

// Classifies what a query into a 4-byte buffer gave: its code, type, and
// the bytes it filled.
DwordRead ClassifyDword(LONG rc, DWORD type, const BYTE* buffer, DWORD size, uint32_t* value) {
  if (rc != ERROR_SUCCESS) return DwordRead::kUnreadable;
  if (type != REG_DWORD) return DwordRead::kOtherType;
  // A REG_DWORD shorter than 4 bytes holds no whole value: it reads as absent (the default, S_OK).
  if (size != 4) return DwordRead::kUnreadable;
  *value = static_cast<uint32_t>(buffer[0]) | (static_cast<uint32_t>(buffer[1]) << 8) |
           (static_cast<uint32_t>(buffer[2]) << 16) | (static_cast<uint32_t>(buffer[3]) << 24);
  return DwordRead::kDword;
}

// Queries `name` into a 4-byte buffer; *present and *type (when not null)
// tell whether the value exists and its type (known even when the data is
// too long for the buffer).
DwordRead QueryDword(HKEY key, const char* name, uint32_t* value, bool* present = nullptr, DWORD* type = nullptr) {
  if (!key) return DwordRead::kNotOpen;
  DWORD stored = REG_NONE;
  BYTE buffer[4] = {0, 0, 0, 0};
  DWORD size = sizeof buffer;
  const LONG rc = RegQueryValueExA(key, name, nullptr, &stored, buffer, &size);
  if (present) *present = rc == ERROR_SUCCESS || rc == ERROR_MORE_DATA;
  if (type) *type = stored;
  return ClassifyDword(rc, stored, buffer, size, value);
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

uint32_t AsStored(const SettingLoad& load, uint32_t value) { return load.isBool ? (value != 0 ? 1u : 0u) : value; }

// What a load or read leaves in `load` for outcome `read` of a query that
// found `value`, stored (when `present`) with registry type `type`: the
// getter's outcome (a boolean as 0 or 1) and whether the type is another
// than REG_DWORD, even where the data was too long to read.
void Settle(SettingLoad* load, DwordRead read, uint32_t value, bool present, uint32_t type) {
  load->result = YieldOutcome<uint32_t>(read, AsStored(*load, value), AsStored(*load, load->defaultValue), &load->value);
  load->value = AsStored(*load, load->value);
  load->otherType = present && type != REG_DWORD;
  load->storedType = present ? type : REG_NONE;
}

// Every load takes its default, with `result`.
void SettleAll(SettingLoad* loads, uint32_t count, SettingsResult result) {
  for (uint32_t i = 0; i < count; ++i) {
    loads[i].value = AsStored(loads[i], loads[i].defaultValue);
    loads[i].result = result;
  }
}

#ifndef _WIN32
// The outcome of what compat found, as a query into a 4-byte buffer gives it.
DwordRead ClassifyFound(const compat::FoundValue& found, uint32_t* value) {
  const bool fits = found.data.size() <= 4;  // longer data does not fit the getters' buffer
  return ClassifyDword(fits ? found.rc : ERROR_MORE_DATA, found.type, found.data.data(),
                       static_cast<DWORD>(found.data.size()), value);
}
#endif

}  // namespace

// The registry view of the settings, one set for the 32-bit and the 64-bit
// filter. On 64-bit Windows a 32-bit process sees the 32-bit view of
// HKEY_LOCAL_MACHINE\software (software\Wow6432Node) unless it asks for the
// 64-bit one, where the 64-bit filter keeps the settings: the 32-bit build
// asks for it there. On 32-bit Windows (no IsWow64Process before XP SP2, or
// a false answer) and in 64-bit and native builds nothing is added.
REGSAM CRegistryKey::SettingsView() {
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

HKEY CRegistryKey::Open(HKEY base, const CSimpleString& path, Opening opening) {
  if (!base || path.IsNull()) return nullptr;
  HKEY opened = nullptr;
  // Every key is opened in the settings' view (sub-keys too).
  const REGSAM view = SettingsView();
  const LONG rc = opening == Opening::kExisting
                      ? RegOpenKeyExA(base, path.c_str(), 0, KEY_READ | view, &opened)
                      : RegCreateKeyExA(base, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                        KEY_READ | KEY_WRITE | view, nullptr, &opened, nullptr);
  return rc == ERROR_SUCCESS ? opened : nullptr;
}

CRegistryKey::CRegistryKey(CSimpleString company, CSimpleString product, CSimpleString version, Opening opening)
    : key(Open(HKEY_LOCAL_MACHINE, RootPath(company, product, version), opening)) {}

CRegistryKey::CRegistryKey(const CRegistryKey& parent, CSimpleString path)
    : key(Open(parent.key, path, Opening::kCreate)) {}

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
  const DwordRead read = QueryDword(key, name.c_str(), &value);
  return YieldOutcome<uint16_t>(read, static_cast<uint16_t>(value & 0xFFFFu), def, out);
}

SettingsResult CRegistryKey::GetBool(CSimpleString name, bool* out, bool def) {
  if (!out) return E_SETTINGS_READ;
  uint32_t value = 0;
  const DwordRead read = QueryDword(key, name.c_str(), &value);
  return YieldOutcome<bool>(read, value != 0, def, out);
}

SettingsResult CRegistryKey::GetDword(CSimpleString name, uint32_t* out, uint32_t def) {
  if (!out) return E_SETTINGS_READ;
  uint32_t value = 0;
  const DwordRead read = QueryDword(key, name.c_str(), &value);
  return YieldOutcome<uint32_t>(read, value, def, out);
}

// ---- Sub-keys: a transient store on the path, opened and closed per call ----

namespace {

// The At forms: one call on a transient store of the sub-key. While this
// store is not open, a getter yields its default and a setter fails, without
// opening anything.
template <typename T>
SettingsResult GetInSubKey(const CRegistryKey& store, CSimpleString path, CSimpleString name, T* out, T def,
                           SettingsResult (CRegistryKey::*get)(CSimpleString, T*, T)) {
  if (!store.IsOpen()) {
    if (out) *out = def;
    return E_SETTINGS_READ;
  }
  CRegistryKey sub(store, path);
  return (sub.*get)(name, out, def);
}

template <typename T>
SettingsResult SetInSubKey(const CRegistryKey& store, CSimpleString path, CSimpleString name, T value,
                           SettingsResult (CRegistryKey::*set)(CSimpleString, T)) {
  if (!store.IsOpen()) return E_SETTINGS_WRITE;
  CRegistryKey sub(store, path);
  return (sub.*set)(name, value);
}

}  // namespace

SettingsResult CRegistryKey::SetBoolAt(CSimpleString path, CSimpleString name, bool value) {
  return SetInSubKey(*this, path, name, value, &CRegistryKey::SetBool);
}

SettingsResult CRegistryKey::SetDwordAt(CSimpleString path, CSimpleString name, uint32_t value) {
  return SetInSubKey(*this, path, name, value, &CRegistryKey::SetDword);
}

SettingsResult CRegistryKey::GetWordAt(CSimpleString path, CSimpleString name, uint16_t* out,
                                       uint16_t def) {
  return GetInSubKey(*this, path, name, out, def, &CRegistryKey::GetWord);
}

SettingsResult CRegistryKey::GetBoolAt(CSimpleString path, CSimpleString name, bool* out,
                                       bool def) {
  return GetInSubKey(*this, path, name, out, def, &CRegistryKey::GetBool);
}

SettingsResult CRegistryKey::GetDwordAt(CSimpleString path, CSimpleString name, uint32_t* out,
                                        uint32_t def) {
  return GetInSubKey(*this, path, name, out, def, &CRegistryKey::GetDword);
}

// ---- Loads: read with the default and write back, natively in one step ------

#ifdef _WIN32
void CRegistryKey::LoadAllAt(CSimpleString path, SettingLoad* loads, uint32_t count) {
  if (!key) return SettleAll(loads, count, E_SETTINGS_READ);
  CRegistryKey sub(*this, path);
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t value = 0;
    bool present = false;
    DWORD type = REG_NONE;
    const DwordRead read = QueryDword(sub.key, loads[i].name, &value, &present, &type);
    Settle(&loads[i], read, value, present, type);
    sub.SetDword(loads[i].name, loads[i].value);
  }
}

void CRegistryKey::ReadAllAt(CSimpleString path, SettingLoad* loads, uint32_t count) {
  HKEY sub = nullptr;
  const LONG rc = key && !path.IsNull() ? RegOpenKeyExA(key, path.c_str(), 0, KEY_QUERY_VALUE | SettingsView(), &sub)
                                        : static_cast<LONG>(ERROR_INVALID_HANDLE);
  if (rc != ERROR_SUCCESS) return SettleAll(loads, count, rc == ERROR_FILE_NOT_FOUND ? SETTINGS_OK : E_SETTINGS_READ);
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t value = 0;
    bool present = false;
    DWORD type = REG_NONE;
    const DwordRead read = QueryDword(sub, loads[i].name, &value, &present, &type);
    Settle(&loads[i], read, value, present, type);
  }
  RegCloseKey(sub);
}

// The registry has no update of several values at once: one after another.
SettingsResult CRegistryKey::SetAllAt(CSimpleString path, const SettingLoad* values, uint32_t count) {
  if (!key) return E_SETTINGS_WRITE;
  return CSettingsStore::SetAllAt(path, values, count);
}
#else
void CRegistryKey::LoadAllAt(CSimpleString path, SettingLoad* loads, uint32_t count) {
  const char* names[kMaxLoads];
  bool written = false;
  if (count > kMaxLoads) count = kMaxLoads;
  for (uint32_t i = 0; i < count; ++i) names[i] = loads[i].name;
  // What each getter leaves in the copy, and the copy as its setter stores it.
  const auto decide = [&](size_t i, const compat::FoundValue& found, DWORD* store) {
    uint32_t value = 0;
    const DwordRead read = ClassifyFound(found, &value);
    Settle(&loads[i], read, value, found.rc == ERROR_SUCCESS, found.type);
    *store = loads[i].value;
    return true;
  };
  const LONG rc = key && !path.IsNull()
                      ? compat::LoadRegistryDwords(key, path.c_str(), count, names, decide, &written)
                      : static_cast<LONG>(ERROR_INVALID_HANDLE);
  if (rc != ERROR_SUCCESS) SettleAll(loads, count, E_SETTINGS_READ);
}

void CRegistryKey::ReadAllAt(CSimpleString path, SettingLoad* loads, uint32_t count) {
  const char* names[kMaxLoads];
  if (count > kMaxLoads) count = kMaxLoads;
  for (uint32_t i = 0; i < count; ++i) names[i] = loads[i].name;
  const auto found = [&](size_t i, const compat::FoundValue& value) {
    uint32_t dword = 0;
    const DwordRead read = ClassifyFound(value, &dword);
    Settle(&loads[i], read, dword, value.rc == ERROR_SUCCESS, value.type);
  };
  const LONG rc = key && !path.IsNull() ? compat::ReadRegistryDwords(key, path.c_str(), count, names, found)
                                        : static_cast<LONG>(ERROR_INVALID_HANDLE);
  if (rc != ERROR_SUCCESS) SettleAll(loads, count, rc == ERROR_FILE_NOT_FOUND ? SETTINGS_OK : E_SETTINGS_READ);
}

SettingsResult CRegistryKey::SetAllAt(CSimpleString path, const SettingLoad* values, uint32_t count) {
  if (!key || path.IsNull() || count > kMaxLoads) return E_SETTINGS_WRITE;
  const char* names[kMaxLoads];
  for (uint32_t i = 0; i < count; ++i) names[i] = values[i].name;
  // Every value in one update; `needed` tells whether the hive lacked any,
  // so that an update that could not be written counts as a failure.
  bool needed = false;
  const auto decide = [&](size_t i, const compat::FoundValue& found, DWORD* store) {
    *store = AsStored(values[i], values[i].value);
    const std::vector<uint8_t> bytes = {static_cast<uint8_t>(*store), static_cast<uint8_t>(*store >> 8),
                                        static_cast<uint8_t>(*store >> 16), static_cast<uint8_t>(*store >> 24)};
    needed = needed || found.rc != ERROR_SUCCESS || found.type != REG_DWORD || found.data != bytes;
    return true;
  };
  bool written = false;
  const LONG rc = compat::LoadRegistryDwords(key, path.c_str(), count, names, decide, &written);
  return rc == ERROR_SUCCESS && (written || !needed) ? SETTINGS_OK : E_SETTINGS_WRITE;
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
