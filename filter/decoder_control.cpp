// IAudioDecoderControl of CAudioDecoderFilter. The methods take no lock (see
// the table of audio_decoder_filter.h), so a status read while streaming may
// mix old and new values.
#include <cstring>

#include "filter/audio_decoder_filter.h"
#include "filter/input_pin.h"
#include "filter/output_pin.h"
#include "settings/decoder_settings.h"
#include "settings/registry_key.h"

namespace {

bool LowByte(BOOL on) { return (on & 0xFF) != 0; }

// The AC-3 settings record's fields by registry name. GetAc3Settings reads
// and SetAc3Settings writes them in two different orders, on purpose: they
// are the orders in which the filter has always touched the store, and a
// store that fails partway (a full disk, a key made read-only) or a program
// that watches the key sees the values go in exactly this sequence. Keep both.
struct Ac3Field {
  DecoderSettingIndex setting;
  uint16_t Ac3SettingsRecord::*field;
};
const Ac3Field kReadOrder[] = {
    {kSettingCompressionMode, &Ac3SettingsRecord::compressionMode},
    {kSettingEnableLfe, &Ac3SettingsRecord::enableLfe},
    {kSettingDialogNormalization, &Ac3SettingsRecord::dialogNormalization},
    {kSettingHdr, &Ac3SettingsRecord::hdr},
    {kSettingLdr, &Ac3SettingsRecord::ldr},
    {kSettingSurroundCompatible, &Ac3SettingsRecord::surroundCompatible},
};
const Ac3Field kWriteOrder[] = {
    {kSettingCompressionMode, &Ac3SettingsRecord::compressionMode},
    {kSettingDialogNormalization, &Ac3SettingsRecord::dialogNormalization},
    {kSettingHdr, &Ac3SettingsRecord::hdr},
    {kSettingLdr, &Ac3SettingsRecord::ldr},
    {kSettingSurroundCompatible, &Ac3SettingsRecord::surroundCompatible},
    {kSettingEnableLfe, &Ac3SettingsRecord::enableLfe},
};

}  // namespace

STDMETHODIMP CAudioDecoderFilter::GetSoundDevices(SoundDeviceList* list) {
  if (!list || list->cbSize != sizeof(SoundDeviceList)) return E_INVALIDARG;
  std::memset(list, 0, sizeof *list);
  list->cbSize = sizeof(SoundDeviceList);
  list->deviceCount = deviceCount;
  list->selectedDevice = selectedDevice;
  std::memcpy(list->downstreamName, downstreamName, sizeof list->downstreamName);
  for (uint32_t i = 0; i < deviceCount; ++i) {
    std::memcpy(list->devices[i].moduleName, devices.devices[i].moduleName, sizeof list->devices[i].moduleName);
    std::memcpy(list->devices[i].description, devices.devices[i].description, sizeof list->devices[i].description);
  }
  return S_OK;
}

uint32_t CAudioDecoderFilter::StatusStreamCode() const {
  switch (CurrentSlot()) {
    case kDecoderLpcm:
      return AUDIO_STREAM_LPCM;
    case kDecoderMpeg:
      return streamKind.load(std::memory_order_relaxed);
    case kDecoderAc3:
    case kDecoderAc3Spdif:
      return AUDIO_STREAM_AC3;
    case kDecoderDtsSpdif:
      return AUDIO_STREAM_DTS;
  }
  return AUDIO_STREAM_NONE;
}

uint32_t CAudioDecoderFilter::StatusOutputMode() const {
  if (outputPin->SpdifEnabled()) return AUDIO_OUTPUT_SPDIF;
  if (CurrentSlot() == kDecoderAc3 && outputPin->SurroundCompatible()) return AUDIO_OUTPUT_SURROUND_COMPATIBLE;
  return AUDIO_OUTPUT_STEREO;
}

STDMETHODIMP CAudioDecoderFilter::GetStatus(DecoderStatus* status) {
  if (!status || status->cbSize != sizeof(DecoderStatus)) return E_INVALIDARG;
  std::memset(status, 0, sizeof *status);
  status->cbSize = sizeof(DecoderStatus);
  status->streamCode = StatusStreamCode();
  for (int i = 0; i < 4; ++i) {
    status->inputFormat[i] = inputFormat[i].load(std::memory_order_relaxed);
    status->outputFormat[i] = outputFormat[i].load(std::memory_order_relaxed);
  }
  status->compressedInput = compressedInput.load(std::memory_order_relaxed) ? 1 : 0;
  status->outputMode = StatusOutputMode();
  status->passthroughActive = passthroughActive.load(std::memory_order_relaxed) ? 1 : 0;
  status->spdifEnabled = outputPin->SpdifEnabled() ? 1 : 0;
  return S_OK;
}

STDMETHODIMP CAudioDecoderFilter::SetSpdifOutput(BOOL on) {
  if (outputPin->IsConnected() || inputPin->IsConnected()) return E_FAIL;
  outputPin->SetSpdifEnabled(LowByte(on));
  return S_OK;
}

STDMETHODIMP CAudioDecoderFilter::SetMute(BOOL on) {
  muted.store(LowByte(on), std::memory_order_relaxed);
  return S_OK;
}

STDMETHODIMP CAudioDecoderFilter::GetAc3Settings(Ac3SettingsRecord* record) {
  if (!record) return E_POINTER;
  if (!settings) return S_OK;
  for (const Ac3Field& f : kReadOrder) {
    uint16_t& field = record->*f.field;
    settings->GetWordAt(kDecoderSettingsPath, kDecoderSettings[f.setting].name, &field, field);
  }
  return S_OK;
}

STDMETHODIMP CAudioDecoderFilter::SetAc3Settings(const Ac3SettingsRecord* record) {
  if (!record) return E_POINTER;
  if (record->cbSize != sizeof(Ac3SettingsRecord)) return S_FALSE;
  if (!settings) return S_OK;
  for (const Ac3Field& f : kWriteOrder) {
    settings->SetDwordAt(kDecoderSettingsPath, kDecoderSettings[f.setting].name, record->*f.field);
  }
  return S_OK;
}
