#pragma once
// One decoding run of brellan-decode: reads the input, recognises or takes
// its kind, demultiplexes a program stream, and sends the stream through the
// decoder filter in a graph (or into the target the caller gives); writes the output under a temporary name and renames it at
// the end, then prints a one-line summary.

#include <csignal>
#include <cstdio>
#include <string>

#include "settings/settings_store.h"
#include "tools/options.h"
#include "tools/stream_target.h"

struct RunContext {
  std::FILE* messages;                       // errors, warnings, progress and summary
  bool progress;                             // show the progress line (messages is a terminal)
  const volatile std::sig_atomic_t* stop;    // a signal handler sets the signal's number; may be null
  std::string settingsLocation;              // where the settings live, for messages
  // Where the stream goes (not owned, one run's): null for the decoder
  // filter in a graph; the tests put the decoders fed directly in its place.
  IStreamTarget* target = nullptr;
};

// Runs options.mode kDecode. The output-pin settings (AC3SPDIFEnabled,
// SPDIFoutOnly) are read from `store` and written back, as the filter
// does; pass an overlay to keep the run's own values out of the store.
// Returns the exit status: kExitOk, kExitUsage (an option that does not fit
// the input), kExitFailure (with one message line naming the file and what
// to do) or, when *stop was set, ExitStatusForSignal(*stop). On any failure
// no output file is left, and an older OUTPUT stays as it was. Before
// anything is opened the paths are checked: an empty OUTPUT, a directory, or
// an OUTPUT that is the INPUT file itself (by any name or link) is a usage
// error.
int RunDecode(const Options& options, CSettingsStore* store, const RunContext& context);
