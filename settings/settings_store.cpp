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
