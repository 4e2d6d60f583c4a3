#pragma once
// Kernel objects and services: events, semaphores, waits, critical
// sections, interlocked operations, time, modules and wide strings.

#include <pthread.h>

#include <windef.h>
#include <winerror.h>

// ---- Errors ----------------------------------------------------------------
// The last error is kept per thread.
EXTERN_C DWORD WINAPI GetLastError(void);
EXTERN_C void WINAPI SetLastError(DWORD dwErrCode);

// ---- Events, semaphores and waits --------------------------------------------
#define INFINITE 0xFFFFFFFF
#define WAIT_OBJECT_0 0x00000000L
#define WAIT_ABANDONED 0x00000080L
#define WAIT_ABANDONED_0 0x00000080L
#define WAIT_TIMEOUT 258L
#define WAIT_FAILED ((DWORD)0xFFFFFFFF)
#define MAXIMUM_WAIT_OBJECTS 64

// Creates an event, manual-reset (stays signalled until ResetEvent) or
// auto-reset (one satisfied wait clears it). Named events are not shared
// natively: a name is accepted and ignored. Returns null (with the last
// error set) only when memory runs out.
EXTERN_C HANDLE WINAPI CreateEventW(LPSECURITY_ATTRIBUTES lpEventAttributes, BOOL bManualReset, BOOL bInitialState,
                                     LPCWSTR lpName);
EXTERN_C HANDLE WINAPI CreateEventA(LPSECURITY_ATTRIBUTES lpEventAttributes, BOOL bManualReset, BOOL bInitialState,
                                     LPCSTR lpName);
#define CreateEvent CreateEventW
// FALSE with ERROR_INVALID_HANDLE for a handle that is not an open event.
EXTERN_C BOOL WINAPI SetEvent(HANDLE hEvent);
EXTERN_C BOOL WINAPI ResetEvent(HANDLE hEvent);

// A counting semaphore; ReleaseSemaphore fails with
// ERROR_TOO_MANY_POSTS beyond lMaximumCount, leaving the count as it was.
EXTERN_C HANDLE WINAPI CreateSemaphoreW(LPSECURITY_ATTRIBUTES lpSemaphoreAttributes, LONG lInitialCount,
                                         LONG lMaximumCount, LPCWSTR lpName);
#define CreateSemaphore CreateSemaphoreW
EXTERN_C BOOL WINAPI ReleaseSemaphore(HANDLE hSemaphore, LONG lReleaseCount, LPLONG lpPreviousCount);

// Closes an event or semaphore handle. A wait in progress on another thread
// keeps the object until it returns. FALSE with ERROR_INVALID_HANDLE for a
// handle that is not open.
EXTERN_C BOOL WINAPI CloseHandle(HANDLE hObject);

// Waits until the object is signalled (WAIT_OBJECT_0, consuming an
// auto-reset event's signal or one semaphore count) or dwMilliseconds pass
// (WAIT_TIMEOUT; 0 tests and returns at once, INFINITE never times out).
// WAIT_FAILED with ERROR_INVALID_HANDLE for a handle that is not open.
EXTERN_C DWORD WINAPI WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds);
// Waits for any one (bWaitAll FALSE: WAIT_OBJECT_0 + the lowest index
// signalled) or all of nCount objects (bWaitAll TRUE: WAIT_OBJECT_0, and
// every object's signal is consumed together). WAIT_FAILED with
// ERROR_INVALID_PARAMETER for a count of 0 or above MAXIMUM_WAIT_OBJECTS, and
// for one object named twice in a wait for all.
EXTERN_C DWORD WINAPI WaitForMultipleObjects(DWORD nCount, const HANDLE* lpHandles, BOOL bWaitAll,
                                              DWORD dwMilliseconds);

// ---- Critical sections ------------------------------------------------------
// Re-entrant: the owning thread may enter again and must leave as often;
// a thread that does not own the section cannot leave it. The fields are
// those of the platform, and as there OwningThread holds the owner's thread
// id while RecursionCount counts its entries. Natively the lock itself is
// NativeLock, a futex word (uncontended entries and leaves stay in user
// space); builds with ThreadSanitizer use NativeMutex instead.
typedef struct _RTL_CRITICAL_SECTION {
  void* DebugInfo;
  LONG LockCount;
  LONG RecursionCount;
  HANDLE OwningThread;
  HANDLE LockSemaphore;
  ULONG_PTR SpinCount;
  LONG NativeLock;
  pthread_mutex_t NativeMutex;
} RTL_CRITICAL_SECTION, *PRTL_CRITICAL_SECTION;
typedef RTL_CRITICAL_SECTION CRITICAL_SECTION;
typedef PRTL_CRITICAL_SECTION PCRITICAL_SECTION;
typedef PRTL_CRITICAL_SECTION LPCRITICAL_SECTION;

