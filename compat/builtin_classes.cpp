// The table of the runtime's built-in classes (compat/builtin_classes.h).
// Add a row, and a declaration of its creation function, for each class
// the runtime serves itself.

#include "compat/builtin_classes.h"

#include <uuids.h>

namespace compat {

// compat/mem_allocator.cpp, compat/filter_graph.cpp, compat/reference_clock.cpp,
// compat/filter_mapper.cpp
HRESULT CreateMemoryAllocator(IUnknown* outer, REFIID riid, void** object);
HRESULT CreateFilterMapper(IUnknown* outer, REFIID riid, void** object);
HRESULT CreateFilterGraph(IUnknown* outer, REFIID riid, void** object);
HRESULT CreateSystemClock(IUnknown* outer, REFIID riid, void** object);

namespace {

const BuiltinClass kBuiltinClasses[] = {
    {&CLSID_MemoryAllocator, CreateMemoryAllocator},
    {&CLSID_FilterGraph, CreateFilterGraph},
    {&CLSID_SystemClock, CreateSystemClock},
    {&CLSID_FilterMapper2, CreateFilterMapper},
};

}  // namespace

const BuiltinClass* BuiltinClasses(size_t* count) {
  *count = sizeof(kBuiltinClasses) / sizeof(kBuiltinClasses[0]);
  return kBuiltinClasses;
}

}  // namespace compat
