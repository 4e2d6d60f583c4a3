#include "baseclasses/wide_string.h"

#include <cstring>
#include <new>

size_t WideLength(const WCHAR* s) {
  size_t n = 0;
  while (s[n]) ++n;
  return n;
}

void WideCopy(WCHAR* dst, const WCHAR* src, size_t capacity) {
  size_t n = 0;
  if (src)
    for (; n + 1 < capacity && src[n]; ++n) dst[n] = src[n];
  dst[n] = 0;
}

WCHAR* WideDuplicate(const WCHAR* s) {
  if (!s) return nullptr;
  size_t n = WideLength(s) + 1;
  WCHAR* copy = new (std::nothrow) WCHAR[n];
  if (copy) std::memcpy(copy, s, n * sizeof(WCHAR));
  return copy;
}

WCHAR* TaskWideDuplicate(const WCHAR* s) {
  size_t n = WideLength(s) + 1;
  auto* copy = static_cast<WCHAR*>(CoTaskMemAlloc(n * sizeof(WCHAR)));
  if (copy) std::memcpy(copy, s, n * sizeof(WCHAR));
  return copy;
}

bool WideEqual(const WCHAR* a, const WCHAR* b) {
  while (*a && *a == *b) ++a, ++b;
  return *a == *b;
}
