#pragma once
// Natively there is no DLL to load: a program that links the module calls
// this once to present it as the loader would. It registers the module's
// resources (version, string table, the page's dialog) under the DLL's file
// name, gives the base classes its instance handle, and adds its
// DllGetClassObject to the COM runtime, so that CoCreateInstance finds both
// classes. Later calls return the same handle.

#include "baseclasses/platform.h"

HMODULE LoadBrellanAudioModule();
