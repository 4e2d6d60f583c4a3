// The class factory template table and the filter's registration data.
#include "module/registration_data.h"

#include "baseclasses/class_factory.h"
#include "filter/audio_decoder_control.h"
#include "filter/audio_decoder_filter.h"
#include "ui/audio_decoder_property_page.h"
#include "ui/settings_property_page.h"

namespace {

// The types announced to the filter mapper; what the pins really accept and
// offer is the pins' own business.
const AMOVIESETUP_MEDIATYPE kInputTypes[] = {
    {&MEDIATYPE_MPEG2_PES, &MEDIASUBTYPE_MPEG2_AUDIO},
    {&MEDIATYPE_MPEG2_PES, &MEDIASUBTYPE_DOLBY_AC3},
    {&MEDIATYPE_MPEG2_PES, &MEDIASUBTYPE_DVD_LPCM_AUDIO},
    {&MEDIATYPE_Audio, &MEDIASUBTYPE_MPEG2_AUDIO},
    {&MEDIATYPE_Audio, &MEDIASUBTYPE_DOLBY_AC3},
    {&MEDIATYPE_Audio, &MEDIASUBTYPE_MPEG1AudioPayload},
    {&MEDIATYPE_Audio, &MEDIASUBTYPE_MPEG1Audio},
    {&MEDIATYPE_Audio, &MEDIASUBTYPE_MPEG1Payload},
};
const AMOVIESETUP_MEDIATYPE kOutputTypes[] = {{&MEDIATYPE_Audio, &MEDIASUBTYPE_NULL}};

// REGFILTERPINS names its strings without const.
WCHAR kInputName[] = L"Input";
WCHAR kOutputName[] = L"Output";
const AMOVIESETUP_PIN kPins[] = {
    {kInputName, FALSE, FALSE, FALSE, FALSE, &CLSID_NULL, L"Output", sizeof kInputTypes / sizeof kInputTypes[0],
     kInputTypes},
    {kOutputName, FALSE, TRUE, FALSE, FALSE, &CLSID_NULL, L"Input", 1, kOutputTypes},
};

const WCHAR kFilterName[] = HALVO_AUDIO_DECODER_NAME_W;

// The creators in the template's form (the filter's own takes WINAPI).
CUnknown* CreateFilter(IUnknown* outer, HRESULT* phr) { return CAudioDecoderFilter::CreateInstance(outer, phr); }

}  // namespace

const AMOVIESETUP_FILTER kAudioDecoderSetup = {&CLSID_HalvoAudioDecoder, kFilterName, MERIT_DO_NOT_USE, 2, kPins};

CFactoryTemplate g_Templates[] = {
    {kFilterName, &CLSID_HalvoAudioDecoder, CreateFilter, nullptr, &kAudioDecoderSetup},
    {L"Audio Decoder Property Page", &CLSID_AudioDecoderPropertyPage, CAudioDecoderPropertyPage::CreateInstance,
     nullptr, nullptr},
    {L"Audio Decoder Settings Page", &CLSID_AudioDecoderSettingsPage, CSettingsPropertyPage::CreateInstance, nullptr,
     nullptr},
};
int g_cTemplates = sizeof g_Templates / sizeof g_Templates[0];
