// compat's kernel objects: events, semaphores, waits with time-outs and
// critical sections. Waits that should end are bounded (5 s), so a fault
// fails instead of hanging.
#include <gtest/gtest.h>

#include <windows.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

constexpr DWORD kBound = 5000;

TEST(CompatEvents, ManualResetStaysSignalledAutoResetWakesOneWait) {
  HANDLE manual = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE automatic = CreateEventW(nullptr, FALSE, TRUE, nullptr);
  ASSERT_NE(nullptr, manual);
  ASSERT_NE(nullptr, automatic);

  EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(manual, 0));
  EXPECT_TRUE(SetEvent(manual));
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(manual, 0));
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(manual, 0));
  EXPECT_TRUE(ResetEvent(manual));
  EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(manual, 10));

  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(automatic, 0));  // initially signalled
  EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(automatic, 0));   // the wait took the signal

  EXPECT_TRUE(CloseHandle(manual));
  EXPECT_TRUE(CloseHandle(automatic));
}

TEST(CompatEvents, ClosedOrForeignHandlesFail) {
  HANDLE event = CreateEventA(nullptr, TRUE, FALSE, "named events are not shared natively");
  ASSERT_TRUE(CloseHandle(event));
  HANDLE bogus = reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(0x7777));
  for (HANDLE h : {event, bogus}) {
    SetLastError(0);
    EXPECT_FALSE(SetEvent(h));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_HANDLE), GetLastError());
    EXPECT_EQ(WAIT_FAILED, WaitForSingleObject(h, 0));
    EXPECT_FALSE(CloseHandle(h));
  }
}

TEST(CompatEvents, WaitEndsWhenAnotherThreadSignals) {
  HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  std::thread setter([event] {
    Sleep(20);
    SetEvent(event);
  });
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(event, kBound));
  setter.join();
  CloseHandle(event);
}

TEST(CompatEvents, EachAutoResetSignalReleasesExactlyOneWaiter) {
  HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  constexpr int kWaiters = 8;
  std::atomic<int> woken{0};
  std::atomic<int> timedOut{0};
  std::thread waiters[kWaiters];
  for (std::thread& t : waiters) {
    t = std::thread([&] { (WaitForSingleObject(event, kBound) == WAIT_OBJECT_0 ? woken : timedOut)++; });
  }
  for (int i = 0; i < kWaiters; ++i) {
    // Wait until the previous signal was taken before giving the next.
    for (int spin = 0; woken.load() < i && spin < 5000; ++spin) Sleep(1);
    ASSERT_EQ(i, woken.load());
    SetEvent(event);
  }
  for (std::thread& t : waiters) t.join();
  EXPECT_EQ(kWaiters, woken.load());
  EXPECT_EQ(0, timedOut.load());
  EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(event, 0));  // no signal left over
  CloseHandle(event);
}

TEST(CompatEvents, ClosingDuringAWaitKeepsTheObjectForTheWaiter) {
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::atomic<DWORD> result{WAIT_FAILED};
  std::thread waiter([&] { result = WaitForSingleObject(event, 200); });
  Sleep(20);
  EXPECT_TRUE(CloseHandle(event));
  waiter.join();
  EXPECT_EQ(static_cast<DWORD>(WAIT_TIMEOUT), result.load());
}

TEST(CompatWaits, AnyGivesTheLowestSignalledIndexAllTakesEverySignal) {
  HANDLE events[3];
  for (HANDLE& e : events) e = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  EXPECT_EQ(WAIT_TIMEOUT, WaitForMultipleObjects(3, events, FALSE, 0));

  SetEvent(events[2]);
  SetEvent(events[1]);
  EXPECT_EQ(WAIT_OBJECT_0 + 1, WaitForMultipleObjects(3, events, FALSE, 0));
  EXPECT_EQ(WAIT_OBJECT_0 + 2, WaitForMultipleObjects(3, events, FALSE, 0));

  SetEvent(events[0]);
  SetEvent(events[1]);
  EXPECT_EQ(WAIT_TIMEOUT, WaitForMultipleObjects(3, events, TRUE, 10));  // events[2] is not set
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(events[0], 0));          // and nothing was taken
  SetEvent(events[0]);
  SetEvent(events[2]);
  EXPECT_EQ(WAIT_OBJECT_0, WaitForMultipleObjects(3, events, TRUE, 0));
  EXPECT_EQ(WAIT_TIMEOUT, WaitForMultipleObjects(3, events, FALSE, 0));  // all three taken

  HANDLE twice[2] = {events[0], events[0]};
  EXPECT_EQ(WAIT_FAILED, WaitForMultipleObjects(2, twice, TRUE, 0));
  EXPECT_EQ(WAIT_FAILED, WaitForMultipleObjects(0, events, FALSE, 0));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());
  for (HANDLE e : events) CloseHandle(e);
}

