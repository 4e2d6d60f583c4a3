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
  std::memcpy(list->downstreamName, status.DownstreamName(), sizeof list->downstreamName);
  for (uint32_t i = 0; i < deviceCount; ++i) {
    std::memcpy(list->devices[i].moduleName, devices.devices[i].moduleName, sizeof list->devices[i].moduleName);
    std::memcpy(list->devices[i].description, devices.devices[i].description, sizeof list->devices[i].description);
  }
  return S_OK;
}

STDMETHODIMP CAudioDecoderFilter::GetStatus(DecoderStatus* record) {
  if (!record || record->cbSize != sizeof(DecoderStatus)) return E_INVALIDARG;
  std::memset(record, 0, sizeof *record);
  record->cbSize = sizeof(DecoderStatus);
  status.Report(record, CurrentSlot(), outputPin->SpdifEnabled());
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
  if (!store) return S_OK;
  for (const Ac3Field& f : kReadOrder) {
    uint16_t& field = record->*f.field;
    store->GetWordAt(kDecoderSettingsPath, kDecoderSettings[f.setting].name, &field, field);
  }
  return S_OK;
}

STDMETHODIMP CAudioDecoderFilter::SetAc3Settings(const Ac3SettingsRecord* record) {
  if (!record) return E_POINTER;
  if (record->cbSize != sizeof(Ac3SettingsRecord)) return S_FALSE;
  if (!store) return S_OK;
  for (const Ac3Field& f : kWriteOrder) {
    store->SetDwordAt(kDecoderSettingsPath, kDecoderSettings[f.setting].name, record->*f.field);
  }
  return S_OK;
}
