// Events, semaphores and waits; critical sections; sleeps, clocks, thread
// ids and the last error.
//
// Every event and semaphore lives behind one process-wide lock and one
// condition variable: a change to any object wakes every waiter, which
// then tests its own objects again. That keeps WaitForMultipleObjects (any
// or all) simple and exact; the number of waiters in this system is small.
// Handles are numbers from a counter, never reused, looked up in a table,
// so a closed or foreign handle is answered with ERROR_INVALID_HANDLE.

#include <windows.h>

#include <pthread.h>
#include <sched.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#if defined(__linux__)
#include <linux/futex.h>
#endif

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <unordered_map>
#include <vector>

namespace {

thread_local DWORD tLastError = ERROR_SUCCESS;

// ---- Kernel objects ----------------------------------------------------------

struct SyncObject {
  enum Kind { kEvent, kSemaphore } kind;
  bool manualReset = false;  // events
  LONG count = 0;            // events: 1 signalled, 0 not; semaphores: the count
  LONG maximum = 0;          // semaphores
};

struct SyncObjects {
  std::mutex lock;
  std::condition_variable changed;
  std::unordered_map<ULONG_PTR, std::shared_ptr<SyncObject>> handles;
  ULONG_PTR next = 0;
};

SyncObjects& Objects() {
  static SyncObjects* objects = new SyncObjects;  // never destroyed: handles may close during exit
  return *objects;
}

HANDLE NewObject(SyncObject::Kind kind, bool manualReset, LONG count, LONG maximum) {
  SyncObjects& objects = Objects();
  try {
    auto object = std::make_shared<SyncObject>();
    object->kind = kind;
    object->manualReset = manualReset;
    object->count = count;
    object->maximum = maximum;
    std::lock_guard<std::mutex> guard(objects.lock);
    objects.next += 4;  // multiples of 4, as the platform's handles
    objects.handles.emplace(objects.next, std::move(object));
    return reinterpret_cast<HANDLE>(objects.next);
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
}

// The object behind `handle`, with objects.lock held by the caller.
SyncObject* Find(SyncObjects& objects, HANDLE handle) {
  auto found = objects.handles.find(reinterpret_cast<ULONG_PTR>(handle));
  return found == objects.handles.end() ? nullptr : found->second.get();
}

bool IsSignalled(const SyncObject& object) { return object.count > 0; }

// Takes what a satisfied wait takes: an auto-reset event's signal, one
// semaphore count; a manual-reset event stays signalled.
void Consume(SyncObject& object) {
  if (object.kind == SyncObject::kSemaphore || !object.manualReset) --object.count;
}

// Changes an event's state; false when the handle is not an event.
BOOL SetEventState(HANDLE hEvent, LONG count) {
  SyncObjects& objects = Objects();
  {
    std::lock_guard<std::mutex> guard(objects.lock);
    SyncObject* object = Find(objects, hEvent);
    if (!object || object->kind != SyncObject::kEvent) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    object->count = count;
  }
  if (count) objects.changed.notify_all();
  return TRUE;
}

std::chrono::steady_clock::time_point Deadline(DWORD milliseconds) {
  return std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
}

LONGLONG MonotonicNanoseconds() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<LONGLONG>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

}  // namespace

// ---- Errors ---------------------------------------------------------------------

DWORD WINAPI GetLastError(void) { return tLastError; }
void WINAPI SetLastError(DWORD dwErrCode) { tLastError = dwErrCode; }

// ---- Events and semaphores ------------------------------------------------------------

HANDLE WINAPI CreateEventW(LPSECURITY_ATTRIBUTES, BOOL bManualReset, BOOL bInitialState, LPCWSTR) {
  return NewObject(SyncObject::kEvent, bManualReset != FALSE, bInitialState ? 1 : 0, 1);
}

HANDLE WINAPI CreateEventA(LPSECURITY_ATTRIBUTES, BOOL bManualReset, BOOL bInitialState, LPCSTR) {
  return NewObject(SyncObject::kEvent, bManualReset != FALSE, bInitialState ? 1 : 0, 1);
}

BOOL WINAPI SetEvent(HANDLE hEvent) { return SetEventState(hEvent, 1); }
BOOL WINAPI ResetEvent(HANDLE hEvent) { return SetEventState(hEvent, 0); }

HANDLE WINAPI CreateSemaphoreW(LPSECURITY_ATTRIBUTES, LONG lInitialCount, LONG lMaximumCount, LPCWSTR) {
  if (lMaximumCount <= 0 || lInitialCount < 0 || lInitialCount > lMaximumCount) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return NewObject(SyncObject::kSemaphore, false, lInitialCount, lMaximumCount);
}

BOOL WINAPI ReleaseSemaphore(HANDLE hSemaphore, LONG lReleaseCount, LPLONG lpPreviousCount) {
  SyncObjects& objects = Objects();
  {
    std::lock_guard<std::mutex> guard(objects.lock);
    SyncObject* object = Find(objects, hSemaphore);
    if (!object || object->kind != SyncObject::kSemaphore) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    if (lReleaseCount <= 0) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    if (lReleaseCount > object->maximum - object->count) {
      SetLastError(ERROR_TOO_MANY_POSTS);
      return FALSE;
    }
    if (lpPreviousCount) *lpPreviousCount = object->count;
    object->count += lReleaseCount;
  }
  objects.changed.notify_all();
  return TRUE;
}

BOOL WINAPI CloseHandle(HANDLE hObject) {
  SyncObjects& objects = Objects();
  std::lock_guard<std::mutex> guard(objects.lock);
  if (!objects.handles.erase(reinterpret_cast<ULONG_PTR>(hObject))) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

// ---- Waits ------------------------------------------------------------------------

DWORD WINAPI WaitForMultipleObjects(DWORD nCount, const HANDLE* lpHandles, BOOL bWaitAll, DWORD dwMilliseconds) {
  if (nCount == 0 || nCount > MAXIMUM_WAIT_OBJECTS || !lpHandles) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  SyncObjects& objects = Objects();
  std::unique_lock<std::mutex> guard(objects.lock);
  // Hold the objects themselves: a handle closed during the wait keeps its
  // object until the wait ends.
  std::vector<std::shared_ptr<SyncObject>> held;
  for (DWORD i = 0; i < nCount; ++i) {
    auto found = objects.handles.find(reinterpret_cast<ULONG_PTR>(lpHandles[i]));
    if (found == objects.handles.end()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return WAIT_FAILED;
    }
    for (const auto& earlier : held) {
      if (bWaitAll && earlier == found->second) {  // the platform refuses one object twice
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
      }
    }
    held.push_back(found->second);
  }
  const auto deadline = Deadline(dwMilliseconds == INFINITE ? 0 : dwMilliseconds);
  for (;;) {
    if (bWaitAll) {
      bool all = true;
      for (const auto& object : held) all = all && IsSignalled(*object);
      if (all) {
        for (const auto& object : held) Consume(*object);
        return WAIT_OBJECT_0;
      }
    } else {
      for (DWORD i = 0; i < nCount; ++i) {
        if (IsSignalled(*held[i])) {
          Consume(*held[i]);
          return WAIT_OBJECT_0 + i;
        }
      }
    }
    if (dwMilliseconds == INFINITE) {
      objects.changed.wait(guard);
    } else if (objects.changed.wait_until(guard, deadline) == std::cv_status::timeout &&
               std::chrono::steady_clock::now() >= deadline) {
      // One last test: a signal may have come with the time-out.
      if (bWaitAll) {
        bool all = true;
        for (const auto& object : held) all = all && IsSignalled(*object);
        if (!all) return WAIT_TIMEOUT;
      } else {
        bool any = false;
        for (const auto& object : held) any = any || IsSignalled(*object);
        if (!any) return WAIT_TIMEOUT;
      }
    }
  }
}

DWORD WINAPI WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds) {
  return WaitForMultipleObjects(1, &hHandle, TRUE, dwMilliseconds);
}

// The thread's id, asked of the kernel once per thread (Windows reads it from
// the thread's own block, without a system call: every critical section
// entered records its owner). A child of fork() asks again.
namespace {
thread_local DWORD cachedThreadId = 0;
void ForgetThreadIdInChild() { cachedThreadId = 0; }
const int kAtForkRegistered = pthread_atfork(nullptr, nullptr, ForgetThreadIdInChild);
}  // namespace

DWORD WINAPI GetCurrentThreadId(void) {
  static_cast<void>(kAtForkRegistered);
  if (cachedThreadId == 0) cachedThreadId = static_cast<DWORD>(syscall(SYS_gettid));
  return cachedThreadId;
}

// ---- Critical sections ------------------------------------------------------------
// The owner's thread id, read from a per-thread cache, decides re-entry with
// one load and one compare; only the owner writes OwningThread and
// RecursionCount. Below that sits the lock itself: natively on Linux a word
// taken with one compare-and-swap while free and slept on with a futex only
// when another thread holds it (0 free, 1 held, 2 held with a thread that
// may be asleep on it); under ThreadSanitizer, or off Linux, a pthread
// mutex, so that the sanitizer knows every section as a lock.

namespace {

#if defined(__SANITIZE_THREAD__)
#define BRELLAN_SECTION_MUTEX 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define BRELLAN_SECTION_MUTEX 1
#endif
#endif
#if !defined(BRELLAN_SECTION_MUTEX) && !defined(__linux__)
#define BRELLAN_SECTION_MUTEX 1
#endif

#if defined(BRELLAN_SECTION_MUTEX)
bool InitLock(LPCRITICAL_SECTION cs) { return pthread_mutex_init(&cs->NativeMutex, nullptr) == 0; }
void Lock(LPCRITICAL_SECTION cs) { pthread_mutex_lock(&cs->NativeMutex); }
bool TryLock(LPCRITICAL_SECTION cs) { return pthread_mutex_trylock(&cs->NativeMutex) == 0; }
void Unlock(LPCRITICAL_SECTION cs) { pthread_mutex_unlock(&cs->NativeMutex); }
void DestroyLock(LPCRITICAL_SECTION cs) { pthread_mutex_destroy(&cs->NativeMutex); }
#else
enum : LONG { kFree = 0, kHeld = 1, kContended = 2 };

bool InitLock(LPCRITICAL_SECTION cs) {
  cs->NativeLock = kFree;
  return true;
}

bool TryLock(LPCRITICAL_SECTION cs) {
  LONG expected = kFree;
  return __atomic_compare_exchange_n(&cs->NativeLock, &expected, kHeld, false, __ATOMIC_ACQUIRE, __ATOMIC_RELAXED);
}

// A thread that finds the word taken marks it contended and sleeps while
// it stays so; it leaves the loop holding the word, still marked contended
// (at worst one needless wake when it unlocks).
__attribute__((noinline)) void LockContended(LPCRITICAL_SECTION cs, LONG seen) {
  static_assert(sizeof(cs->NativeLock) == 4, "a futex is a 32-bit word");
  if (seen != kContended) seen = __atomic_exchange_n(&cs->NativeLock, kContended, __ATOMIC_ACQUIRE);
  while (seen != kFree) {
    // Returns at once when the word is no longer kContended.
    syscall(SYS_futex, &cs->NativeLock, FUTEX_WAIT_PRIVATE, kContended, nullptr, nullptr, 0);
    seen = __atomic_exchange_n(&cs->NativeLock, kContended, __ATOMIC_ACQUIRE);
  }
}

void Lock(LPCRITICAL_SECTION cs) {
  LONG seen = kFree;
  if (!__atomic_compare_exchange_n(&cs->NativeLock, &seen, kHeld, false, __ATOMIC_ACQUIRE, __ATOMIC_RELAXED)) {
    LockContended(cs, seen);
  }
}

void Unlock(LPCRITICAL_SECTION cs) {
  if (__atomic_exchange_n(&cs->NativeLock, kFree, __ATOMIC_RELEASE) == kContended) {
    syscall(SYS_futex, &cs->NativeLock, FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
  }
}

void DestroyLock(LPCRITICAL_SECTION) {}
#endif

HANDLE CurrentThreadHandle() { return reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(GetCurrentThreadId())); }

bool OwnedBy(LPCRITICAL_SECTION cs, HANDLE thread) {
  return __atomic_load_n(&cs->OwningThread, __ATOMIC_RELAXED) == thread;
}

void Owned(LPCRITICAL_SECTION cs, HANDLE thread) {
  cs->RecursionCount = 1;
  __atomic_store_n(&cs->OwningThread, thread, __ATOMIC_RELAXED);
}

}  // namespace

void WINAPI InitializeCriticalSection(LPCRITICAL_SECTION lpCriticalSection) {
  InitializeCriticalSectionAndSpinCount(lpCriticalSection, 0);
}

BOOL WINAPI InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION cs, DWORD dwSpinCount) {
  cs->DebugInfo = nullptr;
  cs->LockCount = -1;
  cs->RecursionCount = 0;
  cs->OwningThread = nullptr;
  cs->LockSemaphore = nullptr;
  cs->SpinCount = dwSpinCount;
  cs->NativeLock = 0;
  return InitLock(cs) ? TRUE : FALSE;
}

