// The data the module registers: the three class factory templates and the
// filter's registration data, against the lists the filter mapper must get.
// Natively DllRegisterServer writes it into a hive of the test's own; the
// win32 Wine tests read the same back from the registered DLL.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "baseclasses/class_factory.h"
#include "baseclasses/wide_string.h"
#include "filter/audio_decoder_control.h"
#include "filter/audio_decoder_filter.h"
#include "module/registration_data.h"
#include "tests/support/filter_data.h"
#include "tests/unit/module_test_module.h"

namespace {

TEST(ModuleRegistrationData, ThreeTemplatesFilterThenThePages) {
  ASSERT_EQ(3, g_cTemplates);
  const CFactoryTemplate& filter = g_Templates[0];
  EXPECT_TRUE(WideEqual(L"Halvo MPEG Non-Pro Audio Decoder", filter.m_Name));
  EXPECT_TRUE(filter.IsClassID(CLSID_HalvoAudioDecoder));
  EXPECT_EQ(&kAudioDecoderSetup, filter.m_pAMovieSetup_Filter);
  EXPECT_EQ(nullptr, filter.m_lpfnInit);
  const CFactoryTemplate& page = g_Templates[1];
  EXPECT_TRUE(WideEqual(L"Audio Decoder Property Page", page.m_Name));
  EXPECT_TRUE(page.IsClassID(CLSID_AudioDecoderPropertyPage));
  EXPECT_EQ(nullptr, page.m_pAMovieSetup_Filter);
  EXPECT_EQ(nullptr, page.m_lpfnInit);
  const CFactoryTemplate& settings = g_Templates[2];
  EXPECT_TRUE(WideEqual(L"Audio Decoder Settings Page", settings.m_Name));
  EXPECT_TRUE(settings.IsClassID(CLSID_AudioDecoderSettingsPage));
  EXPECT_EQ(nullptr, settings.m_pAMovieSetup_Filter);
  EXPECT_EQ(nullptr, settings.m_lpfnInit);
  EXPECT_FALSE(IsEqualCLSID(CLSID_HalvoAudioDecoder, CLSID_AudioDecoderPropertyPage));
  EXPECT_FALSE(IsEqualCLSID(CLSID_HalvoAudioDecoder, CLSID_AudioDecoderSettingsPage));
  EXPECT_FALSE(IsEqualCLSID(CLSID_AudioDecoderPropertyPage, CLSID_AudioDecoderSettingsPage));
}

TEST(ModuleRegistrationData, FilterNameMeritPinsAndTypes) {
  const AMOVIESETUP_FILTER& f = kAudioDecoderSetup;
  EXPECT_TRUE(IsEqualCLSID(CLSID_HalvoAudioDecoder, *f.clsID));
  EXPECT_TRUE(WideEqual(L"Halvo MPEG Non-Pro Audio Decoder", f.strName));
  EXPECT_EQ(0x200000u, f.dwMerit);
  ASSERT_EQ(2u, f.nPins);

  const TypePair output[] = {{MEDIATYPE_Audio, GUID_NULL}};
  struct PinCase {
    const WCHAR* name;
    BOOL isOutput;
    const WCHAR* connectsTo;
    const TypePair* types;
    UINT typeCount;
  } pins[] = {
      {L"Input", FALSE, L"Output", kAudioDecoderInputTypes, 8},
      {L"Output", TRUE, L"Input", output, 1},
  };
  for (UINT i = 0; i < 2; ++i) {
    const AMOVIESETUP_PIN& pin = f.lpPin[i];
    const PinCase& want = pins[i];
    SCOPED_TRACE(i);
    EXPECT_TRUE(WideEqual(want.name, pin.strName));
    EXPECT_FALSE(pin.bRendered);
    EXPECT_EQ(want.isOutput, pin.bOutput);
    EXPECT_FALSE(pin.bZero);
    EXPECT_FALSE(pin.bMany);
    EXPECT_TRUE(IsEqualCLSID(CLSID_NULL, *pin.clsConnectsToFilter));
    EXPECT_TRUE(WideEqual(want.connectsTo, pin.strConnectsToPin));
    ASSERT_EQ(want.typeCount, pin.nMediaTypes);
    for (UINT t = 0; t < pin.nMediaTypes; ++t) {
      EXPECT_TRUE(IsEqualGUID(want.types[t].major, *pin.lpMediaType[t].clsMajorType)) << "type " << t;
      EXPECT_TRUE(IsEqualGUID(want.types[t].minor, *pin.lpMediaType[t].clsMinorType)) << "type " << t;
    }
  }
}

}  // namespace

