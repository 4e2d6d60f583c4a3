#pragma once
// A settings store that lays values of one run over the stored ones: the
// decoder settings given on the command line (--set NAME=VALUE) read as
// given, and writes to them are dropped, so the stored values never change;
// every other access goes to the store underneath.

#include <cstdint>
#include <functional>

#include "settings/decoder_settings.h"
#include "settings/settings_store.h"

class CSettingsOverlay : public CSettingsStore {
 public:
  // `base` is not owned and must outlive the overlay.
  explicit CSettingsOverlay(CSettingsStore* base);

  // Makes setting `name` of kDecoderSettings read as `value` in the
  // "AudioDecoder" sub-key (names and the path compare without case, as
  // registry names do). Returns false for a name not in the table. A later
  // call for the same name replaces the value.
  bool Override(const char* name, uint32_t value);
  bool IsOverridden(const char* name) const;

  // The operations on the store's own key forward unchanged.
  SettingsResult SetBool(CSimpleString name, bool value) override;
  SettingsResult SetDword(CSimpleString name, uint32_t value) override;
  SettingsResult GetWord(CSimpleString name, uint16_t* out, uint16_t def) override;
  SettingsResult GetBool(CSimpleString name, bool* out, bool def) override;
  SettingsResult GetDword(CSimpleString name, uint32_t* out, uint32_t def) override;

  // In a sub-key: an overridden value reads as its override (low 16 bits for
  // GetWordAt, not 0 for GetBoolAt) with SETTINGS_OK, and its writes return
  // SETTINGS_OK without reaching the store. Everything else forwards.
  SettingsResult SetBoolAt(CSimpleString path, CSimpleString name, bool value) override;
  SettingsResult SetDwordAt(CSimpleString path, CSimpleString name, uint32_t value) override;
  SettingsResult GetWordAt(CSimpleString path, CSimpleString name, uint16_t* out, uint16_t def) override;
  SettingsResult GetBoolAt(CSimpleString path, CSimpleString name, bool* out, bool def) override;
  SettingsResult GetDwordAt(CSimpleString path, CSimpleString name, uint32_t* out, uint32_t def) override;
  // An overridden value loads as its override and writes nothing; every
  // other load goes to the store underneath in one call.
  SettingsResult LoadDwordAt(CSimpleString path, CSimpleString name, uint32_t* copy, uint32_t def) override;
  SettingsResult LoadBoolAt(CSimpleString path, CSimpleString name, bool* copy, bool def) override;
  void LoadAllAt(CSimpleString path, SettingLoad* loads, uint32_t count) override;
  // An overridden value reads as its override; the others in one ReadAllAt
  // of the store underneath.
  void ReadAllAt(CSimpleString path, SettingLoad* loads, uint32_t count) override;

 private:
  static constexpr int kCount = sizeof kDecoderSettings / sizeof kDecoderSettings[0];
  // The override for `name` in `path`, or null.
  const uint32_t* Find(const CSimpleString& path, const CSimpleString& name) const;
  static int IndexOf(const char* name);
  // Settles the overridden loads and hands the others to `batch` at once.
  void ForTheRest(CSimpleString path, SettingLoad* loads, uint32_t count,
                  const std::function<void(SettingLoad*, uint32_t)>& batch);

  CSettingsStore* base;
  bool overridden[kCount];
  uint32_t values[kCount];
};
