/* The control interface's records as a C compiler lays them out: the C++
 * test compares these with the fixed layout and with C++'s offsetof. */
#include <stddef.h>

#include "filter/audio_decoder_records.h"

_Static_assert(sizeof(SoundDeviceList) == 21164, "SoundDeviceList is 21164 bytes");
_Static_assert(sizeof(DecoderStatus) == 52, "DecoderStatus is 52 bytes");
_Static_assert(sizeof(Ac3SettingsRecord) == 20, "Ac3SettingsRecord is 20 bytes");

#define FIELD(record, field) (uint32_t) offsetof(record, field), (uint32_t) sizeof(((record*)0)->field)

static const uint32_t kLayoutC[] = {
    (uint32_t)sizeof(SoundDeviceList),
    FIELD(SoundDeviceList, cbSize),
    FIELD(SoundDeviceList, deviceCount),
    FIELD(SoundDeviceList, selectedDevice),
    FIELD(SoundDeviceList, devices),
    FIELD(SoundDeviceList, devices[1]),
    FIELD(SoundDeviceList, devices[19]),
    FIELD(SoundDeviceList, devices[0].reserved),
    FIELD(SoundDeviceList, devices[0].moduleName),
    FIELD(SoundDeviceList, devices[0].description),
    FIELD(SoundDeviceList, downstreamName),
    (uint32_t)sizeof(DecoderStatus),
    FIELD(DecoderStatus, cbSize),
    FIELD(DecoderStatus, streamCode),
    FIELD(DecoderStatus, inputFormat),
    FIELD(DecoderStatus, compressedInput),
    FIELD(DecoderStatus, reserved1),
    FIELD(DecoderStatus, outputMode),
    FIELD(DecoderStatus, outputFormat),
    FIELD(DecoderStatus, passthroughActive),
    FIELD(DecoderStatus, spdifEnabled),
    FIELD(DecoderStatus, reserved2),
    (uint32_t)sizeof(Ac3SettingsRecord),
    FIELD(Ac3SettingsRecord, cbSize),
    FIELD(Ac3SettingsRecord, surroundCompatible),
    FIELD(Ac3SettingsRecord, dialogNormalization),
    FIELD(Ac3SettingsRecord, compressionMode),
    FIELD(Ac3SettingsRecord, ldr),
    FIELD(Ac3SettingsRecord, hdr),
    FIELD(Ac3SettingsRecord, enableLfe),
    FIELD(Ac3SettingsRecord, reserved),
};

const uint32_t* RecordLayoutFromC(size_t* count) {
  *count = sizeof kLayoutC / sizeof kLayoutC[0];
  return kLayoutC;
}
