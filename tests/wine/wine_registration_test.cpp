// brellan_audio.ax registered with Wine's regsvr32 in a prefix of its own:
// the class keys, the filter as IFilterMapper2 lists it (name, merit, pins
// and types, read back from the mapper's FilterData), and nothing of the
// module left after regsvr32 /u. Registering twice and unregistering twice
// both succeed.
#include <gtest/gtest.h>

#include <iostream>
#include <vector>

#include <dshow.h>

#include "filter/audio_decoder_control.h"
#include "filter/audio_decoder_filter.h"
#include "tests/support/filter_data.h"
#include "tests/wine/wine_module.h"

namespace {

using namespace wine_module;

const char kFilterName[] = "Halvo MPEG Non-Pro Audio Decoder";


std::string Narrow(const WCHAR* w) {
  std::string s;
  for (; w && *w; ++w) s += char(*w);
  return s;
}

// The FilterData blob of our filter among those the mapper lists for one
// type on the input (or output) side at merit `merit` or more; empty when it
// is not listed.
std::vector<BYTE> ListedFilterData(const TypePair& type, bool output, DWORD merit, bool* listed) {
  *listed = false;
  std::vector<BYTE> data;
  ComRef<IFilterMapper2> mapper;
  EXPECT_EQ(S_OK, CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper2,
                                   mapper.OutVoid()));
  if (!mapper) return data;
  GUID types[2] = {type.major, type.minor};
  ComRef<IEnumMoniker> found;
  EXPECT_EQ(S_OK, mapper->EnumMatchingFilters(found.Out(), 0, FALSE, merit, !output, output ? 0 : 1,
                                              output ? nullptr : types, nullptr, nullptr, FALSE, output,
                                              output ? 1 : 0, output ? types : nullptr, nullptr, nullptr));
  if (!found) return data;
  IMoniker* moniker = nullptr;
  while (found->Next(1, &moniker, nullptr) == S_OK) {
    ComRef<IPropertyBag> bag;
    if (SUCCEEDED(moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, bag.OutVoid()))) {
      VARIANT v;
      VariantInit(&v);
      if (SUCCEEDED(bag->Read(L"FriendlyName", &v, nullptr)) && v.vt == VT_BSTR && Narrow(v.bstrVal) == kFilterName) {
        *listed = true;
        VariantClear(&v);
        if (SUCCEEDED(bag->Read(L"FilterData", &v, nullptr)) && v.vt == (VT_ARRAY | VT_UI1)) {
          void* bytes = nullptr;
          SafeArrayAccessData(v.parray, &bytes);
          data.assign(static_cast<BYTE*>(bytes), static_cast<BYTE*>(bytes) + v.parray->rgsabound[0].cElements);
          SafeArrayUnaccessData(v.parray);
        }
      }
      VariantClear(&v);
    }
    moniker->Release();
  }
  return data;
}

