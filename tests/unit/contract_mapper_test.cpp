// The filter mapper's registry entries (CLSID_FilterMapper2,
// IFilterMapper2::RegisterFilter and UnregisterFilter), one table for both
// builds: natively against compat's mapper over compat's registry, under
// Wine against Wine's mapper and registry. FilterData is compared byte for
// byte with the layout the platform writes.

#ifndef NO_DSHOW_STRSAFE
#define NO_DSHOW_STRSAFE
#endif
#include <windows.h>
#include <dshow.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/filters/com_ref.h"
#include "tests/support/registry_sandbox.h"

namespace {

// {5B6E2A10-8C7D-4E21-9F3A-0B1C2D3E4F50}
const CLSID kFilter = {0x5b6e2a10, 0x8c7d, 0x4e21, {0x9f, 0x3a, 0x0b, 0x1c, 0x2d, 0x3e, 0x4f, 0x50}};
const char kFilterString[] = "{5B6E2A10-8C7D-4E21-9F3A-0B1C2D3E4F50}";
const std::string kLegacyInstances = "Software\\Classes\\CLSID\\{083863F1-70DE-11D0-BD40-00A0C911CE86}\\Instance\\";

class MapperContract : public RegistrySandboxTest {
 protected:
  MapperContract() : RegistrySandboxTest("contract_mapper") {}
  void SetUp() override {
    RegistrySandboxTest::SetUp();
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper2,
                                     mapper.OutVoid()));
  }
  void TearDown() override {
    if (mapper) mapper->UnregisterFilter(nullptr, nullptr, kFilter);
    mapper.Reset();
    CoUninitialize();
    RegistrySandboxTest::TearDown();
  }

  // A value below HKEY_LOCAL_MACHINE\key, or nothing (type REG_NONE) when
  // the key or the value is absent.
  static std::vector<BYTE> Value(const std::string& key, const char* name, DWORD* type) {
    *type = REG_NONE;
    HKEY k = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return {};
    BYTE buf[1024];
    DWORD size = sizeof buf;
    LONG err = RegQueryValueExA(k, name, nullptr, type, buf, &size);
    RegCloseKey(k);
    if (err != ERROR_SUCCESS) {
      *type = REG_NONE;
      return {};
    }
    return std::vector<BYTE>(buf, buf + size);
  }
  static std::string String(const std::string& key, const char* name) {
    DWORD type;
    std::vector<BYTE> v = Value(key, name, &type);
    if (type != REG_SZ) return "<none>";
    return std::string(v.begin(), v.end()).c_str();
  }

  ComRef<IFilterMapper2> mapper;
};

const REGPINTYPES kDecoderIn[] = {{&MEDIATYPE_Audio, &MEDIASUBTYPE_DOLBY_AC3},
                                  {&MEDIATYPE_Audio, &MEDIASUBTYPE_MPEG1AudioPayload}};
const REGPINTYPES kPcm[] = {{&MEDIATYPE_Audio, &MEDIASUBTYPE_PCM}};
REGFILTERPINS kDecoderPins[] = {
    {const_cast<LPWSTR>(L"Input"), FALSE, FALSE, FALSE, FALSE, &CLSID_NULL, nullptr, 2, kDecoderIn},
    {const_cast<LPWSTR>(L"Output"), FALSE, TRUE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, kPcm},
};
REGFILTERPINS kFlagPins[] = {
    {const_cast<LPWSTR>(L"In"), TRUE, FALSE, TRUE, TRUE, &CLSID_NULL, nullptr, 1, kPcm},
};
const REGFILTERPINS2 kV2Pins[] = {{REG_PINFLAG_B_OUTPUT, 1, 1, kPcm, 0, nullptr, nullptr}};

REGFILTER2 Version1(DWORD merit, ULONG count, const REGFILTERPINS* pins) {
  REGFILTER2 f = {};
  f.dwVersion = 1;
  f.dwMerit = merit;
  f.cPins = count;
  f.rgPins = pins;
  return f;
}

REGFILTER2 Version2(DWORD merit, ULONG count, const REGFILTERPINS2* pins) {
  REGFILTER2 f = {};
  f.dwVersion = 2;
  f.dwMerit = merit;
  f.cPins2 = count;
  f.rgPins2 = pins;
  return f;
}

// The GUIDs of the FilterData below, as stored (little-endian fields).
#define AUDS 0x61, 0x75, 0x64, 0x73, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71
#define AC3 0x2c, 0x80, 0x6d, 0xe0, 0x46, 0xdb, 0xcf, 0x11, 0xb4, 0xd1, 0x00, 0x80, 0x5f, 0x6c, 0xbb, 0xea
#define MPEG1 0x50, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71
#define PCM 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71
#define DW(v) (v) & 0xff, ((v) >> 8) & 0xff, ((v) >> 16) & 0xff, ((v) >> 24) & 0xff
#define PIN(i) '0' + (i), 'p', 'i', '3'
#define TYPE(i) '0' + (i), 't', 'y', '3'

