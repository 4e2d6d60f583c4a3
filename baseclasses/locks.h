// Re-entrant lock, scoped locking and a Win32 event object.
#pragma once

#include "baseclasses/platform.h"

// A critical section: re-entrant on the owning thread.
class CCritSec {
 public:
  CCritSec() { InitializeCriticalSection(&section_); }
  ~CCritSec() { DeleteCriticalSection(&section_); }
  CCritSec(const CCritSec&) = delete;
  CCritSec& operator=(const CCritSec&) = delete;

  void Lock() { EnterCriticalSection(&section_); }
  void Unlock() { LeaveCriticalSection(&section_); }

 private:
  CRITICAL_SECTION section_;
};

// Holds a CCritSec for the lifetime of the object.
class CAutoLock {
 public:
  explicit CAutoLock(CCritSec* lock) : lock_(lock) { lock_->Lock(); }
  ~CAutoLock() { lock_->Unlock(); }
  CAutoLock(const CAutoLock&) = delete;
  CAutoLock& operator=(const CAutoLock&) = delete;

 private:
  CCritSec* lock_;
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

  operator HANDLE() const { return handle_; }
  HANDLE Handle() const { return handle_; }
  void Set() { SetEvent(handle_); }
  void Reset() { ResetEvent(handle_); }
  // TRUE when the event was signalled within the time-out (milliseconds, or
  // INFINITE).
  BOOL Wait(DWORD timeout = INFINITE);
  // TRUE when the event is signalled now (consumes an auto-reset event).
  BOOL Check() { return Wait(0); }

 private:
  HANDLE handle_;
};
