#include "filter/sound_devices.h"

#include <dsound.h>

#include <cstring>

namespace {

const uint32_t kMaxListed = AUDIO_DECODER_MAX_DEVICES - 1;

void CopyName(char (&to)[AUDIO_DECODER_NAME_CHARS], const char* from) {
  if (!from) from = "";
  std::strncpy(to, from, sizeof to - 1);
  to[sizeof to - 1] = '\0';
}

}  // namespace

BOOL CALLBACK CollectSoundDevice(GUID* guid, const char* description, const char* module, void* context) {
  SoundDeviceTable* table = static_cast<SoundDeviceTable*>(context);
  if (table->counter >= AUDIO_DECODER_MAX_DEVICES) {
    table->counter = 0;
    return FALSE;
  }
  if (!guid) {
    table->counter = 0;
    return TRUE;
  }
  SoundDevice& d = table->devices[table->counter++];
  d.used = 1;
  d.guid = *guid;
  CopyName(d.moduleName, module);
  CopyName(d.description, description);
  return TRUE;
}

uint32_t CountSoundDevices(const SoundDeviceTable& table) {
  uint32_t n = 0;
  while (n < kMaxListed && table.devices[n].used) ++n;
  return n;
}

uint32_t FindSoundDevices(SoundDeviceTable* table) {
  std::memset(table, 0, sizeof *table);
  DirectSoundEnumerateA(CollectSoundDevice, table);
  return CountSoundDevices(*table);
}
