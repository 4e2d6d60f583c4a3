// Makes DEFINE_GUID define the GUIDs it names (in this translation unit)
// instead of declaring them.
#ifndef INITGUID
#define INITGUID
#endif
#include <guiddef.h>
