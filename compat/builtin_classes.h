#pragma once
// The runtime's built-in classes: objects that the platform itself serves
// through CoCreateInstance (memory allocator, filter graph, system clock,
// filter mapper). Each is a creation function; the class table wraps it in
// a class object of its own.

#include <objbase.h>

#include <cstddef>

namespace compat {

// Creates a new object of the class, aggregated by `outer` when it is not
// null (then riid must be IID_IUnknown), and queries it for riid. On
// failure *object is null and the error is returned.
typedef HRESULT (*BuiltinCreator)(IUnknown* outer, REFIID riid, void** object);

struct BuiltinClass {
  const CLSID* clsid;
  BuiltinCreator create;
};

// The built-in classes, in compat/builtin_classes.cpp: each built-in
// object's source adds its row there. *count receives the number of rows;
// a row with a null clsid is skipped.
const BuiltinClass* BuiltinClasses(size_t* count);

}  // namespace compat