#ifndef _WIN32
// Natively DllRegisterServer writes into the test's own hive what the
// platform's registry gets: every class as an in-process server of the
// module, and the filter in DirectShow's filter category with its
// FilterData. (On win32 the Wine tests register the DLL itself.)
namespace {

std::string GuidText(REFGUID guid) {
  WCHAR wide[40];
  StringFromGUID2(guid, wide, 40);
  std::string text;
  for (int i = 0; wide[i]; ++i) text += char(wide[i]);
  return text;
}

std::string ClassKey(REFCLSID clsid) { return "Software\\Classes\\CLSID\\" + GuidText(clsid); }

std::string FilterKey() {
  return ClassKey(CLSID_LegacyAmFilterCategory) + "\\Instance\\" + GuidText(CLSID_HalvoAudioDecoder);
}

// A value of HKEY_LOCAL_MACHINE\key: "<no key>", "<no value>", or its bytes.
std::string Value(const std::string& key, const char* name) {
  HKEY k;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return "<no key>";
  std::string bytes(4096, '\0');
  DWORD size = DWORD(bytes.size()), type = 0;
  const LONG err = RegQueryValueExA(k, name, nullptr, &type, reinterpret_cast<BYTE*>(&bytes[0]), &size);
  RegCloseKey(k);
  if (err != ERROR_SUCCESS) return "<no value>";
  bytes.resize(size);
  if (type == REG_SZ && !bytes.empty() && bytes.back() == 0) bytes.pop_back();
  return bytes;
}

class ModuleRegistration : public module_test::ModuleTest {
 protected:
  ModuleRegistration() : ModuleTest("module_registration", COINIT_MULTITHREADED) {}
};

TEST_F(ModuleRegistration, RegisterTwiceThenUnregisterTwice) {
  WCHAR widePath[MAX_PATH];
  ASSERT_GT(GetModuleFileNameW(module_test::Module().module, widePath, MAX_PATH), 0u);
  std::string path;
  for (int i = 0; widePath[i]; ++i) path += char(widePath[i]);

  ASSERT_EQ(S_OK, DllRegisterServer());
  ASSERT_EQ(S_OK, DllRegisterServer());
  const struct {
    const CLSID* clsid;
    const char* name;
  } classes[] = {{&CLSID_HalvoAudioDecoder, "Halvo MPEG Non-Pro Audio Decoder"},
                 {&CLSID_AudioDecoderPropertyPage, "Audio Decoder Property Page"},
                 {&CLSID_AudioDecoderSettingsPage, "Audio Decoder Settings Page"}};
  for (const auto& c : classes) {
    EXPECT_EQ(c.name, Value(ClassKey(*c.clsid), nullptr));
    EXPECT_EQ(path, Value(ClassKey(*c.clsid) + "\\InprocServer32", nullptr));
    EXPECT_EQ("Both", Value(ClassKey(*c.clsid) + "\\InprocServer32", "ThreadingModel"));
  }
  EXPECT_EQ("Halvo MPEG Non-Pro Audio Decoder", Value(FilterKey(), "FriendlyName"));
  const std::string blob = Value(FilterKey(), "FilterData");
  const ParsedFilterData data = ParseFilterData(std::vector<BYTE>(blob.begin(), blob.end()));
  ASSERT_TRUE(data.ok) << blob;
  ExpectAudioDecoderFilterData(data);

  ASSERT_EQ(S_OK, DllUnregisterServer());
  ASSERT_EQ(S_OK, DllUnregisterServer());
  for (const auto& c : classes) EXPECT_EQ("<no key>", Value(ClassKey(*c.clsid), nullptr));
  EXPECT_EQ("<no key>", Value(FilterKey(), nullptr));
}

}  // namespace
#endif
