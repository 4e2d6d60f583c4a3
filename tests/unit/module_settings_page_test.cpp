// The "Settings" property page: the values it keeps (what it reads, when
// it is dirty, what Apply writes and what a failed write leaves), and the
// page itself, made by the module's class object, in a dialog through its
// IPropertyPage: its controls show the stored values, take a user's
// changes and Apply writes them into the product's key (natively in the
// test's own hive; on win32 in the Wine prefix's registry, which the module
// tests take turns with).
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "baseclasses/wide_string.h"
#include "filter/audio_decoder_filter.h"
#include "settings/registry_key.h"
#include "tests/support/ac3_test_support.h"
#include "tests/support/page_site.h"
#include "tests/unit/module_test_module.h"
#include "ui/page_dialog.h"
#include "ui/page_settings.h"

namespace {

using module_test::Factory;
using Values = std::map<std::string, uint32_t>;

// The page's values by setting name.
Values Shown(const CPageSettings& s) {
  Values shown;
  for (int i = 0; i < kDecoderSettingCount; ++i)
    shown[kDecoderSettings[i].name] = s.Value(static_cast<DecoderSettingIndex>(i));
  return shown;
}

Values Defaults() {
  Values defaults;
  for (const SettingInfo& info : kDecoderSettings) defaults[info.name] = info.defaultValue;
  return defaults;
}

// A memory store whose writes of one value fail.
class CFailingStore : public CMemoryStore {
 public:
  std::string failing;
  SettingsResult SetBoolAt(CSimpleString path, CSimpleString name, bool value) override {
    return failing == name.c_str() ? E_SETTINGS_WRITE : CMemoryStore::SetBoolAt(path, name, value);
  }
  SettingsResult SetDwordAt(CSimpleString path, CSimpleString name, uint32_t value) override {
    return failing == name.c_str() ? E_SETTINGS_WRITE : CMemoryStore::SetDwordAt(path, name, value);
  }
};

// ---- The values ---------------------------------------------------------------

class PageSettingsTest : public RegistrySandboxTest {
 protected:
  PageSettingsTest() : RegistrySandboxTest("page_settings") {}
  std::string Key() const { return "software\\" + company + "\\Brellan\\2.5\\AudioDecoder"; }
};

TEST_F(PageSettingsTest, ReadsWhatIsStoredAndWritesNothing) {
  CRegistryKey store(company.c_str(), "Brellan", "2.5");
  CPageSettings page;
  // Nothing stored: the defaults, and the key stays without values.
  ASSERT_TRUE(page.Read(&store));
  EXPECT_EQ(Defaults(), Shown(page));
  uint32_t probe = 77;
  store.GetDwordAt(kDecoderSettingsPath, "CompressionMode", &probe, 77);
  EXPECT_EQ(77u, probe) << "reading wrote a value";

  // Stored values, a boolean stored as 2 and numbers beyond their range as
  // they are; a value of another type reads as its default, and the read
  // reports it.
  for (const auto& v : Values{{"CompressionMode", 7}, {"HDR", 300}, {"EnableLFE", 2}, {"OutputChannels", 0}})
    ASSERT_EQ(SETTINGS_OK, store.SetDwordAt(kDecoderSettingsPath, v.first.c_str(), v.second));
  PutRawValue(Key(), "LDR", REG_SZ, {'9', 0});
  EXPECT_FALSE(page.Read(&store));
  Values expected = Defaults();
  expected["CompressionMode"] = 7;
  expected["HDR"] = 300;
  expected["EnableLFE"] = 1;
  expected["OutputChannels"] = 0;
  EXPECT_EQ(expected, Shown(page));
  EXPECT_FALSE(page.Dirty());

  // No store: the defaults, and false.
  EXPECT_FALSE(page.Read(nullptr));
  EXPECT_EQ(Defaults(), Shown(page));
}

TEST(PageSettings, DirtyOnlyWhileAValueDiffersFromTheStoredOne) {
  struct Step {
    DecoderSettingIndex setting;
    uint32_t value;
    bool dirty;
  } steps[] = {
      {kSettingHdr, 128, true},
      {kSettingHdr, 0, false},               // back to the stored value
      {kSettingEnableLfe, 5, true},          // a boolean becomes 1
      {kSettingEnableLfe, 0, false},
      {kSettingSurroundCompatible, 7, false},  // stored 1: 7 is on as well
      {kSettingCompressionMode, 0, true},
      {kSettingAc3SpdifEnabled, 1, true},
      {kSettingCompressionMode, 3, true},    // the S/PDIF edit still differs
      {kSettingAc3SpdifEnabled, 0, false},
  };
  CPageSettings page;
  for (const Step& step : steps) {
    page.Edit(step.setting, step.value);
    EXPECT_EQ(step.dirty, page.Dirty()) << kDecoderSettings[step.setting].name << " = " << step.value;
  }
  EXPECT_FALSE(page.SpdifOnlyUsable());
  page.Edit(kSettingAc3SpdifEnabled, 1);
  EXPECT_TRUE(page.SpdifOnlyUsable());
}

TEST(PageSettings, WriteStoresOnlyTheChangesAndKeepsFailedOnesAsEdits) {
  CFailingStore store;
  store.values = {{"HDR", 300}, {"SurroundCompatible", 2}, {"SPDIFoutOnly", 1}};
  CPageSettings page;
  ASSERT_TRUE(page.Read(&store));
  // Nothing edited: nothing written.
  EXPECT_TRUE(page.Write(&store));
  EXPECT_EQ(std::vector<std::string>(), store.writes);

  page.Edit(kSettingCompressionMode, 2);
  page.Edit(kSettingEnableLfe, 1);
  page.Edit(kSettingOutputChannels, 0);
  page.Edit(kSettingSurroundCompatible, 1);  // stored 2 is on: no change, not written
  store.failing = "EnableLFE";
  EXPECT_FALSE(page.Write(&store));
  EXPECT_EQ((std::vector<std::string>{"CompressionMode", "OutputChannels"}), store.writes);
  EXPECT_EQ((std::map<std::string, uint32_t>{{"CompressionMode", 2},
                                             {"HDR", 300},
                                             {"SurroundCompatible", 2},
                                             {"SPDIFoutOnly", 1},
                                             {"OutputChannels", 0}}),
            store.values);
  EXPECT_TRUE(page.Dirty()) << "the failed write stays an edit";
  EXPECT_EQ(1u, page.Value(kSettingEnableLfe));
  EXPECT_EQ(0u, page.Stored(kSettingEnableLfe));

  // Once the store takes it: written, as 1, and clean.
  store.failing.clear();
  store.writes.clear();
  EXPECT_TRUE(page.Write(&store));
  EXPECT_EQ(std::vector<std::string>{"EnableLFE"}, store.writes);
  EXPECT_EQ(1u, store.values["EnableLFE"]);
  EXPECT_FALSE(page.Dirty());
  // Without a store an edit cannot be written; with nothing edited there is
  // nothing to write.
  EXPECT_TRUE(page.Write(nullptr));
  page.Edit(kSettingHdr, 1);
  EXPECT_FALSE(page.Write(nullptr));
  EXPECT_TRUE(page.Dirty());
}

// ---- The page -------------------------------------------------------------------

// The page's controls, driven as a user drives them: the control's message,
// then the notification the control sends its dialog where setting it by
// message sends none.
struct Controls {
  HWND dialog;