// RegisterFilter writes CLSID, FriendlyName and FilterData under the
// category's Instance key; FilterData holds the pins in the version 2
// layout with one pool of distinct GUIDs.
TEST_F(MapperContract, RegisterFilterWritesTheFilterData) {
  struct Case {
    const char* what;
    REGFILTER2 filter;
    std::vector<BYTE> data;
  };
  const Case cases[] = {
      {"a decoder: two pins, version 1",
       Version1(MERIT_DO_NOT_USE, 2, kDecoderPins),
       {DW(2),    DW(MERIT_DO_NOT_USE), DW(2), DW(0),                                           // header
        PIN(0),   DW(0), DW(1), DW(2), DW(0), DW(0),                                            // input
        TYPE(0),  DW(0), DW(0x70), DW(0x80), TYPE(1), DW(0), DW(0x70), DW(0x90),                //
        PIN(1),   DW(REG_PINFLAG_B_OUTPUT), DW(1), DW(1), DW(0), DW(0),                         // output
        TYPE(0),  DW(0), DW(0x70), DW(0xa0),                                                    //
        AUDS,     AC3, MPEG1, PCM}},
      {"version 1 flags",
       Version1(1, 1, kFlagPins),
       {DW(2), DW(1), DW(1), DW(0),
        PIN(0), DW(REG_PINFLAG_B_ZERO | REG_PINFLAG_B_RENDERER | REG_PINFLAG_B_MANY), DW(1), DW(1), DW(0), DW(0),
        TYPE(0), DW(0), DW(0x38), DW(0x48), AUDS, PCM}},
      {"version 2",
       Version2(MERIT_NORMAL, 1, kV2Pins),
       {DW(2), DW(MERIT_NORMAL), DW(1), DW(0), PIN(0), DW(REG_PINFLAG_B_OUTPUT), DW(1), DW(1), DW(0), DW(0),
        TYPE(0), DW(0), DW(0x38), DW(0x48), AUDS, PCM}},
  };
  const std::string key = kLegacyInstances + kFilterString;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(S_OK, mapper->RegisterFilter(kFilter, L"Contract filter", nullptr, &CLSID_LegacyAmFilterCategory,
                                           nullptr, &c.filter));
    EXPECT_EQ(kFilterString, String(key, "CLSID"));
    EXPECT_EQ("Contract filter", String(key, "FriendlyName"));
    DWORD type = REG_NONE;
    EXPECT_EQ(c.data, Value(key, "FilterData", &type));
    EXPECT_EQ(static_cast<DWORD>(REG_BINARY), type);
    EXPECT_EQ(S_OK, mapper->UnregisterFilter(&CLSID_LegacyAmFilterCategory, nullptr, kFilter));
  }
}

// Without a category the filter goes to CLSID_LegacyAmFilterCategory; an
// instance name replaces the CLSID as the key's name. Unregistering what is
// not there fails with ERROR_FILE_NOT_FOUND; an unknown version is refused.
TEST_F(MapperContract, CategoryInstanceAndUnregistering) {
  const REGFILTER2 filter = Version2(MERIT_NORMAL, 1, kV2Pins);
  ASSERT_EQ(S_OK, mapper->RegisterFilter(kFilter, L"Defaulted", nullptr, nullptr, nullptr, &filter));
  EXPECT_EQ("Defaulted", String(kLegacyInstances + kFilterString, "FriendlyName"));
  EXPECT_EQ(S_OK, mapper->UnregisterFilter(nullptr, nullptr, kFilter));
  EXPECT_EQ("<none>", String(kLegacyInstances + kFilterString, "FriendlyName"));
  EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), mapper->UnregisterFilter(nullptr, nullptr, kFilter));

  ASSERT_EQ(S_OK, mapper->RegisterFilter(kFilter, L"Named", nullptr, nullptr, L"contract instance", &filter));
  EXPECT_EQ(kFilterString, String(kLegacyInstances + "contract instance", "CLSID"));
  EXPECT_EQ(S_OK, mapper->UnregisterFilter(nullptr, L"contract instance", kFilter));
  EXPECT_EQ("<none>", String(kLegacyInstances + "contract instance", "CLSID"));

  REGFILTER2 unknown = filter;
  unknown.dwVersion = 3;
  EXPECT_EQ(E_NOTIMPL, mapper->RegisterFilter(kFilter, L"Unknown", nullptr, nullptr, nullptr, &unknown));
}

}  // namespace
