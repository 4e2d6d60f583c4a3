#pragma once
// What the "Settings" property page edits: every setting of the settings
// table, as the store held it when the page read it and as the user has set
// it since. It knows no windows; the page shows it and feeds it the user's
// changes.
//
// Booleans are kept as 0 or 1 (a stored 2 reads as 1, as the filter reads
// it). A number outside its range (a "CompressionMode" of 7, an "HDR" of
// 300) is kept as it is until the user picks another value, so that merely
// opening the page changes nothing.

#include <cstdint>

#include "settings/decoder_settings.h"
#include "settings/settings_store.h"

class CPageSettings {
 public:
  // Every setting at its default, none edited.
  CPageSettings();

  // Reads every setting from the store's "AudioDecoder" sub-key in one
  // ReadAllAt, with the table's default for a value that is missing; a
  // value of another registry type reads as the default, as the filter's
  // first load reads it. Nothing is written. Edits are dropped. False when
  // the store could not be read (its key not open, or a value of another
  // type); the values are then the defaults where the read failed. A null
  // store reads nothing and returns false.
  bool Read(CSettingsStore* store);

  // The value the page shows: the user's edit, else the one read.
  uint32_t Value(DecoderSettingIndex setting) const { return edited[setting]; }
  uint32_t Stored(DecoderSettingIndex setting) const { return stored[setting]; }
  // The user's choice; a boolean becomes 0 or 1.
  void Edit(DecoderSettingIndex setting, uint32_t value);

  // True when some value differs from the one read (an edit back to the
  // stored value is no difference).
  bool Dirty() const;
  // "SPDIFoutOnly" means something only with "AC3SPDIFEnabled" on.
  bool SpdifOnlyUsable() const { return Value(kSettingAc3SpdifEnabled) != 0; }

  // Writes each value that differs from the one read, with SetBoolAt or
  // SetDwordAt on "AudioDecoder" (REG_DWORD, as the filter reads them), and
  // takes each value written as the stored one. Values that are not edited
  // are not written, so a change another program made to them since the
  // page read them stays. False when a write failed: that value stays an
  // edit (the page stays dirty) and the others are written all the same.
  bool Write(CSettingsStore* store);

 private:
  uint32_t stored[kDecoderSettingCount];
  uint32_t edited[kDecoderSettingCount];
};
