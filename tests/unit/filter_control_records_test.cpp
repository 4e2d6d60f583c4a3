// The byte layouts of the control interface's three records, which outside
// clients compile against: every field's offset and size, as C++ and as C
// see them.
#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include "filter/audio_decoder_records.h"

extern "C" const uint32_t* RecordLayoutFromC(size_t* count);

namespace {

#define FIELD(record, field) \
  static_cast<uint32_t>(offsetof(record, field)), static_cast<uint32_t>(sizeof(static_cast<record*>(nullptr)->field))

// The same fields in the same order as the C file lists them.
std::vector<uint32_t> LayoutFromCxx() {
  return {
      sizeof(SoundDeviceList),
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
      sizeof(DecoderStatus),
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
      sizeof(Ac3SettingsRecord),
      FIELD(Ac3SettingsRecord, cbSize),
      FIELD(Ac3SettingsRecord, surroundCompatible),
      FIELD(Ac3SettingsRecord, dialogNormalization),
      FIELD(Ac3SettingsRecord, compressionMode),
      FIELD(Ac3SettingsRecord, ldr),
      FIELD(Ac3SettingsRecord, hdr),
      FIELD(Ac3SettingsRecord, enableLfe),
      FIELD(Ac3SettingsRecord, reserved),
  };
}

// The published layout: record size, then offset and size of each field.
const std::vector<uint32_t> kPublished = {
    // SoundDeviceList
    21164, 0, 4, 4, 4, 8, 4, 12, 20640, 12 + 1032, 1032, 12 + 1032 * 19, 1032, 12, 8, 20, 512, 532, 512, 20652, 512,
    // DecoderStatus
    52, 0, 4, 4, 4, 8, 16, 24, 1, 25, 3, 28, 4, 32, 16, 48, 1, 49, 1, 50, 2,
    // Ac3SettingsRecord
    20, 0, 2, 2, 2, 4, 2, 6, 2, 8, 2, 10, 2, 12, 2, 14, 6,
};

TEST(FilterControlRecords, CxxLayoutIsThePublishedOne) { EXPECT_EQ(LayoutFromCxx(), kPublished); }

TEST(FilterControlRecords, CLayoutIsThePublishedOne) {
  size_t count = 0;
  const uint32_t* c = RecordLayoutFromC(&count);
  EXPECT_EQ(std::vector<uint32_t>(c, c + count), kPublished);
}

}  // namespace
