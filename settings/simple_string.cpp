#include "settings/simple_string.h"

#include <cstring>

#include "platform/aligned_alloc.h"

struct CSimpleString::Rep {
  uint32_t refCount;  // handles sharing this representation
  uint32_t length;    // characters, without the terminator
  char* chars;        // NUL-terminated, owned
};

// A representation holding `first` followed by `second`, with refCount 1, or
// null when either block cannot be had (nothing stays allocated then).
CSimpleString::Rep* CSimpleString::NewRep(const char* first, uint32_t firstLength,
                                          const char* second, uint32_t secondLength) {
  const uint64_t length = static_cast<uint64_t>(firstLength) + secondLength;
  if (length >= UINT32_MAX) return nullptr;
  Rep* r = static_cast<Rep*>(AlignedNew(sizeof(Rep)));
  if (!r) return nullptr;
  char* chars = static_cast<char*>(AlignedNew(static_cast<size_t>(length) + 1));
  if (!chars) {
    AlignedDelete(r);
    return nullptr;
  }
  if (firstLength) std::memcpy(chars, first, firstLength);
  if (secondLength) std::memcpy(chars + firstLength, second, secondLength);
  chars[length] = '\0';
  r->refCount = 1;
  r->length = static_cast<uint32_t>(length);
  r->chars = chars;
  return r;
}

CSimpleString::CSimpleString() : rep(nullptr) {}

CSimpleString::CSimpleString(const char* text) : rep(nullptr) {
  if (!text) return;
  const size_t length = std::strlen(text);
  if (length >= UINT32_MAX) return;
  rep = NewRep(text, static_cast<uint32_t>(length), nullptr, 0);
}

CSimpleString::CSimpleString(const CSimpleString& other) : rep(other.rep) {
  if (rep) ++rep->refCount;
}

CSimpleString& CSimpleString::operator=(const CSimpleString& other) {
  // Count the new share before dropping the old one, so that assigning a
  // handle to itself keeps the string.
  Rep* shared = other.rep;
  if (shared) ++shared->refCount;
  Release();
  rep = shared;
  return *this;
}

CSimpleString::~CSimpleString() { Release(); }

void CSimpleString::Release() {
  if (rep && --rep->refCount == 0) {
    AlignedDelete(rep->chars);
    AlignedDelete(rep);
  }
  rep = nullptr;
}

const char* CSimpleString::c_str() const { return rep ? rep->chars : nullptr; }

bool CSimpleString::IsNull() const { return rep == nullptr; }

uint32_t CSimpleString::Length() const { return rep ? rep->length : 0; }

CSimpleString CSimpleString::operator+(const CSimpleString& other) const {
  if (!rep) return other;
  if (!other.rep) return *this;
  return CSimpleString(NewRep(rep->chars, rep->length, other.rep->chars, other.rep->length));
}

CSimpleString& CSimpleString::operator+=(const CSimpleString& other) {
  *this = *this + other;
  return *this;
}
