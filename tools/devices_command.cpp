#include "tools/devices_command.h"

#include <string>

#include "tools/exit_codes.h"
#include "tools/graph_runner.h"

int ShowSoundDevices(std::FILE* out, std::FILE* err) {
  SoundDeviceList* list = new SoundDeviceList();  // 21 kB: not on the stack
  std::string error;
  const bool ok = ListSoundDevices(list, &error);
  if (!ok) {
    std::fprintf(err, "brellan-decode: %s\n", error.c_str());
  } else if (list->deviceCount == 0) {
    std::fputs("no sound-output devices found\n", out);
  }
  for (uint32_t i = 0; ok && i < list->deviceCount && i < AUDIO_DECODER_MAX_DEVICES; ++i) {
    const SoundDeviceEntry& d = list->devices[i];
    std::fprintf(out, "%u: %.*s (%.*s)\n", static_cast<unsigned>(i), AUDIO_DECODER_NAME_CHARS, d.description,
                 AUDIO_DECODER_NAME_CHARS, d.moduleName);
  }
  delete list;
  return ok ? kExitOk : kExitFailure;
}
