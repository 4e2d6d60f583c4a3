// The data the module registers: the two class factory templates and the
// filter's registration data, against the lists the filter mapper must get.
// (The win32 Wine tests read the same back from a registered DLL.)
#include <gtest/gtest.h>

#include "baseclasses/class_factory.h"
#include "baseclasses/wide_string.h"
#include "filter/audio_decoder_control.h"
#include "filter/audio_decoder_filter.h"
#include "module/registration_data.h"

namespace {

TEST(ModuleRegistrationData, TwoTemplatesFilterThenPage) {
  ASSERT_EQ(2, g_cTemplates);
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
  EXPECT_FALSE(IsEqualCLSID(CLSID_HalvoAudioDecoder, CLSID_AudioDecoderPropertyPage));
}

struct TypePair {
  const GUID* major;
  const GUID* minor;
};

TEST(ModuleRegistrationData, FilterNameMeritPinsAndTypes) {
  const AMOVIESETUP_FILTER& f = kAudioDecoderSetup;
  EXPECT_TRUE(IsEqualCLSID(CLSID_HalvoAudioDecoder, *f.clsID));
  EXPECT_TRUE(WideEqual(L"Halvo MPEG Non-Pro Audio Decoder", f.strName));
  EXPECT_EQ(0x200000u, f.dwMerit);
  ASSERT_EQ(2u, f.nPins);

  const TypePair input[] = {
      {&MEDIATYPE_MPEG2_PES, &MEDIASUBTYPE_MPEG2_AUDIO},    {&MEDIATYPE_MPEG2_PES, &MEDIASUBTYPE_DOLBY_AC3},
      {&MEDIATYPE_MPEG2_PES, &MEDIASUBTYPE_DVD_LPCM_AUDIO}, {&MEDIATYPE_Audio, &MEDIASUBTYPE_MPEG2_AUDIO},
      {&MEDIATYPE_Audio, &MEDIASUBTYPE_DOLBY_AC3},          {&MEDIATYPE_Audio, &MEDIASUBTYPE_MPEG1AudioPayload},
      {&MEDIATYPE_Audio, &MEDIASUBTYPE_MPEG1Audio},         {&MEDIATYPE_Audio, &MEDIASUBTYPE_MPEG1Payload},
  };
  const TypePair output[] = {{&MEDIATYPE_Audio, &GUID_NULL}};
  struct PinCase {
    const WCHAR* name;
    BOOL isOutput;
    const WCHAR* connectsTo;
    const TypePair* types;
    UINT typeCount;
  } pins[] = {
      {L"Input", FALSE, L"Output", input, 8},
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
      EXPECT_TRUE(IsEqualGUID(*want.types[t].major, *pin.lpMediaType[t].clsMajorType)) << "type " << t;
      EXPECT_TRUE(IsEqualGUID(*want.types[t].minor, *pin.lpMediaType[t].clsMinorType)) << "type " << t;
    }
  }
}

}  // namespace
