// The table of the runtime's built-in classes (compat/builtin_classes.h).
// Add a row, and a declaration of its creation function, for each class
// the runtime serves itself.

#include "compat/builtin_classes.h"

#include <uuids.h>

namespace compat {

// compat/mem_allocator.cpp
HRESULT CreateMemoryAllocator(IUnknown* outer, REFIID riid, void** object);

namespace {

const BuiltinClass kBuiltinClasses[] = {
    {&CLSID_MemoryAllocator, CreateMemoryAllocator},
};

}  // namespace

const BuiltinClass* BuiltinClasses(size_t* count) {
  *count = sizeof(kBuiltinClasses) / sizeof(kBuiltinClasses[0]);
  return kBuiltinClasses;
}

}  // namespace compat
