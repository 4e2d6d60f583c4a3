#include "settings/settings_store.h"

SettingsResult CSettingsStore::LoadDwordAt(CSimpleString path, CSimpleString name, uint32_t* copy, uint32_t def) {
  const SettingsResult read = GetDwordAt(path, name, copy, def);
  SetDwordAt(path, name, *copy);
  return read;
}

SettingsResult CSettingsStore::LoadBoolAt(CSimpleString path, CSimpleString name, bool* copy, bool def) {
  const SettingsResult read = GetBoolAt(path, name, copy, def);
  SetBoolAt(path, name, *copy);
  return read;
}

namespace {

// Makes `op` of each load, a boolean through a bool copy (0 or 1).
template <typename BoolOp, typename DwordOp>
void ForEachLoad(SettingLoad* loads, uint32_t count, BoolOp boolOp, DwordOp dwordOp) {
  for (uint32_t i = 0; i < count; ++i) {
    SettingLoad& load = loads[i];
    if (load.isBool) {
      bool on = load.value != 0;
      load.result = boolOp(load, &on);
      load.value = on ? 1u : 0u;
    } else {
      load.result = dwordOp(load);
    }
  }
}

}  // namespace

void CSettingsStore::LoadAllAt(CSimpleString path, SettingLoad* loads, uint32_t count) {
  ForEachLoad(
      loads, count, [&](SettingLoad& l, bool* on) { return LoadBoolAt(path, l.name, on, l.defaultValue != 0); },
      [&](SettingLoad& l) { return LoadDwordAt(path, l.name, &l.value, l.defaultValue); });
}

void CSettingsStore::ReadAllAt(CSimpleString path, SettingLoad* loads, uint32_t count) {
  ForEachLoad(
      loads, count, [&](SettingLoad& l, bool* on) { return GetBoolAt(path, l.name, on, l.defaultValue != 0); },
      [&](SettingLoad& l) { return GetDwordAt(path, l.name, &l.value, l.defaultValue); });
}

SettingsResult CSettingsStore::SetAllAt(CSimpleString path, const SettingLoad* values, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) {
    const SettingLoad& v = values[i];
    const SettingsResult r = v.isBool ? SetBoolAt(path, v.name, v.value != 0) : SetDwordAt(path, v.name, v.value);
    if (r != SETTINGS_OK) return r;
  }
  return SETTINGS_OK;
}
