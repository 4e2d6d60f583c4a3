#pragma once
// The settings store over an open registry key: the product key
// HKEY_LOCAL_MACHINE "software\<company>\<product>\<version>", or a sub-key
// of another store's key.
//
// The store owns its handle and closes it when destroyed. When opening or
// creating the key failed the handle is null and the store stays usable:
// getters yield their defaults (E_SETTINGS_READ), setters fail
// (E_SETTINGS_WRITE). Nothing is cached; every operation is one registry
// query or set (the At forms open and close their sub-key around it). The
// handle never changes after construction, so calls from several threads
// need no lock.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "platform/aligned_alloc.h"
#include "settings/settings_store.h"

class CRegistryKey : public CSettingsStore, public CAlignedObject {
 public:
  // kCreate opens the key for reading and writing, creating it when missing;
  // kExisting opens it for reading only when it exists (a program that only
  // shows the settings writes nothing).
  enum class Opening { kCreate, kExisting };

  // Opens (creating when missing) "software\<company>\<product>\<version>"
  // under HKEY_LOCAL_MACHINE. The system passes "Halvo", "Brellan", "2.5".
  CRegistryKey(CSimpleString company, CSimpleString product, CSimpleString version,
               Opening opening = Opening::kCreate);
  // Opens (creating when missing) `path` below the parent's key. A null
  // path, or a parent whose key is not open, gives a store that is not open.
  CRegistryKey(const CRegistryKey& parent, CSimpleString path);
  ~CRegistryKey() override;
  CRegistryKey(const CRegistryKey&) = delete;
  CRegistryKey& operator=(const CRegistryKey&) = delete;

  bool IsOpen() const { return key != nullptr; }

  // See CSettingsStore for the contracts.
  SettingsResult SetBool(CSimpleString name, bool value) override;
  SettingsResult SetDword(CSimpleString name, uint32_t value) override;
  SettingsResult GetWord(CSimpleString name, uint16_t* out, uint16_t def) override;
  SettingsResult GetBool(CSimpleString name, bool* out, bool def) override;
  SettingsResult GetDword(CSimpleString name, uint32_t* out, uint32_t def) override;
  SettingsResult SetBoolAt(CSimpleString path, CSimpleString name, bool value) override;
  SettingsResult SetDwordAt(CSimpleString path, CSimpleString name, uint32_t value) override;
  SettingsResult GetWordAt(CSimpleString path, CSimpleString name, uint16_t* out, uint16_t def) override;
  SettingsResult GetBoolAt(CSimpleString path, CSimpleString name, bool* out, bool def) override;
  SettingsResult GetDwordAt(CSimpleString path, CSimpleString name, uint32_t* out, uint32_t def) override;
  // The batch forms tell which values are stored with another type
  // (SettingLoad::otherType). ReadAllAt opens the sub-key only when it
  // exists. On Windows LoadAllAt and SetAllAt make one registry call after
  // another, as the base store does. Natively each is one step on the hive
  // file: LoadAllAt and SetAllAt one locked update, which creates the
  // sub-key and writes only what the hive does not hold already (a hive
  // that cannot be written is only read, and SetAllAt then fails), ReadAllAt
  // one read under the shared lock.
  void LoadAllAt(CSimpleString path, SettingLoad* loads, uint32_t count) override;
  void ReadAllAt(CSimpleString path, SettingLoad* loads, uint32_t count) override;
  SettingsResult SetAllAt(CSimpleString path, const SettingLoad* values, uint32_t count) override;
#ifndef _WIN32
  // On Windows the registry's read then write-back, as the base store makes
  // them; natively a LoadAllAt of one value.
  SettingsResult LoadDwordAt(CSimpleString path, CSimpleString name, uint32_t* copy, uint32_t def) override;
  SettingsResult LoadBoolAt(CSimpleString path, CSimpleString name, bool* copy, bool def) override;
#endif

 private:
  static constexpr uint32_t kMaxLoads = 32;  // settings one LoadAllAt takes

  // Opens `path` below `base`; null on any failure.
  static HKEY Open(HKEY base, const CSimpleString& path, Opening opening);

  HKEY key;  // null when opening or creating failed
};
