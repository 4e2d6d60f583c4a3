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

void CSettingsStore::LoadAllAt(CSimpleString path, SettingLoad* loads, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) {
    SettingLoad& load = loads[i];
    if (load.isBool) {
      bool on = load.value != 0;
      load.result = LoadBoolAt(path, load.name, &on, load.defaultValue != 0);
      load.value = on ? 1u : 0u;
    } else {
      load.result = LoadDwordAt(path, load.name, &load.value, load.defaultValue);
    }
  }
}
