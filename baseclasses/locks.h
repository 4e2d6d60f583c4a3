// Re-entrant lock, scoped locking and a Win32 event object.
#pragma once

#include "baseclasses/platform.h"

// A critical section: re-entrant on the owning thread.
class CCritSec {
 public:
  CCritSec() { InitializeCriticalSection(&section); }
  ~CCritSec() { DeleteCriticalSection(&section); }
  CCritSec(const CCritSec&) = delete;
  CCritSec& operator=(const CCritSec&) = delete;

  void Lock() { EnterCriticalSection(&section); }
  void Unlock() { LeaveCriticalSection(&section); }

 private:
  CRITICAL_SECTION section;
};

// Holds a CCritSec for the lifetime of the object.
class CAutoLock {
 public:
  explicit CAutoLock(CCritSec* section) : lock(section) { lock->Lock(); }
  ~CAutoLock() { lock->Unlock(); }
  CAutoLock(const CAutoLock&) = delete;
  CAutoLock& operator=(const CAutoLock&) = delete;

 private:
  CCritSec* lock;
};

// An unnamed event, not signalled at creation. A manual-reset event stays
// signalled until Reset; an auto-reset event releases one waiter and
// clears itself. When the event cannot be created *phr becomes E_OUTOFMEMORY
// (a null phr is allowed) and every operation fails.
class CAMEvent {
 public:
  explicit CAMEvent(BOOL manualReset = FALSE, HRESULT* phr = nullptr);
  ~CAMEvent();
  CAMEvent(const CAMEvent&) = delete;
  CAMEvent& operator=(const CAMEvent&) = delete;

  operator HANDLE() const { return handle; }
  HANDLE Handle() const { return handle; }
  void Set() { SetEvent(handle); }
  void Reset() { ResetEvent(handle); }
  // TRUE when the event was signalled within the time-out (milliseconds, or
  // INFINITE).
  BOOL Wait(DWORD timeout = INFINITE);
  // TRUE when the event is signalled now (consumes an auto-reset event).
  BOOL Check() { return Wait(0); }

 private:
  HANDLE handle;
};
