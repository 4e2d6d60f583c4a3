#pragma once
// Typed access to REG_DWORD values of one registry key and its sub-keys.
//
// The plain operations act on values of the store's own key; the At forms on
// values of the sub-key `path` (which may hold '\' separators), relative to
// it, created when missing. Booleans are stored as 1 or 0 and read as true
// when not 0; GetWord yields the low 16 bits of the stored value.
//
// What a getter leaves in *out:
//   key not open                      default, returns E_SETTINGS_READ
//   value absent or not readable      default, returns SETTINGS_OK
//     into 4 bytes (longer, say)
//   a REG_DWORD                       the value, returns SETTINGS_OK
//   any other type                    *out untouched, returns E_SETTINGS_READ
// Setters return E_SETTINGS_WRITE when the key is not open or the registry
// refuses the write (its content then stays as it was). Callers may ignore
// the codes and rely on *out.

#include <cstdint>

#include "settings/simple_string.h"

typedef int32_t SettingsResult;
const SettingsResult SETTINGS_OK = 0;
const SettingsResult E_SETTINGS_WRITE = static_cast<SettingsResult>(0x85000001u);
const SettingsResult E_SETTINGS_READ = static_cast<SettingsResult>(0x85000002u);

// One setting of a LoadAllAt, ReadAllAt or SetAllAt.
struct SettingLoad {
  const char* name;
  bool isBool;            // read as GetBoolAt reads, written back as 0 or 1
  uint32_t defaultValue;
  uint32_t value;         // in: the copy before the load; out: after it (SetAllAt: the value to store)
  SettingsResult result;  // out: the read's code
  // out: the value is stored with another registry type than REG_DWORD
  // (storedType), which the getters do not read. Only the registry store
  // tells; other stores leave it false.
  bool otherType = false;
  uint32_t storedType = 0;
};

class CSettingsStore {
 public:
  virtual ~CSettingsStore() {}
  virtual SettingsResult SetBool(CSimpleString name, bool value) = 0;
  virtual SettingsResult SetDword(CSimpleString name, uint32_t value) = 0;
  virtual SettingsResult GetWord(CSimpleString name, uint16_t* out, uint16_t def) = 0;
  virtual SettingsResult GetBool(CSimpleString name, bool* out, bool def) = 0;
  virtual SettingsResult GetDword(CSimpleString name, uint32_t* out, uint32_t def) = 0;
  virtual SettingsResult SetBoolAt(CSimpleString path, CSimpleString name, bool value) = 0;
  virtual SettingsResult SetDwordAt(CSimpleString path, CSimpleString name, uint32_t value) = 0;
  virtual SettingsResult GetWordAt(CSimpleString path, CSimpleString name, uint16_t* out, uint16_t def) = 0;
  virtual SettingsResult GetBoolAt(CSimpleString path, CSimpleString name, bool* out, bool def) = 0;
  virtual SettingsResult GetDwordAt(CSimpleString path, CSimpleString name, uint32_t* out, uint32_t def) = 0;

  // The load step of every setting reader: reads `name` in sub-key `path`
  // into *copy with default `def` (GetDwordAt / GetBoolAt; a value of another
  // type leaves *copy as it was), then writes the copy back (SetDwordAt /
  // SetBoolAt), so that the store holds every setting after a first load.
  // Returns the read's code. This form makes the two calls; a store that can
  // make them one step overrides it (natively, one locked update of the
  // hive that writes only what the hive does not hold already), so that a
  // value another process stores between read and write is never undone.
  virtual SettingsResult LoadDwordAt(CSimpleString path, CSimpleString name, uint32_t* copy, uint32_t def);
  virtual SettingsResult LoadBoolAt(CSimpleString path, CSimpleString name, bool* copy, bool def);
  // Loads loads[0..count) of sub-key `path`, each as LoadDwordAt or
  // LoadBoolAt would. This form makes one load after another; natively the
  // registry store makes them all one update of the hive, written at most
  // once, so that a first run creates every missing setting in one write.
  virtual void LoadAllAt(CSimpleString path, SettingLoad* loads, uint32_t count);
  // Reads loads[0..count) of sub-key `path` as GetDwordAt / GetBoolAt would
  // (value and result), and writes nothing: a missing sub-key reads as
  // values that are absent. This form makes one getter call after another;
  // the registry store creates no key and, natively, reads the hive once, so
  // that the values come from one moment.
  virtual void ReadAllAt(CSimpleString path, SettingLoad* loads, uint32_t count);
  // Stores values[0..count).value in sub-key `path` (SetBoolAt / SetDwordAt),
  // stopping at the first write that fails, whose code it returns. Natively
  // the registry store makes them one locked update of the hive: another
  // process sees all of them or none, and on failure none is stored.
  virtual SettingsResult SetAllAt(CSimpleString path, const SettingLoad* values, uint32_t count);
};
