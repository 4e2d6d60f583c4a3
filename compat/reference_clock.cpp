// The system reference clock (compat/reference_clock.h).

#include "compat/reference_clock.h"

#include "compat/com_object.h"

#include <chrono>
#include <new>
#include <vector>

namespace compat {

namespace {

// The monotonic clock in 100 ns units.
REFERENCE_TIME Now() {
  using namespace std::chrono;
  return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count() / 100;
}

std::chrono::steady_clock::time_point TimePoint(REFERENCE_TIME t) {
  using namespace std::chrono;
  return steady_clock::time_point(duration_cast<steady_clock::duration>(nanoseconds(t * 100)));
}

}  // namespace

HRESULT CreateSystemClock(IUnknown* outer, REFIID riid, void** object) {
  return CreateUnaggregated<SystemClock>(outer, riid, object);
}

SystemClock::~SystemClock() {
  {
    std::lock_guard<std::mutex> guard(lock);
    stopping = true;
  }
  changed.notify_all();
  if (worker.joinable()) worker.join();
}

STDMETHODIMP SystemClock::GetTime(REFERENCE_TIME* pTime) {
  if (!pTime) return E_POINTER;
  const REFERENCE_TIME now = Now();
  std::lock_guard<std::mutex> guard(lock);
  if (now <= last) {
    *pTime = last;
    return S_FALSE;
  }
  last = now;
  *pTime = now;
  return S_OK;
}

STDMETHODIMP SystemClock::AdviseTime(REFERENCE_TIME baseTime, REFERENCE_TIME streamTime, HEVENT hEvent,
                                     DWORD_PTR* pdwAdviseCookie) {
  if (!pdwAdviseCookie) return E_POINTER;
  *pdwAdviseCookie = 0;
  if (!hEvent || baseTime + streamTime <= 0) return E_INVALIDARG;
  return Add(Advise{baseTime + streamTime, 0, reinterpret_cast<HANDLE>(hEvent)}, pdwAdviseCookie);
}

STDMETHODIMP SystemClock::AdvisePeriodic(REFERENCE_TIME startTime, REFERENCE_TIME periodTime, HSEMAPHORE hSemaphore,
                                         DWORD_PTR* pdwAdviseCookie) {
  if (!pdwAdviseCookie) return E_POINTER;
  *pdwAdviseCookie = 0;
  if (!hSemaphore || startTime < 0 || periodTime <= 0) return E_INVALIDARG;
  return Add(Advise{startTime, periodTime, reinterpret_cast<HANDLE>(hSemaphore)}, pdwAdviseCookie);
}

HRESULT SystemClock::Add(const Advise& advise, DWORD_PTR* cookie) {
  std::lock_guard<std::mutex> guard(lock);
  try {
    if (!worker.joinable()) worker = std::thread(&SystemClock::Serve, this);
    advises.emplace(nextCookie, advise);
  } catch (...) {
    return E_OUTOFMEMORY;
  }
  *cookie = nextCookie++;
  changed.notify_all();
  return S_OK;
}

STDMETHODIMP SystemClock::Unadvise(DWORD_PTR dwAdviseCookie) {
  std::lock_guard<std::mutex> guard(lock);
  return advises.erase(dwAdviseCookie) ? S_OK : S_FALSE;
}

// The advise thread: signals what is due, then sleeps until the next due
// time or a change of the requests.
void SystemClock::Serve() {
  std::unique_lock<std::mutex> guard(lock);
  while (!stopping) {
    const REFERENCE_TIME now = Now();
    REFERENCE_TIME next = -1;
    std::vector<std::pair<HANDLE, bool>> fire;  // handle, is a semaphore
    for (auto it = advises.begin(); it != advises.end();) {
      Advise& a = it->second;
      if (a.due <= now) {
        fire.emplace_back(a.handle, a.period != 0);
        if (a.period == 0) {
          it = advises.erase(it);
          continue;
        }
        a.due += a.period;
      }
      if (next < 0 || a.due < next) next = a.due;
      ++it;
    }
    for (const auto& f : fire) {
      if (f.second)
        ReleaseSemaphore(f.first, 1, nullptr);
      else
        SetEvent(f.first);
    }
    if (!fire.empty()) continue;  // a period may already be due again
    if (next < 0)
      changed.wait(guard);
    else
      changed.wait_until(guard, TimePoint(next));
  }
}

}  // namespace compat
