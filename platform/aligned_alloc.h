#pragma once
// 16-byte aligned blocks from the general heap.
//
// Every decoder, transform object, pin and sink is allocated this way so that
// the float arrays inside them suit 16-byte vector loads.

#include <cstddef>
#include <cstdint>

// Returns a block of at least `bytes` bytes whose address is a multiple of 16,
// or null when the heap is exhausted. The block is uninitialised. Free it with
// AlignedDelete.
void* AlignedNew(size_t bytes);

// Frees a block from AlignedNew (or AlignedNewPadded). A null pointer is ignored.
void AlignedDelete(void* block);

// The same as AlignedNew with `extra` bytes of slack instead of 16 (the bit
// reader asks for room to read past its last word as well). `extra` must be
// at least 16.
void* AlignedNewPadded(size_t bytes, size_t extra);

// Test hook: the allocation `countdown` calls from now (0: the next one)
// fails as if the heap were exhausted, once; a negative value disarms the
// hook. Returns whether the armed failure has been spent since the last
// call. Lets tests reach the paths of a failed allocation.
bool AlignedFailAllocationForTest(long countdown);

// Gives a class operator new/delete over AlignedNew/AlignedDelete, so that
// `new CAc3Decoder(...)` yields a 16-byte aligned object, or null (and no
// constructor call) when memory is exhausted, and `delete` frees it.
struct CAlignedObject {
  static void* operator new(size_t bytes) noexcept { return AlignedNew(bytes); }
  static void operator delete(void* block) noexcept { AlignedDelete(block); }
  static void* operator new[](size_t) = delete;
  static void operator delete[](void*) = delete;
};
