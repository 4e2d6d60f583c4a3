#include "tools/settings_overlay.h"

#include <cctype>
#include <cstddef>
#include <vector>

namespace {

bool SameName(const char* a, const char* b) {
  if (!a || !b) return false;
  for (; *a && *b; ++a, ++b)
    if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b))) return false;
  return *a == *b;
}

}  // namespace

CSettingsOverlay::CSettingsOverlay(CSettingsStore* base) : base(base), overridden{}, values{} {}

int CSettingsOverlay::IndexOf(const char* name) {
  for (int i = 0; i < kCount; ++i)
    if (SameName(name, kDecoderSettings[i].name)) return i;
  return -1;
}

bool CSettingsOverlay::Override(const char* name, uint32_t value) {
  const int i = IndexOf(name);
  if (i < 0) return false;
  overridden[i] = true;
  values[i] = value;
  return true;
}

bool CSettingsOverlay::IsOverridden(const char* name) const {
  const int i = IndexOf(name);
  return i >= 0 && overridden[i];
}

const uint32_t* CSettingsOverlay::Find(const CSimpleString& path, const CSimpleString& name) const {
  if (!SameName(path.c_str(), kDecoderSettingsPath)) return nullptr;
  const int i = IndexOf(name.c_str());
  return i >= 0 && overridden[i] ? &values[i] : nullptr;
}

SettingsResult CSettingsOverlay::SetBool(CSimpleString name, bool value) { return base->SetBool(name, value); }
SettingsResult CSettingsOverlay::SetDword(CSimpleString name, uint32_t value) { return base->SetDword(name, value); }
SettingsResult CSettingsOverlay::GetWord(CSimpleString name, uint16_t* out, uint16_t def) {
  return base->GetWord(name, out, def);
}
SettingsResult CSettingsOverlay::GetBool(CSimpleString name, bool* out, bool def) {
  return base->GetBool(name, out, def);
}
SettingsResult CSettingsOverlay::GetDword(CSimpleString name, uint32_t* out, uint32_t def) {
  return base->GetDword(name, out, def);
}

SettingsResult CSettingsOverlay::SetBoolAt(CSimpleString path, CSimpleString name, bool value) {
  return Find(path, name) ? SETTINGS_OK : base->SetBoolAt(path, name, value);
}

SettingsResult CSettingsOverlay::SetDwordAt(CSimpleString path, CSimpleString name, uint32_t value) {
  return Find(path, name) ? SETTINGS_OK : base->SetDwordAt(path, name, value);
}

SettingsResult CSettingsOverlay::GetWordAt(CSimpleString path, CSimpleString name, uint16_t* out, uint16_t def) {
  const uint32_t* value = Find(path, name);
  if (!value) return base->GetWordAt(path, name, out, def);
  *out = static_cast<uint16_t>(*value);
  return SETTINGS_OK;
}

SettingsResult CSettingsOverlay::GetBoolAt(CSimpleString path, CSimpleString name, bool* out, bool def) {
  const uint32_t* value = Find(path, name);
  if (!value) return base->GetBoolAt(path, name, out, def);
  *out = *value != 0;
  return SETTINGS_OK;
}

SettingsResult CSettingsOverlay::GetDwordAt(CSimpleString path, CSimpleString name, uint32_t* out, uint32_t def) {
  const uint32_t* value = Find(path, name);
  if (!value) return base->GetDwordAt(path, name, out, def);
  *out = *value;
  return SETTINGS_OK;
}

SettingsResult CSettingsOverlay::LoadDwordAt(CSimpleString path, CSimpleString name, uint32_t* copy, uint32_t def) {
  return Find(path, name) ? GetDwordAt(path, name, copy, def) : base->LoadDwordAt(path, name, copy, def);
}

SettingsResult CSettingsOverlay::LoadBoolAt(CSimpleString path, CSimpleString name, bool* copy, bool def) {
  return Find(path, name) ? GetBoolAt(path, name, copy, def) : base->LoadBoolAt(path, name, copy, def);
}

void CSettingsOverlay::LoadAllAt(CSimpleString path, SettingLoad* loads, uint32_t count) {
  ForTheRest(path, loads, count, [&](SettingLoad* rest, uint32_t n) { base->LoadAllAt(path, rest, n); });
}

void CSettingsOverlay::ReadAllAt(CSimpleString path, SettingLoad* loads, uint32_t count) {
  ForTheRest(path, loads, count, [&](SettingLoad* rest, uint32_t n) { base->ReadAllAt(path, rest, n); });
}

void CSettingsOverlay::ForTheRest(CSimpleString path, SettingLoad* loads, uint32_t count,
                                  const std::function<void(SettingLoad*, uint32_t)>& batch) {
  // The overridden ones here, the others in one batch of the store below.
  std::vector<SettingLoad> rest;
  std::vector<uint32_t> at;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t* value = Find(path, loads[i].name);
    if (value) {
      loads[i].value = loads[i].isBool ? (*value != 0 ? 1u : 0u) : *value;
      loads[i].result = SETTINGS_OK;
    } else {
      rest.push_back(loads[i]);
      at.push_back(i);
    }
  }
  if (rest.empty()) return;
  batch(rest.data(), static_cast<uint32_t>(rest.size()));
  for (std::size_t k = 0; k < rest.size(); ++k) loads[at[k]] = rest[k];
}
