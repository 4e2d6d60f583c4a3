#pragma once
// Reading back the filter mapper's FilterData value, for the tests of what
// the module registers.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "baseclasses/platform.h"

struct TypePair {
  GUID major, minor;
};

// The decoder's input pin types as the module must announce them, in order.
const TypePair kAudioDecoderInputTypes[] = {
    {MEDIATYPE_MPEG2_PES, MEDIASUBTYPE_MPEG2_AUDIO},    {MEDIATYPE_MPEG2_PES, MEDIASUBTYPE_DOLBY_AC3},
    {MEDIATYPE_MPEG2_PES, MEDIASUBTYPE_DVD_LPCM_AUDIO}, {MEDIATYPE_Audio, MEDIASUBTYPE_MPEG2_AUDIO},
    {MEDIATYPE_Audio, MEDIASUBTYPE_DOLBY_AC3},          {MEDIATYPE_Audio, MEDIASUBTYPE_MPEG1AudioPayload},
    {MEDIATYPE_Audio, MEDIASUBTYPE_MPEG1Audio},         {MEDIATYPE_Audio, MEDIASUBTYPE_MPEG1Payload},
};

// The filter mapper's FilterData (REGFILTER2 in its registry form): a
// header (version, merit, pin count, reserved), then per pin a record
// ("0pi3", flags, instances, type count, medium count, category offset)
// followed by its type records ("0ty3", reserved, major and minor type
// offsets) and medium offsets; the offsets point at GUIDs in the blob.
struct ParsedPin {
  DWORD flags = 0;
  std::vector<TypePair> types;
};
struct ParsedFilterData {
  DWORD version = 0, merit = 0;
  std::vector<ParsedPin> pins;
  bool ok = false;
};

inline ParsedFilterData ParseFilterData(const std::vector<BYTE>& blob) {
  ParsedFilterData f;
  auto dword = [&](size_t at) {
    DWORD v = 0;
    if (at + 4 <= blob.size()) std::memcpy(&v, &blob[at], 4);
    return v;
  };
  auto guid = [&](DWORD at) {
    GUID g = GUID_NULL;
    if (at + sizeof(GUID) <= blob.size()) std::memcpy(&g, &blob[at], sizeof g);
    return g;
  };
  if (blob.size() < 16) return f;
  f.version = dword(0);
  f.merit = dword(4);
  const DWORD pins = dword(8);
  size_t at = 16;
  for (DWORD p = 0; p < pins && p < 16; ++p) {
    if (at + 24 > blob.size() || std::memcmp(&blob[at + 1], "pi3", 3) != 0) return f;
    ParsedPin pin;
    pin.flags = dword(at + 4);
    const DWORD types = dword(at + 12), mediums = dword(at + 16);
    at += 24;
    for (DWORD t = 0; t < types && t < 64; ++t) {
      if (at + 16 > blob.size() || std::memcmp(&blob[at + 1], "ty3", 3) != 0) return f;
      pin.types.push_back({guid(dword(at + 8)), guid(dword(at + 12))});
      at += 16;
    }
    at += 4 * mediums;
    f.pins.push_back(pin);
  }
  f.ok = true;
  return f;
}


// The decoder's registration as FilterData must hold it: merit
// MERIT_DO_NOT_USE, the input pin (no flags) with its eight types in order,
// the output pin with any audio.
inline void ExpectAudioDecoderFilterData(const ParsedFilterData& data) {
  EXPECT_EQ(0x200000u, data.merit);
  ASSERT_EQ(2u, data.pins.size());
  EXPECT_EQ(0u, data.pins[0].flags);
  ASSERT_EQ(8u, data.pins[0].types.size());
  for (size_t i = 0; i < 8; ++i) {
    EXPECT_TRUE(IsEqualGUID(kAudioDecoderInputTypes[i].major, data.pins[0].types[i].major)) << i;
    EXPECT_TRUE(IsEqualGUID(kAudioDecoderInputTypes[i].minor, data.pins[0].types[i].minor)) << i;
  }
  EXPECT_EQ(DWORD(REG_PINFLAG_B_OUTPUT), data.pins[1].flags);
  ASSERT_EQ(1u, data.pins[1].types.size());
  EXPECT_TRUE(IsEqualGUID(MEDIATYPE_Audio, data.pins[1].types[0].major));
  EXPECT_TRUE(IsEqualGUID(GUID_NULL, data.pins[1].types[0].minor));
}
