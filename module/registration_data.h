#pragma once
// What the module registers: its class factory templates (g_Templates, in
// class_factory.h) and the filter's registration data for the filter mapper.

#include "baseclasses/setup.h"

// "Halvo MPEG Non-Pro Audio Decoder", merit MERIT_DO_NOT_USE: graph builders
// never insert it on their own; applications add it explicitly.
extern const AMOVIESETUP_FILTER kAudioDecoderSetup;
