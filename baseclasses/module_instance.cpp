// The module's instance handle, which finds its resources.
#include "baseclasses/class_factory.h"

HINSTANCE g_hInst = nullptr;

HINSTANCE BaseModuleInstance() { return g_hInst ? g_hInst : GetModuleHandleW(nullptr); }