TEST(CompatSemaphores, CountsAndRefusesPostsBeyondTheMaximum) {
  HANDLE semaphore = CreateSemaphoreW(nullptr, 1, 2, nullptr);
  ASSERT_NE(nullptr, semaphore);
  LONG previous = -1;
  EXPECT_TRUE(ReleaseSemaphore(semaphore, 1, &previous));
  EXPECT_EQ(1, previous);
  EXPECT_FALSE(ReleaseSemaphore(semaphore, 1, nullptr));
  EXPECT_EQ(static_cast<DWORD>(ERROR_TOO_MANY_POSTS), GetLastError());
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(semaphore, 0));
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(semaphore, 0));
  EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(semaphore, 0));
  EXPECT_EQ(nullptr, CreateSemaphoreW(nullptr, 3, 2, nullptr));
  EXPECT_FALSE(SetEvent(semaphore));  // not an event
  CloseHandle(semaphore);
}

TEST(CompatCriticalSection, ReentrantForItsOwnerExclusiveForOthers) {
  CRITICAL_SECTION cs;
  InitializeCriticalSection(&cs);
  EnterCriticalSection(&cs);
  EnterCriticalSection(&cs);
  EXPECT_TRUE(TryEnterCriticalSection(&cs));
  EXPECT_EQ(3, cs.RecursionCount);
  EXPECT_EQ(static_cast<ULONG_PTR>(GetCurrentThreadId()), reinterpret_cast<ULONG_PTR>(cs.OwningThread));

  BOOL otherEntered = TRUE;
  std::thread([&] { otherEntered = TryEnterCriticalSection(&cs); }).join();
  EXPECT_FALSE(otherEntered);

  LeaveCriticalSection(&cs);
  LeaveCriticalSection(&cs);
  std::thread([&] {
    LeaveCriticalSection(&cs);  // not the owner: changes nothing
    otherEntered = TryEnterCriticalSection(&cs);
  }).join();
  EXPECT_FALSE(otherEntered);  // still entered once
  EXPECT_EQ(1, cs.RecursionCount);
  LeaveCriticalSection(&cs);
  EXPECT_EQ(nullptr, cs.OwningThread);

  // Free now: another thread enters and leaves.
  std::thread([&] {
    otherEntered = TryEnterCriticalSection(&cs);
    if (otherEntered) LeaveCriticalSection(&cs);
  }).join();
  EXPECT_TRUE(otherEntered);
  DeleteCriticalSection(&cs);
}

