/*
 * Keeps two parallel arrays indexed by setting, the stored values and the edited ones, and counts
 * a setting as changed exactly when the two differ. Reading fills both alike, an edit touches only
 * the second, and a successful write copies that value back to the first.
 */
#include "ui/page_settings.h"

namespace {

uint32_t Normalised(DecoderSettingIndex setting, uint32_t value) {
  // Without this, a stored 2 and a ticked box's 1 would compare as different and leave the page
  // dirty.
  return kDecoderSettings[setting].isBool ? (value != 0 ? 1u : 0u) : value;
}

}  // namespace

CPageSettings::CPageSettings() {
  for (int i = 0; i < kDecoderSettingCount; ++i) stored[i] = edited[i] = kDecoderSettings[i].defaultValue;
}

bool CPageSettings::Read(CSettingsStore* store) {
  // Every value in one read, each starting at its default, which a value of
  // another type leaves in place.
  SettingLoad reads[kDecoderSettingCount];
  for (int i = 0; i < kDecoderSettingCount; ++i) {
    const SettingInfo& info = kDecoderSettings[i];
    reads[i] = {info.name, info.isBool, info.defaultValue, info.defaultValue, SETTINGS_OK};
  }
  if (store) store->ReadAllAt(kDecoderSettingsPath, reads, kDecoderSettingCount);
  bool ok = store != nullptr;
  for (int i = 0; i < kDecoderSettingCount; ++i) {
    if (reads[i].result != SETTINGS_OK || reads[i].otherType) ok = false;
    stored[i] = edited[i] = Normalised(static_cast<DecoderSettingIndex>(i), reads[i].value);
  }
  return ok;
}

void CPageSettings::Edit(DecoderSettingIndex setting, uint32_t value) {
  edited[setting] = Normalised(setting, value);
}

bool CPageSettings::Dirty() const {
  for (int i = 0; i < kDecoderSettingCount; ++i)
    if (edited[i] != stored[i]) return true;
  return false;
}

bool CPageSettings::Write(CSettingsStore* store) {
  bool ok = true;
  for (int i = 0; i < kDecoderSettingCount; ++i) {
    if (edited[i] == stored[i]) continue;
    const SettingInfo& info = kDecoderSettings[i];
    // A null store fails only for changed values, so with nothing edited the result is still true.
    const SettingsResult written = !store ? E_SETTINGS_WRITE
                                   : info.isBool
                                       ? store->SetBoolAt(kDecoderSettingsPath, info.name, edited[i] != 0)
                                       : store->SetDwordAt(kDecoderSettingsPath, info.name, edited[i]);
    if (written == SETTINGS_OK) {
      // Done value by value, so after a partial failure another call retries only what failed.
      stored[i] = edited[i];
    } else {
      ok = false;
    }
  }
  return ok;
}
