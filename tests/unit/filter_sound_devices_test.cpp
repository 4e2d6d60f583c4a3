// The filter's table of sound-output devices, filled by the enumeration
// callback as the platform reports devices: the primary driver (no GUID)
// first, then the devices, at most 20 stored and 19 counted.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

#include "filter/sound_devices.h"

namespace {

GUID DeviceGuid(int i) {
  GUID g = {};
  g.Data1 = 0x1000u + static_cast<unsigned>(i);
  return g;
}

// Reports the primary driver, then `devices` devices, as the platform does;
// returns how many callbacks were made before the callback stopped it.
int Enumerate(SoundDeviceTable* table, int devices) {
  std::memset(table, 0, sizeof *table);
  if (!CollectSoundDevice(nullptr, "Primary Sound Driver", "", table)) return 1;
  for (int i = 0; i < devices; ++i) {
    GUID g = DeviceGuid(i);
    const std::string name = "Out " + std::to_string(i), module = "mod" + std::to_string(i);
    if (!CollectSoundDevice(&g, name.c_str(), module.c_str(), table)) return i + 2;
  }
  return devices + 1;
}

TEST(FilterSoundDevices, TableAndCountByNumberOfDevices) {
  struct Case {
    int devices;
    uint32_t stored, counted;
    int callbacks;  // the 21st device stops the enumeration
  } cases[] = {{0, 0, 0, 1}, {3, 3, 3, 4}, {19, 19, 19, 20}, {20, 20, 19, 21}, {25, 20, 19, 22}};
  for (const Case& c : cases) {
    SoundDeviceTable table;
    EXPECT_EQ(c.callbacks, Enumerate(&table, c.devices)) << c.devices;
    uint32_t stored = 0;
    for (const SoundDevice& d : table.devices) stored += d.used;
    EXPECT_EQ(c.stored, stored) << c.devices;
    EXPECT_EQ(c.counted, CountSoundDevices(table)) << c.devices;
    for (uint32_t i = 0; i < c.stored; ++i) {
      EXPECT_STREQ(("Out " + std::to_string(i)).c_str(), table.devices[i].description);
      EXPECT_STREQ(("mod" + std::to_string(i)).c_str(), table.devices[i].moduleName);
      const GUID g = DeviceGuid(int(i));
      EXPECT_EQ(0, std::memcmp(&g, &table.devices[i].guid, sizeof g));
    }
  }
}

TEST(FilterSoundDevices, PrimaryDriverRestartsAtEntryZeroAndNamesAreCut) {
  SoundDeviceTable table;
  Enumerate(&table, 2);
  // A second primary driver in the same enumeration starts over at entry 0.
  GUID g = DeviceGuid(9);
  const std::string longName(700, 'x');
  EXPECT_TRUE(CollectSoundDevice(nullptr, "Primary Sound Driver", "", &table));
  EXPECT_TRUE(CollectSoundDevice(&g, longName.c_str(), nullptr, &table));
  EXPECT_EQ(std::string(511, 'x'), table.devices[0].description);
  EXPECT_STREQ("", table.devices[0].moduleName);
  EXPECT_STREQ("Out 1", table.devices[1].description);
  EXPECT_EQ(2u, CountSoundDevices(table));
}

// Each enumeration keeps its own counter: two on two threads at once fill
// their own tables from entry 0.
TEST(FilterSoundDevices, EnumerationsOnTwoThreadsDoNotShareACounter) {
  SoundDeviceTable a, b;
  for (int round = 0; round < 200; ++round) {
    std::thread t1([&] { Enumerate(&a, 5); });
    std::thread t2([&] { Enumerate(&b, 7); });
    t1.join();
    t2.join();
    ASSERT_EQ(5u, CountSoundDevices(a));
    ASSERT_EQ(7u, CountSoundDevices(b));
    ASSERT_STREQ("Out 0", a.devices[0].description);
    ASSERT_STREQ("Out 0", b.devices[0].description);
  }
}

// The platform's own list goes through the same table (what it holds
// depends on the machine; the limits do not).
TEST(FilterSoundDevices, PlatformEnumeration) {
  SoundDeviceTable table;
  const uint32_t count = FindSoundDevices(&table);
  EXPECT_LE(count, 19u);
  for (uint32_t i = 0; i < count; ++i) EXPECT_EQ(1, table.devices[i].used);
  for (uint32_t i = count; i < 19; ++i) EXPECT_EQ(0, table.devices[i].used);
}

}  // namespace