// Every class key under HKEY_CLASSES_ROOT\CLSID whose in-process server is
// the module.
std::vector<std::string> ClassesServedByTheModule() {
  std::vector<std::string> keys;
  HKEY clsid;
  if (RegOpenKeyExA(HKEY_CLASSES_ROOT, "CLSID", 0, KEY_READ, &clsid) != ERROR_SUCCESS) return keys;
  char name[256];
  for (DWORD i = 0;; ++i) {
    DWORD size = sizeof name;
    if (RegEnumKeyExA(clsid, i, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    std::string server = ClassesString(std::string("CLSID\\") + name + "\\InprocServer32", nullptr);
    for (char& c : server) c = char(tolower(c));
    if (server.find("brellan_audio.ax") != std::string::npos) keys.push_back(name);
  }
  RegCloseKey(clsid);
  return keys;
}

class WineRegistration : public ::testing::Test {
 protected:
  void SetUp() override { com = CoInitializeEx(nullptr, COINIT_MULTITHREADED); }
  void TearDown() override {
    if (SUCCEEDED(com)) CoUninitialize();
  }
  HRESULT com = E_FAIL;
};

TEST_F(WineRegistration, RegisterListAndUnregister) {
  ASSERT_EQ(0, Regsvr32("")) << "regsvr32 " << DllPath();
  ASSERT_EQ(0, Regsvr32("")) << "registering again";

  // Every class as an in-process server of the DLL.
  const struct {
    const CLSID* clsid;
    const char* name;
  } classes[] = {{&CLSID_HalvoAudioDecoder, kFilterName},
                 {&CLSID_AudioDecoderPropertyPage, "Audio Decoder Property Page"},
                 {&CLSID_AudioDecoderSettingsPage, "Audio Decoder Settings Page"}};
  for (const auto& c : classes) {
    const std::string key = ClassKey(*c.clsid);
    EXPECT_EQ(c.name, ClassesString(key, nullptr));
    EXPECT_EQ(0, _stricmp(DllPath().c_str(), ClassesString(key + "\\InprocServer32", nullptr).c_str()))
        << ClassesString(key + "\\InprocServer32", nullptr);
    EXPECT_EQ("Both", ClassesString(key + "\\InprocServer32", "ThreadingModel"));
    std::cout << "HKCR\\" << key << " = \"" << ClassesString(key, nullptr) << "\", InprocServer32 \""
              << ClassesString(key + "\\InprocServer32", nullptr) << "\"\n";
  }
  EXPECT_EQ(3u, ClassesServedByTheModule().size());

  // Listed for each of its input types, at merit 0 and at MERIT_DO_NOT_USE,
  // and no longer above its merit.
  bool listed = false;
  for (const TypePair& t : kAudioDecoderInputTypes) {
    ListedFilterData(t, false, 0, &listed);
    EXPECT_TRUE(listed);
    ListedFilterData(t, false, MERIT_DO_NOT_USE, &listed);
    EXPECT_TRUE(listed);
    ListedFilterData(t, false, MERIT_DO_NOT_USE + 1, &listed);
    EXPECT_FALSE(listed);
  }
  ListedFilterData({MEDIATYPE_Video, MEDIASUBTYPE_NULL}, false, 0, &listed);
  EXPECT_FALSE(listed) << "a type of no pin";
  const std::vector<BYTE> blob = ListedFilterData({MEDIATYPE_Audio, MEDIASUBTYPE_PCM}, true, 0, &listed);
  EXPECT_TRUE(listed) << "any audio on the output";

  // The registration data as the mapper keeps it.
  const ParsedFilterData data = ParseFilterData(blob);
  ASSERT_TRUE(data.ok) << blob.size() << " bytes of FilterData";
  ExpectAudioDecoderFilterData(data);
  ASSERT_EQ(2u, data.pins.size());
  std::cout << "filter mapper: \"" << kFilterName << "\" FilterData version " << data.version << ", merit 0x" << std::hex
            << data.merit << std::dec << ", pins: input (flags " << data.pins[0].flags << ", "
            << data.pins[0].types.size() << " types), output (flags " << data.pins[1].flags << ", "
            << data.pins[1].types.size() << " type)\n";

  ASSERT_EQ(0, Regsvr32("/u")) << "regsvr32 /u";
  ASSERT_EQ(0, Regsvr32("/u")) << "unregistering again";
  for (const auto& c : classes) EXPECT_EQ("<no key>", ClassesString(ClassKey(*c.clsid), nullptr));
  EXPECT_TRUE(ClassesServedByTheModule().empty());
  EXPECT_EQ("<no key>", ClassesString(ClassKey(CLSID_LegacyAmFilterCategory) + "\\Instance\\" +
                                          ClassKey(CLSID_HalvoAudioDecoder).substr(6),
                                      nullptr));
  ListedFilterData(kAudioDecoderInputTypes[4], false, 0, &listed);
  EXPECT_FALSE(listed);
}

}  // namespace