EXTERN_C void WINAPI InitializeCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
EXTERN_C BOOL WINAPI InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION lpCriticalSection, DWORD dwSpinCount);
EXTERN_C void WINAPI EnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
// TRUE when the section was entered (free, or already owned by this thread).
EXTERN_C BOOL WINAPI TryEnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
EXTERN_C void WINAPI LeaveCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
EXTERN_C void WINAPI DeleteCriticalSection(LPCRITICAL_SECTION lpCriticalSection);

// ---- Interlocked operations (sequentially consistent) ------------------------
// Increment, Decrement and ExchangeAdd... return as the platform's do: the
// new value for Increment/Decrement, the old one for the others.
inline LONG InterlockedIncrement(LONG volatile* Addend) { return __atomic_add_fetch(Addend, 1, __ATOMIC_SEQ_CST); }
inline LONG InterlockedDecrement(LONG volatile* Addend) { return __atomic_sub_fetch(Addend, 1, __ATOMIC_SEQ_CST); }
inline LONG InterlockedExchange(LONG volatile* Target, LONG Value) {
  return __atomic_exchange_n(Target, Value, __ATOMIC_SEQ_CST);
}
inline LONG InterlockedExchangeAdd(LONG volatile* Addend, LONG Value) {
  return __atomic_fetch_add(Addend, Value, __ATOMIC_SEQ_CST);
}
inline LONG InterlockedCompareExchange(LONG volatile* Destination, LONG Exchange, LONG Comparand) {
  __atomic_compare_exchange_n(Destination, &Comparand, Exchange, 0, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
  return Comparand;
}
inline PVOID InterlockedExchangePointer(PVOID volatile* Target, PVOID Value) {
  return __atomic_exchange_n(Target, Value, __ATOMIC_SEQ_CST);
}
inline PVOID InterlockedCompareExchangePointer(PVOID volatile* Destination, PVOID Exchange, PVOID Comparand) {
  __atomic_compare_exchange_n(Destination, &Comparand, Exchange, 0, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
  return Comparand;
}

// ---- Time and threads ---------------------------------------------------------
EXTERN_C void WINAPI Sleep(DWORD dwMilliseconds);
// Milliseconds of a monotonic clock; wraps after 49.7 days.
EXTERN_C DWORD WINAPI GetTickCount(void);
EXTERN_C ULONGLONG WINAPI GetTickCount64(void);
// A monotonic counter in ticks of QueryPerformanceFrequency (natively 1 ns).
EXTERN_C BOOL WINAPI QueryPerformanceCounter(LARGE_INTEGER* lpPerformanceCount);
EXTERN_C BOOL WINAPI QueryPerformanceFrequency(LARGE_INTEGER* lpFrequency);
EXTERN_C DWORD WINAPI GetCurrentThreadId(void);
EXTERN_C DWORD WINAPI GetCurrentProcessId(void);

// ---- Modules ---------------------------------------------------------------------
// Natively a module is the executable (the null name and handle) or a
// module linked into it and registered with BrellanRegisterModule
// (<brellan_com.h>) under its file name.
//
// GetModuleHandleW: the handle of the module whose file name (without its
// directory, compared case-insensitively) is lpModuleName; null with
// ERROR_MOD_NOT_FOUND when none is.
EXTERN_C HMODULE WINAPI GetModuleHandleW(LPCWSTR lpModuleName);

// DllMain's reasons.
#define DLL_PROCESS_DETACH 0
#define DLL_PROCESS_ATTACH 1
#define DLL_THREAD_ATTACH 2
#define DLL_THREAD_DETACH 3
// Copies the module's path (for a registered module: the executable's
// directory and the registered file name) with a null. Returns its length
// without the null; when it does not fit, the truncated path with a null,
// nSize and ERROR_INSUFFICIENT_BUFFER; 0 and ERROR_MOD_NOT_FOUND for an
// unknown handle.
EXTERN_C DWORD WINAPI GetModuleFileNameW(HMODULE hModule, LPWSTR lpFilename, DWORD nSize);
#define GetModuleHandle GetModuleHandleW
#define GetModuleFileName GetModuleFileNameW

// ---- Wide strings --------------------------------------------------------------
// lstrlenW(null) is 0. lstrcpynW copies at most iMaxLength - 1 characters
// and always ends the copy with a null (for iMaxLength > 0).
// lstrcmpW and lstrcmpiW compare by code point natively (the platform uses
// the user's locale); lstrcmpiW folds case with towlower.
EXTERN_C int WINAPI lstrlenW(LPCWSTR lpString);
EXTERN_C int WINAPI lstrlenA(LPCSTR lpString);
EXTERN_C LPWSTR WINAPI lstrcpyW(LPWSTR lpString1, LPCWSTR lpString2);
EXTERN_C LPWSTR WINAPI lstrcpynW(LPWSTR lpString1, LPCWSTR lpString2, int iMaxLength);
EXTERN_C LPWSTR WINAPI lstrcatW(LPWSTR lpString1, LPCWSTR lpString2);
EXTERN_C int WINAPI lstrcmpW(LPCWSTR lpString1, LPCWSTR lpString2);
EXTERN_C int WINAPI lstrcmpiW(LPCWSTR lpString1, LPCWSTR lpString2);