void WINAPI EnterCriticalSection(LPCRITICAL_SECTION cs) {
  HANDLE self = CurrentThreadHandle();
  if (OwnedBy(cs, self)) {
    ++cs->RecursionCount;
    return;
  }
  Lock(cs);
  Owned(cs, self);
}

BOOL WINAPI TryEnterCriticalSection(LPCRITICAL_SECTION cs) {
  HANDLE self = CurrentThreadHandle();
  if (OwnedBy(cs, self)) {
    ++cs->RecursionCount;
    return TRUE;
  }
  if (!TryLock(cs)) return FALSE;
  Owned(cs, self);
  return TRUE;
}

// A thread that does not own the section leaves it untouched.
void WINAPI LeaveCriticalSection(LPCRITICAL_SECTION cs) {
  if (!OwnedBy(cs, CurrentThreadHandle())) return;
  if (--cs->RecursionCount > 0) return;
  __atomic_store_n(&cs->OwningThread, nullptr, __ATOMIC_RELAXED);
  Unlock(cs);
}

void WINAPI DeleteCriticalSection(LPCRITICAL_SECTION cs) { DestroyLock(cs); }

// ---- Time and threads --------------------------------------------------------------

// Sleep(0) gives the processor to another thread that is ready to run and
// otherwise returns at once, as on Windows; a zero nanosleep would block on a
// timer and count a context switch each time.
void WINAPI Sleep(DWORD dwMilliseconds) {
  if (dwMilliseconds == 0) {
    sched_yield();
    return;
  }
  timespec request{static_cast<time_t>(dwMilliseconds / 1000), static_cast<long>(dwMilliseconds % 1000) * 1000000};
  while (nanosleep(&request, &request) != 0) {
  }
}

ULONGLONG WINAPI GetTickCount64(void) { return static_cast<ULONGLONG>(MonotonicNanoseconds() / 1000000); }
DWORD WINAPI GetTickCount(void) { return static_cast<DWORD>(GetTickCount64()); }
DWORD WINAPI timeGetTime(void) { return GetTickCount(); }

BOOL WINAPI QueryPerformanceCounter(LARGE_INTEGER* lpPerformanceCount) {
  lpPerformanceCount->QuadPart = MonotonicNanoseconds();
  return TRUE;
}

BOOL WINAPI QueryPerformanceFrequency(LARGE_INTEGER* lpFrequency) {
  lpFrequency->QuadPart = 1000000000;
  return TRUE;
}

DWORD WINAPI GetCurrentProcessId(void) { return static_cast<DWORD>(getpid()); }
