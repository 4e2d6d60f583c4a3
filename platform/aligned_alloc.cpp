#include "platform/aligned_alloc.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

// Layout: the raw block from malloc, then the first 16-byte boundary strictly
// above its start. The 32-bit word just below that boundary holds the raw
// block's misalignment (raw address modulo 16), from which AlignedDelete
// finds the raw block again. malloc's blocks are at least 4-byte aligned on
// every target, so the misalignment is 0, 4, 8 or 12 and that word always
// lies inside the raw block.

namespace {

// Calls left before the injected failure; negative when none is armed.
std::atomic<long> failCountdown{-1};
std::atomic<bool> failureSpent{false};

bool InjectedFailure() {
  long left = failCountdown.load(std::memory_order_relaxed);
  while (left >= 0) {
    if (failCountdown.compare_exchange_weak(left, left - 1, std::memory_order_relaxed)) {
      if (left != 0) return false;
      failureSpent.store(true, std::memory_order_relaxed);
      return true;
    }
  }
  return false;
}

}  // namespace

bool AlignedFailAllocationForTest(long countdown) {
  const bool spent = failureSpent.exchange(false, std::memory_order_relaxed);
  failCountdown.store(countdown < 0 ? -1 : countdown, std::memory_order_relaxed);
  return spent;
}

void* AlignedNewPadded(size_t bytes, size_t extra) {
  if (InjectedFailure()) return nullptr;
  if (extra < 16 || bytes > SIZE_MAX - extra) return nullptr;
  unsigned char* raw = static_cast<unsigned char*>(std::malloc(bytes + extra));
  if (!raw) return nullptr;
  const uint32_t misalignment = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(raw) & 15u);
  unsigned char* block = raw + (16 - misalignment);
  std::memcpy(block - 4, &misalignment, 4);
  return block;
}

void* AlignedNew(size_t bytes) { return AlignedNewPadded(bytes, 16); }

void AlignedDelete(void* block) {
  if (!block) return;
  unsigned char* p = static_cast<unsigned char*>(block);
  uint32_t misalignment;
  std::memcpy(&misalignment, p - 4, 4);
  std::free(p - (16 - misalignment));
}
