#pragma once
// "brellan-decode devices": the sound-output devices the decoder filter
// found when it was created, as its control interface lists them.

#include <cstdio>

// One device a line ("N: description (module)"), or "no sound-output
// devices found". Returns kExitOk, or kExitFailure with a message on `err`
// when the filter cannot be created.
int ShowSoundDevices(std::FILE* out, std::FILE* err);