  HWND Item(int id) const { return GetDlgItem(dialog, id); }
  std::string Text(int id) const {
    WCHAR text[300] = {0};
    GetDlgItemTextW(dialog, id, text, 300);
    std::string narrow;
    for (int i = 0; text[i]; ++i) narrow += char(text[i]);
    return narrow;
  }
  bool Checked(int id) const { return SendMessageW(Item(id), BM_GETCHECK, 0, 0) == BST_CHECKED; }
  LRESULT Listed(int id) const {
    const LRESULT at = SendMessageW(Item(id), CB_GETCURSEL, 0, 0);
    return at < 0 ? -1 : SendMessageW(Item(id), CB_GETITEMDATA, WPARAM(at), 0);
  }
  void Click(int id) const { SendMessageW(Item(id), BM_CLICK, 0, 0); }
  void Pick(int id, LRESULT value) const {
    for (LRESULT i = 0; i < SendMessageW(Item(id), CB_GETCOUNT, 0, 0); ++i) {
      if (SendMessageW(Item(id), CB_GETITEMDATA, WPARAM(i), 0) != value) continue;
      SendMessageW(Item(id), CB_SETCURSEL, WPARAM(i), 0);
      SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), LPARAM(Item(id)));
    }
  }
  void Slide(int id, int position) const {
    SendMessageW(Item(id), TBM_SETPOS, TRUE, position);
    SendMessageW(dialog, WM_HSCROLL, 0, LPARAM(Item(id)));
  }
  std::map<std::string, std::string> Shown() const {
    auto on = [&](int id) { return std::string(Checked(id) ? "on" : "off"); };
    return {{"CompressionMode", std::to_string(Listed(IDC_SET_RANGE))},
            {"HDR", std::to_string(SendMessageW(Item(IDC_SET_CUT), TBM_GETPOS, 0, 0)) + " " + Text(IDC_SET_CUT_VALUE)},
            {"LDR",
             std::to_string(SendMessageW(Item(IDC_SET_BOOST), TBM_GETPOS, 0, 0)) + " " + Text(IDC_SET_BOOST_VALUE)},
            {"DialogNormalization", on(IDC_SET_DIALNORM)},
            {"SurroundCompatible", on(IDC_SET_SURROUND)},
            {"EnableLFE", on(IDC_SET_LFE)},
            {"OutputChannels", std::to_string(Listed(IDC_SET_CHANNELS))},
            {"AC3SPDIFEnabled", on(IDC_SET_SPDIF)},
            {"SPDIFoutOnly", on(IDC_SET_SPDIF_ONLY) + (IsWindowEnabled(Item(IDC_SET_SPDIF_ONLY)) ? "" : ", disabled")}};
  }
};

