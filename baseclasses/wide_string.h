// Small helpers for NUL-terminated WCHAR strings, whatever the width of
// WCHAR (16 bits on Windows, wchar_t natively).
#pragma once

#include <cstddef>

#include "baseclasses/platform.h"

size_t WideLength(const WCHAR* s);
// Copies at most capacity - 1 characters and always terminates (capacity > 0).
void WideCopy(WCHAR* dst, const WCHAR* src, size_t capacity);
// A new[] copy, or null for a null string or when memory runs out.
WCHAR* WideDuplicate(const WCHAR* s);
// A CoTaskMemAlloc copy, or null when memory runs out.
WCHAR* TaskWideDuplicate(const WCHAR* s);
bool WideEqual(const WCHAR* a, const WCHAR* b);
