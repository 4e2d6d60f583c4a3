// compat's DirectSoundEnumerateA over injected ALSA device lists.
#include <gtest/gtest.h>

#include <dsound.h>

#include <brellan_com.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

struct Entry {
  bool hasGuid;
  GUID guid;
  std::string description;
  std::string module;
};

struct Walk {
  std::vector<Entry> entries;
  size_t stopAfter = 1000;
};

BOOL CALLBACK Record(LPGUID guid, LPCSTR description, LPCSTR module, LPVOID context) {
  auto* walk = static_cast<Walk*>(context);
  Entry entry{guid != nullptr, guid ? *guid : GUID_NULL, description, module};
  walk->entries.push_back(entry);
  return walk->entries.size() < walk->stopAfter ? TRUE : FALSE;
}

std::vector<Entry> Enumerate(const char* pcm, const char* cards, size_t stopAfter = 1000) {
  Walk walk;
  walk.stopAfter = stopAfter;
  EXPECT_EQ(DS_OK, BrellanEnumerateSoundDevices(pcm, cards, Record, &walk));
  return walk.entries;
}

const char kPcm[] =
    "00-00: ALC892 Analog : ALC892 Analog : playback 1 : capture 1\n"
    "00-02: ALC892 Alt Analog : ALC892 Alt Analog : capture 1\n"
    "01-03: HDMI 0 : HDMI 0 : playback 1\n";
const char kCards[] =
    " 0 [PCH            ]: HDA-Intel - HDA Intel PCH\n"
    "                      HDA Intel PCH at 0xf7f10000 irq 32\n"
    " 1 [NVidia         ]: HDA-Intel - HDA NVidia\n"
    "                      HDA NVidia at 0xf7080000 irq 17\n";

TEST(CompatSoundDevices, PrimaryDriverThenEachPlaybackDevice) {
  std::vector<Entry> entries = Enumerate(kPcm, kCards);
  ASSERT_EQ(3u, entries.size());
  EXPECT_FALSE(entries[0].hasGuid);
  EXPECT_EQ("Primary Sound Driver", entries[0].description);
  EXPECT_EQ("", entries[0].module);
  EXPECT_EQ("ALC892 Analog (HDA Intel PCH)", entries[1].description);
  EXPECT_EQ("hw:0,0", entries[1].module);
  EXPECT_EQ("HDMI 0 (HDA NVidia)", entries[2].description);  // the capture-only device is left out
  EXPECT_EQ("hw:1,3", entries[2].module);
  EXPECT_TRUE(entries[1].hasGuid && entries[2].hasGuid);
  EXPECT_FALSE(entries[1].guid == entries[2].guid);
  EXPECT_FALSE(entries[1].guid == GUID_NULL);
}

TEST(CompatSoundDevices, GuidDependsOnTheDeviceNotOnTheCardNumber) {
  std::vector<Entry> first = Enumerate(kPcm, kCards);
  std::vector<Entry> again = Enumerate(kPcm, kCards);
  ASSERT_EQ(3u, again.size());
  EXPECT_TRUE(first[1].guid == again[1].guid);
  EXPECT_TRUE(first[2].guid == again[2].guid);

  // The same cards numbered the other way round keep their devices' GUIDs.
  const char swappedPcm[] =
      "00-03: HDMI 0 : HDMI 0 : playback 1\n"
      "01-00: ALC892 Analog : ALC892 Analog : playback 1 : capture 1\n";
  const char swappedCards[] =
      " 0 [NVidia         ]: HDA-Intel - HDA NVidia\n"
      " 1 [PCH            ]: HDA-Intel - HDA Intel PCH\n";
  std::vector<Entry> swapped = Enumerate(swappedPcm, swappedCards);
  ASSERT_EQ(3u, swapped.size());
  EXPECT_TRUE(swapped[1].guid == first[2].guid);
  EXPECT_TRUE(swapped[2].guid == first[1].guid);
}

TEST(CompatSoundDevices, FallbacksAndAStoppedWalk) {
  // Without the pcm list: one entry per card.
  std::vector<Entry> cardsOnly = Enumerate(nullptr, kCards);
  ASSERT_EQ(3u, cardsOnly.size());
  EXPECT_EQ("HDA Intel PCH", cardsOnly[1].description);
  EXPECT_EQ("hw:0", cardsOnly[1].module);
  // Without the cards list: device names alone.
  std::vector<Entry> pcmOnly = Enumerate(kPcm, nullptr);
  ASSERT_EQ(3u, pcmOnly.size());
  EXPECT_EQ("ALC892 Analog", pcmOnly[1].description);
  // Neither: the primary driver alone; garbage lines are skipped.
  EXPECT_EQ(1u, Enumerate(nullptr, nullptr).size());
  EXPECT_EQ(1u, Enumerate("nonsense\n:::\n-1-0: x : y : playback 1\n", "[\n]:\n").size());
  // FALSE from the callback ends the walk.
  EXPECT_EQ(1u, Enumerate(kPcm, kCards, 1).size());
  EXPECT_EQ(2u, Enumerate(kPcm, kCards, 2).size());
  EXPECT_EQ(DSERR_INVALIDPARAM, BrellanEnumerateSoundDevices(kPcm, kCards, nullptr, nullptr));
}

TEST(CompatSoundDevices, MachineListStartsWithThePrimaryDriver) {
  Walk walk;
  ASSERT_EQ(DS_OK, DirectSoundEnumerateA(Record, &walk));
  ASSERT_FALSE(walk.entries.empty());
  EXPECT_FALSE(walk.entries[0].hasGuid);
  EXPECT_EQ("Primary Sound Driver", walk.entries[0].description);
}

}  // namespace