TEST(CompatCriticalSection, SerialisesIncrements) {
  CRITICAL_SECTION cs;
  InitializeCriticalSection(&cs);
  long counter = 0;
  std::thread threads[4];
  for (std::thread& t : threads) {
    t = std::thread([&] {
      for (int i = 0; i < 10000; ++i) {
        EnterCriticalSection(&cs);
        ++counter;
        LeaveCriticalSection(&cs);
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(40000, counter);
  DeleteCriticalSection(&cs);
}

// Threads asleep on a held section all get it in turn once it is left: the
// first one woken must wake the next when it leaves, and so on.
TEST(CompatCriticalSection, EveryWaiterEntersOnceTheOwnerLeaves) {
  CRITICAL_SECTION cs;
  InitializeCriticalSection(&cs);
  EnterCriticalSection(&cs);
  constexpr int kWaiters = 3;
  std::atomic<int> waiting{0};
  std::atomic<int> entered{0};
  HANDLE allEntered = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::thread waiters[kWaiters];
  for (std::thread& t : waiters) {
    t = std::thread([&] {
      ++waiting;
      EnterCriticalSection(&cs);
      EXPECT_EQ(static_cast<ULONG_PTR>(GetCurrentThreadId()), reinterpret_cast<ULONG_PTR>(cs.OwningThread));
      if (++entered == kWaiters) SetEvent(allEntered);
      Sleep(1);  // still held when the next waiter looks
      LeaveCriticalSection(&cs);
    });
  }
  while (waiting < kWaiters) Sleep(1);
  Sleep(20);  // lets the waiters go to sleep on the section
  EXPECT_EQ(0, entered.load());
  LeaveCriticalSection(&cs);
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(allEntered, kBound));
  for (std::thread& t : waiters) t.join();
  EXPECT_EQ(kWaiters, entered.load());
  EXPECT_TRUE(TryEnterCriticalSection(&cs));  // free again
  LeaveCriticalSection(&cs);
  CloseHandle(allEntered);
  DeleteCriticalSection(&cs);
}

// A child of fork() records its own thread id, not its parent's.
TEST(CompatCriticalSection, AChildOfForkEntersAsItself) {
  const DWORD parent = GetCurrentThreadId();
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    CRITICAL_SECTION cs;
    InitializeCriticalSection(&cs);
    EnterCriticalSection(&cs);
    const auto owner = static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(cs.OwningThread));
    const bool own = owner == static_cast<DWORD>(getpid()) && owner != parent;
    LeaveCriticalSection(&cs);
    _exit(own && cs.OwningThread == nullptr ? 0 : 1);
  }
  int status = -1;
  ASSERT_EQ(pid, waitpid(pid, &status, 0));
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(0, WEXITSTATUS(status));
}

long VoluntarySwitchesOfThisThread() {
  rusage usage = {};
  getrusage(RUSAGE_THREAD, &usage);
  return usage.ru_nvcsw;
}

// Sleep(0) only gives way to a ready thread (the filter calls it after every
// input sample); a wait of some milliseconds lasts at least that long.
TEST(CompatSleep, ZeroGivesWayWithoutBlockingLongerWaitsLastTheirTime) {
  const long before = VoluntarySwitchesOfThisThread();
  for (int i = 0; i < 500; ++i) Sleep(0);
  // A blocking form switches once per call; a few may come from elsewhere.
  EXPECT_LT(VoluntarySwitchesOfThisThread() - before, 50);

  const auto start = std::chrono::steady_clock::now();
  Sleep(20);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(20));
}

TEST(CompatInterlocked, ReturnValuesAsThePlatformGivesThem) {
  LONG value = 5;
  EXPECT_EQ(6, InterlockedIncrement(&value));
  EXPECT_EQ(5, InterlockedDecrement(&value));
  EXPECT_EQ(5, InterlockedExchange(&value, 9));
  EXPECT_EQ(9, InterlockedExchangeAdd(&value, 3));
  EXPECT_EQ(12, InterlockedCompareExchange(&value, 1, 7));  // no match: unchanged
  EXPECT_EQ(12, value);
  EXPECT_EQ(12, InterlockedCompareExchange(&value, 1, 12));
  EXPECT_EQ(1, value);
}

TEST(CompatClocks, CountersNeverGoBack) {
  LARGE_INTEGER frequency;
  LARGE_INTEGER before;
  LARGE_INTEGER after;
  ASSERT_TRUE(QueryPerformanceFrequency(&frequency));
  EXPECT_GT(frequency.QuadPart, 0);
  ASSERT_TRUE(QueryPerformanceCounter(&before));
  ULONGLONG tick = GetTickCount64();
  Sleep(1);
  ASSERT_TRUE(QueryPerformanceCounter(&after));
  EXPECT_GE(after.QuadPart, before.QuadPart);
  EXPECT_GE(GetTickCount64(), tick);
}

}  // namespace
