// The property page: its version number (format, which module it reads,
// what happens without one), and the page in a dialog through its
// IPropertyPage, created by the module's class object (on win32 the DLL's,
// whose dialog template is also read back from its resources).
#include <gtest/gtest.h>

#include <cwctype>
#include <string>
#include <vector>

#include "baseclasses/property_page.h"
#include "baseclasses/wide_string.h"
#include "filter/audio_decoder_control.h"
#include "filter/audio_decoder_filter.h"
#include "version/version.h"
#include "tests/support/page_site.h"
#include "tests/unit/module_test_module.h"
#include "ui/module_version.h"

#ifndef _WIN32
#include <brellan_com.h>
#endif

namespace {

using module_test::Factory;
using module_test::Module;

std::string Narrow(const WCHAR* text) {
  std::string s;
  for (; *text; ++text) s += static_cast<char>(*text);
  return s;
}

VS_FIXEDFILEINFO FileVersion(WORD major, WORD minor, WORD build, WORD revision) {
  VS_FIXEDFILEINFO info = {};
  info.dwSignature = VS_FFI_SIGNATURE;
  info.dwStrucVersion = VS_FFI_STRUCVERSION;
  info.dwFileVersionMS = (DWORD(major) << 16) | minor;
  info.dwFileVersionLS = (DWORD(build) << 16) | revision;
  return info;
}

// The module's own version as the page must show it.
std::string ModuleVersionText() {
  char text[64];
  std::snprintf(text, sizeof text, "%d.%d.%02d.%04d", BRELLAN_VERSION_MAJOR, BRELLAN_VERSION_MINOR,
                BRELLAN_VERSION_BUILD, BRELLAN_VERSION_REVISION);
  return text;
}

TEST(ModuleVersion, FormatPadsBuildToTwoAndRevisionToFourDigits) {
  const struct {
    WORD major, minor, build, revision;
    const char* text;
  } cases[] = {
      {3, 1, 2, 88, "3.1.02.0088"},    {1, 0, 3, 7, "1.0.03.0007"},
      {2, 5, 10, 1000, "2.5.10.1000"}, {0, 0, 0, 0, "0.0.00.0000"},
      {65535, 65535, 65535, 65535, "65535.65535.65535.65535"},
  };
  for (const auto& c : cases) {
    WCHAR text[255];
    FormatFileVersion(FileVersion(c.major, c.minor, c.build, c.revision), text, 255);
    EXPECT_EQ(c.text, Narrow(text));
  }
  // A short buffer is cut, and terminated.
  WCHAR small[5];
  FormatFileVersion(FileVersion(3, 1, 2, 88), small, 5);
  EXPECT_EQ("3.1.", Narrow(small));
}

TEST(ModuleVersion, TheLoadedModuleFirstThenTheSearchedFile) {
  Module();
  WCHAR text[255];
  // The module under test is loaded under its own name.
  ASSERT_TRUE(ReadModuleVersion(L"" BRELLAN_MODULE_FILE_NAME, L"brellan_absent.ax", text, 255));
  EXPECT_EQ(ModuleVersionText(), Narrow(text));
  // Neither found: no version, an empty text.
  text[0] = 'x';
  EXPECT_FALSE(ReadModuleVersion(L"brellan_absent.ax", L"brellan_absent_too.ax", text, 255));
  EXPECT_EQ(0, text[0]);
#ifdef _WIN32
  // Not loaded: the second name is a file to find (here by full path).
  WCHAR path[MAX_PATH];
  ASSERT_GT(GetModuleFileNameW(Module().module, path, MAX_PATH), 0u);
  ASSERT_TRUE(ReadModuleVersion(L"brellan_absent.ax", path, text, 255));
  EXPECT_EQ(ModuleVersionText(), Narrow(text));
#else
  // Natively: two modules of other versions, and one without a version.
  static const VS_FIXEDFILEINFO first = FileVersion(3, 1, 2, 88), second = FileVersion(1, 0, 3, 7);
  static const BrellanModuleInfo modules[] = {
      {L"brellan_first.ax", &first, nullptr, 0, nullptr, 0},
      {L"brellan_second.ax", &second, nullptr, 0, nullptr, 0},
      {L"brellan_unversioned.ax", nullptr, nullptr, 0, nullptr, 0},
  };
  for (const BrellanModuleInfo& m : modules) ASSERT_TRUE(BrellanRegisterModule(&m));
  ASSERT_TRUE(ReadModuleVersion(L"brellan_first.ax", L"brellan_second.ax", text, 255));
  EXPECT_EQ("3.1.02.0088", Narrow(text));
  ASSERT_TRUE(ReadModuleVersion(L"brellan_absent.ax", L"brellan_second.ax", text, 255));
  EXPECT_EQ("1.0.03.0007", Narrow(text));
  EXPECT_FALSE(ReadModuleVersion(L"brellan_unversioned.ax", L"brellan_absent.ax", text, 255));
  EXPECT_EQ(0, text[0]);
#endif
}

std::string ControlText(HWND dialog, int id) {
  WCHAR text[300] = {0};
  if (!GetDlgItem(dialog, id)) return "<no control>";
  GetDlgItemTextW(dialog, id, text, 300);
  return Narrow(text);
}

class ModulePropertyPage : public module_test::ModuleTest {
 protected:
  ModulePropertyPage() : ModuleTest("module_property_page", COINIT_APARTMENTTHREADED) {}
};

TEST_F(ModulePropertyPage, ShowsTheVersionAndStaysClean) {
  ComRef<IPropertyPage> page;
  ASSERT_EQ(S_OK, Factory(CLSID_AudioDecoderPropertyPage)->CreateInstance(nullptr, IID_IPropertyPage,
                                                                          page.OutVoid()));
  PROPPAGEINFO info = {};
  ASSERT_EQ(S_OK, page->GetPageInfo(&info));
  EXPECT_EQ("Copyrights", Narrow(info.pszTitle));
  EXPECT_GT(info.size.cx, info.size.cy);  // 240 x 130 dialog units
  EXPECT_GT(info.size.cy, 0);
  CoTaskMemFree(info.pszTitle);

  ComRef<IUnknown> filter;
  ASSERT_EQ(S_OK, Factory(CLSID_HalvoAudioDecoder)->CreateInstance(nullptr, IID_IUnknown, filter.OutVoid()));
  RecordingPageSite site;
  ASSERT_EQ(S_OK, page->SetPageSite(&site));
  IUnknown* objects[] = {filter.Get()};
  ASSERT_EQ(S_OK, page->SetObjects(1, objects));

  HWND frame = CreateWindowExW(0, L"STATIC", L"frame", WS_POPUP, 0, 0, 600, 400, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(frame);
  const RECT rect = {0, 0, 500, 300};
  // Twice: each activation has a fresh dialog, so 1004 holds the version once.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    site.statuses.clear();
    ASSERT_EQ(S_OK, page->Activate(frame, &rect, FALSE));
    HWND dialog = module_test::PageDialog(frame, page.Get());
    ASSERT_TRUE(dialog);
    EXPECT_EQ(ModuleVersionText(), ControlText(dialog, 1004));
    EXPECT_EQ("Halvo MPEG Audio Decoder, ver:", ControlText(dialog, 1006));
    for (int id : {1005, 1007, 1008, 1029, 1030}) EXPECT_NE("", ControlText(dialog, id)) << id;
    EXPECT_EQ(std::vector<DWORD>{PROPPAGESTATUS_CLEAN}, site.statuses);

    // A command leaves the page clean, and tells the site so.
    SendMessageW(dialog, WM_COMMAND, WPARAM(1005), 0);
    EXPECT_EQ((std::vector<DWORD>{PROPPAGESTATUS_CLEAN, PROPPAGESTATUS_CLEAN}), site.statuses);
    EXPECT_EQ(S_FALSE, page->IsPageDirty());
    EXPECT_EQ(S_OK, page->Apply());
    EXPECT_EQ(S_OK, page->Deactivate());
  }
  EXPECT_EQ(S_OK, page->SetObjects(0, nullptr));
  EXPECT_EQ(S_OK, page->SetPageSite(nullptr));
  EXPECT_EQ(1u, site.refs);
  DestroyWindow(frame);
}

#ifdef _WIN32
// Dialog 102 as the DLL carries it: an extended template, its font, and the
// seven statics in template order with their places, sizes and styles.
TEST_F(ModulePropertyPage, TheDllCarriesDialog102AsDesigned) {
  HMODULE dll = Module().module;
  ASSERT_TRUE(dll);
  HRSRC resource = FindResourceW(dll, MAKEINTRESOURCEW(102), MAKEINTRESOURCEW(5) /* RT_DIALOG */);
  ASSERT_TRUE(resource);
  const WORD* w = static_cast<const WORD*>(LockResource(LoadResource(dll, resource)));
  ASSERT_TRUE(w);
  auto dword = [&](size_t at) { return DWORD(w[at]) | (DWORD(w[at + 1]) << 16); };
  auto skipText = [&](size_t at) {  // a string, or 0xFFFF and an ordinal
    if (w[at] == 0xFFFF) return at + 2;
    while (w[at]) ++at;
    return at + 1;
  };
  ASSERT_EQ(1, w[0]);       // dlgVer
  ASSERT_EQ(0xFFFF, w[1]);  // signature: DLGTEMPLATEEX
  EXPECT_EQ(DWORD(WS_CHILD | DS_SETFONT), dword(6));
  const WORD count = w[8];
  EXPECT_EQ(240, w[11]);
  EXPECT_EQ(130, w[12]);
  size_t at = skipText(skipText(skipText(13)));  // menu, class, title
  EXPECT_EQ(8, w[at]);                           // points
  at += 3;                                       // weight, italic and charset
  std::wstring face;
  for (; w[at]; ++at) face += wchar_t(w[at]);
  EXPECT_EQ(L"MS Sans Serif", face);
  ++at;

  const struct {
    DWORD id;
    short x, y, cx, cy;
    DWORD alignment;
  } controls[] = {
      {1005, 75, 49, 83, 8, SS_CENTER},   {1006, 27, 23, 116, 8, SS_LEFT}, {1007, 33, 37, 169, 8, SS_CENTER},
      {1029, 35, 64, 165, 10, SS_LEFT},   {1030, 21, 103, 199, 20, SS_CENTER},
      {1008, 17, 78, 198, 18, SS_CENTER}, {1004, 147, 23, 60, 8, SS_LEFT},
  };
  ASSERT_EQ(7, count);
  for (const auto& c : controls) {
    SCOPED_TRACE(c.id);
    at = (at + 1) & ~size_t(1);  // items start on a DWORD boundary
    EXPECT_EQ(c.alignment | WS_CHILD | WS_VISIBLE | WS_GROUP, dword(at + 4));
    EXPECT_EQ(c.x, short(w[at + 6]));
    EXPECT_EQ(c.y, short(w[at + 7]));
    EXPECT_EQ(c.cx, short(w[at + 8]));
    EXPECT_EQ(c.cy, short(w[at + 9]));
    EXPECT_EQ(c.id, dword(at + 10));
    // The static class: its ordinal, or its name.
    std::wstring windowClass;
    if (w[at + 12] == 0xFFFF) {
      EXPECT_EQ(0x0082, w[at + 13]);
    } else {
      for (size_t i = at + 12; w[i]; ++i) windowClass += wchar_t(towupper(w[i]));
      EXPECT_EQ(L"STATIC", windowClass);
    }
    at = skipText(at + 12);
    if (c.id == 1004) {
      EXPECT_EQ(0, w[at]);  // an empty text
    }
    at = skipText(at);  // the text
    at += 1 + w[at] / 2;            // creation data
  }
}
#endif

}  // namespace
