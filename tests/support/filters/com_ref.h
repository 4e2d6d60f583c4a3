#pragma once
// A minimal owning COM pointer for tests: Release on destruction.

#include <utility>

template <class T>
class ComRef {
 public:
  ComRef() = default;
  // Takes over a reference the caller already holds.
  explicit ComRef(T* held) : pointer(held) {}
  ComRef(const ComRef& other) : pointer(other.pointer) {
    if (pointer) pointer->AddRef();
  }
  ComRef(ComRef&& other) noexcept : pointer(std::exchange(other.pointer, nullptr)) {}
  ComRef& operator=(ComRef other) {
    std::swap(pointer, other.pointer);
    return *this;
  }
  ~ComRef() { Reset(); }

  void Reset() {
    if (pointer) pointer->Release();
    pointer = nullptr;
  }
  T* Get() const { return pointer; }
  T* operator->() const { return pointer; }
  explicit operator bool() const { return pointer != nullptr; }
  // For out-parameters: drops the current reference first.
  T** Out() {
    Reset();
    return &pointer;
  }
  void** OutVoid() { return reinterpret_cast<void**>(Out()); }

 private:
  T* pointer = nullptr;
};
