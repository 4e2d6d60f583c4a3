// brellan-decode: decodes or passes through one audio stream to a WAV or raw
// file. See tools/options.h for the command line.

#include <csignal>
#include <cstdio>
#include <string>

#include "settings/registry_key.h"
#include "tools/config_command.h"
#include "tools/decode_run.h"
#include "tools/devices_command.h"
#include "tools/exit_codes.h"
#include "tools/options.h"
#include "tools/platform_io.h"
#include "tools/settings_overlay.h"

#ifndef _WIN32
#include "module/native_module.h"
#endif

namespace {

volatile std::sig_atomic_t gStop = 0;

extern "C" void OnSignal(int signal) { gStop = signal; }

int Decode(const Options& options, CSettingsStore* root) {
  CSettingsOverlay overlay(root);
  for (const SettingAssignment& a : options.sets) overlay.Override(a.setting->name, a.value);
  if (options.spdif) overlay.Override("AC3SPDIFEnabled", 1);
  CatchStopSignals(OnSignal);
  const RunContext context = {stderr, IsTerminal(stderr), &gStop, SettingsLocation()};
  return RunDecode(options, &overlay, context);
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  std::string error;
  if (!ParseOptions(argc, argv, &options, &error)) {
    std::fprintf(stderr, "brellan-decode: %s\n%s", error.c_str(), ShortUsageText());
    return kExitUsage;
  }
  if (options.mode == Options::Mode::kHelp) {
    std::fputs(HelpText(SettingsLocation()).c_str(), stdout);
    return kExitOk;
  }
#ifndef _WIN32
  // The decoder filter's module, linked in, presented to the COM runtime.
  LoadBrellanAudioModule();
#endif
  if (options.mode == Options::Mode::kConfigShow) {
    // Showing writes nothing: the product key is opened only where it exists.
    CRegistryKey existing("Halvo", "Brellan", "2.5", CRegistryKey::Opening::kExisting);
    return ShowSettings(&existing, stdout, stderr, SettingsLocation());
  }
  CRegistryKey root("Halvo", "Brellan", "2.5");
  switch (options.mode) {
    case Options::Mode::kDevices:
      return ShowSoundDevices(stdout, stderr);
    case Options::Mode::kConfigStore:
      return StoreSettings(&root, options.stores, stdout, stderr, SettingsLocation());
    default:
      return Decode(options, &root);
  }
}
