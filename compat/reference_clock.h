#pragma once
// The system reference clock (CLSID_SystemClock, IReferenceClock): the
// machine's monotonic clock in 100 ns units, and advise requests served by
// a thread of the clock's own.
//
// - GetTime never goes back; S_FALSE when the time equals the last one
//   returned.
// - AdviseTime sets an event once the clock reaches baseTime + streamTime;
//   AdvisePeriodic releases a semaphore once at startTime and then once
//   every periodTime. Unadvise cancels either (S_FALSE for an unknown
//   cookie). The handles must stay open until the request is cancelled or,
//   for AdviseTime, has fired.
// Every method may be called from any thread.

#include <windows.h>
#include <dshow.h>

#include "compat/com_object.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

namespace compat {

HRESULT CreateSystemClock(IUnknown* outer, REFIID riid, void** object);

class SystemClock final : public CSingleInterfaceObject<SystemClock, IReferenceClock, IID_IReferenceClock> {
 public:
  SystemClock() = default;
  ~SystemClock();
  SystemClock(const SystemClock&) = delete;
  SystemClock& operator=(const SystemClock&) = delete;

  // IReferenceClock
  STDMETHODIMP GetTime(REFERENCE_TIME* pTime) override;
  STDMETHODIMP AdviseTime(REFERENCE_TIME baseTime, REFERENCE_TIME streamTime, HEVENT hEvent,
                          DWORD_PTR* pdwAdviseCookie) override;
  STDMETHODIMP AdvisePeriodic(REFERENCE_TIME startTime, REFERENCE_TIME periodTime, HSEMAPHORE hSemaphore,
                              DWORD_PTR* pdwAdviseCookie) override;
  STDMETHODIMP Unadvise(DWORD_PTR dwAdviseCookie) override;

 private:
  struct Advise {
    REFERENCE_TIME due;
    REFERENCE_TIME period;  // 0: once, an event; else a semaphore
    HANDLE handle;
  };
  HRESULT Add(const Advise& advise, DWORD_PTR* cookie);
  void Serve();

  std::mutex lock;
  REFERENCE_TIME last = 0;  // the last time GetTime returned
  std::condition_variable changed;
  std::map<DWORD_PTR, Advise> advises;
  DWORD_PTR nextCookie = 1;
  bool stopping = false;
  std::thread worker;  // started by the first advise
};

}  // namespace compat
