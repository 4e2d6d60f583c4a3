// The DLL's entry point: the base classes keep the instance handle, which
// finds the module's resources and its path for registration.
#include "baseclasses/class_factory.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, void* reserved) {
  return BaseDllMain(instance, reason, reserved);
}