class ModuleSettingsPage : public module_test::ModuleTest {
 protected:
  ModuleSettingsPage() : ModuleTest("module_settings_page", COINIT_APARTMENTTHREADED) {}

  void SetUp() override {
    ModuleTest::SetUp();
    ASSERT_EQ(S_OK, Factory(CLSID_AudioDecoderSettingsPage)->CreateInstance(nullptr, IID_IPropertyPage,
                                                                            page.OutVoid()));
    ASSERT_EQ(S_OK, Factory(CLSID_HalvoAudioDecoder)->CreateInstance(nullptr, IID_IUnknown, filter.OutVoid()));
    frame = CreateWindowExW(0, L"STATIC", L"frame", WS_POPUP, 0, 0, 600, 400, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(frame);
    ASSERT_EQ(S_OK, page->SetPageSite(&site));
  }
  void TearDown() override {
    if (page) {
      page->SetObjects(0, nullptr);
      page->SetPageSite(nullptr);
    }
    page.Reset();
    filter.Reset();
    if (frame) DestroyWindow(frame);
    ModuleTest::TearDown();
  }

  // Stores `values` in the product's key, as the filter finds them.
  static void Store(const Values& values) {
    CRegistryKey store(kProductCompany, kProductName, kProductVersion);
    for (const auto& v : values)
      ASSERT_EQ(SETTINGS_OK, store.SetDwordAt(kDecoderSettingsPath, v.first.c_str(), v.second)) << v.first;
  }
  static Values Stored() {
    CRegistryKey store(kProductCompany, kProductName, kProductVersion);
    Values stored;
    for (const SettingInfo& info : kDecoderSettings) {
      uint32_t value = 0xDEADu;
      store.GetDwordAt(kDecoderSettingsPath, info.name, &value, 0xDEADu);
      stored[info.name] = value;
    }
    return stored;
  }

  // Sets the object and activates the page; its controls.
  Controls Open() {
    IUnknown* objects[] = {filter.Get()};
    EXPECT_EQ(S_OK, page->SetObjects(1, objects));
    const RECT rect = {0, 0, 500, 300};
    EXPECT_EQ(S_OK, page->Activate(frame, &rect, FALSE));
    return Controls{module_test::PageDialog(frame, page.Get())};
  }

  ComRef<IPropertyPage> page;
  ComRef<IUnknown> filter;
  RecordingPageSite site;
  HWND frame = nullptr;
};

TEST_F(ModuleSettingsPage, ShowsTheStoreTakesChangesAndAppliesThem) {
  PROPPAGEINFO info = {};
  ASSERT_EQ(S_OK, page->GetPageInfo(&info));
  EXPECT_TRUE(WideEqual(L"Settings", info.pszTitle));
  CoTaskMemFree(info.pszTitle);

  Store({{"CompressionMode", 1}, {"DialogNormalization", 0}, {"HDR", 128}, {"LDR", 300}, {"SurroundCompatible", 2},
         {"EnableLFE", 1}, {"AC3SPDIFEnabled", 0}, {"SPDIFoutOnly", 1}, {"OutputChannels", 0}});
  const Controls c = Open();
  ASSERT_TRUE(c.dialog);
  EXPECT_EQ((std::map<std::string, std::string>{{"CompressionMode", "1"},
                                                {"HDR", "128 50%"},
                                                {"LDR", "256 117%"},
                                                {"DialogNormalization", "off"},
                                                {"SurroundCompatible", "on"},
                                                {"EnableLFE", "on"},
                                                {"OutputChannels", "0"},
                                                {"AC3SPDIFEnabled", "off"},
                                                {"SPDIFoutOnly", "on, disabled"}}),
            c.Shown());
  EXPECT_EQ(SETTINGS_NOTE_TAKES_EFFECT, c.Text(IDC_SET_NOTE));
  EXPECT_EQ(S_FALSE, page->IsPageDirty());

  c.Pick(IDC_SET_RANGE, 3);
  c.Slide(IDC_SET_CUT, 64);
  c.Click(IDC_SET_SPDIF);
  c.Click(IDC_SET_SPDIF_ONLY);
  c.Pick(IDC_SET_CHANNELS, 2);
  c.Click(IDC_SET_LFE);
  c.Click(IDC_SET_LFE);  // and back
  EXPECT_EQ("64 25%", c.Shown()["HDR"]);
  EXPECT_EQ("off", c.Shown()["SPDIFoutOnly"]);
  EXPECT_EQ(S_OK, page->IsPageDirty());
  EXPECT_EQ(std::vector<DWORD>{PROPPAGESTATUS_DIRTY}, site.statuses);
  // Nothing is written before Apply.
  EXPECT_EQ(1u, Stored()["CompressionMode"]);

  EXPECT_EQ(S_OK, page->Apply());
  EXPECT_EQ(S_FALSE, page->IsPageDirty());
  EXPECT_EQ((Values{{"CompressionMode", 3}, {"DialogNormalization", 0}, {"HDR", 64}, {"LDR", 300},
                    {"SurroundCompatible", 2}, {"EnableLFE", 1}, {"AC3SPDIFEnabled", 1}, {"SPDIFoutOnly", 0},
                    {"OutputChannels", 2}}),
            Stored());
  EXPECT_EQ(S_OK, page->Deactivate());

  // The next activation reads the store again: another program's change
  // shows, since nothing is edited.
  Store({{"HDR", 256}});
  const RECT rect = {0, 0, 500, 300};
  ASSERT_EQ(S_OK, page->Activate(frame, &rect, FALSE));
  EXPECT_EQ("256 100%", Controls{module_test::PageDialog(frame, page.Get())}.Shown()["HDR"]);
  EXPECT_EQ(S_OK, page->Deactivate());
}

#ifndef _WIN32
// A hive that cannot be read is never written: the page shows the
// defaults and says so, and Apply fails, says why, stays dirty and leaves
// the file as it was.
TEST_F(ModuleSettingsPage, ADamagedHiveIsShownAsDefaultsAndNeverWritten) {
  const std::string hive = dir + "/hklm.reg";
  const std::string damaged = "Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\software\n\"x\"=\n";
  std::ofstream(hive) << damaged;
  const Controls c = Open();
  ASSERT_TRUE(c.dialog);
  EXPECT_EQ("3", c.Shown()["CompressionMode"]);
  EXPECT_EQ(SETTINGS_NOTE_READ_FAILED, c.Text(IDC_SET_NOTE));
  c.Pick(IDC_SET_RANGE, 2);
  EXPECT_EQ(E_FAIL, page->Apply());
  EXPECT_EQ(S_OK, page->IsPageDirty());
  EXPECT_EQ(SETTINGS_NOTE_WRITE_FAILED, c.Text(IDC_SET_NOTE));
  std::stringstream after;
  after << std::ifstream(hive).rdbuf();
  EXPECT_EQ(damaged, after.str());
  EXPECT_EQ(S_OK, page->Deactivate());
}
#endif

}  // namespace
