#pragma once
// The decoder filter, made by its module's class factory: natively the
// module is linked into the program, which presents it to the COM runtime
// at start (LoadBrellanAudioModule); on Windows brellan_audio.ax is loaded from the tool's own
// folder and asked through its DllGetClassObject, so that no registration
// is needed and the filter is the one shipped beside the tool.

#include <string>

#include <dshow.h>

// A new decoder filter (one reference, the caller's) in *filter, or false
// with a sentence saying why in *error.
bool CreateDecoderFilter(IBaseFilter** filter, std::string* error);

// A COM result as messages give it: "0x80004005".
std::string HexResult(HRESULT hr);
