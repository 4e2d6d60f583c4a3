#pragma once
// The filter graph's event queue: what IMediaEventSink::Notify posts and
// IMediaEvent reads, with the graph's default handling of EC_COMPLETE.
//
// Events come out in the order they were posted. The queue's event handle
// (manual-reset) is set while the queue holds any event. With default
// handling, a renderer's EC_COMPLETE is not queued but counted: once every
// renderer of the current run has sent one, a single EC_COMPLETE (S_OK, 0)
// is queued and the run counts as complete. EC_ERRORABORT, EC_ERRORABORTEX
// and EC_USERABORT also end the run. Every method may be called from any
// thread; none calls out of the queue.

#include <windows.h>
#include <dshow.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <vector>

namespace compat {

class GraphEvents {
 public:
  GraphEvents();
  ~GraphEvents();
  GraphEvents(const GraphEvents&) = delete;
  GraphEvents& operator=(const GraphEvents&) = delete;

  // A new run (the graph leaves the stopped state): these renderers are to
  // complete. The pointers only identify the senders of EC_COMPLETE.
  void StartRun(std::vector<IBaseFilter*> renderers);

  HRESULT Notify(LONG code, LONG_PTR param1, LONG_PTR param2);
  // E_ABORT when nothing arrives within timeoutMs (INFINITE waits).
  HRESULT Get(LONG* code, LONG_PTR* param1, LONG_PTR* param2, DWORD timeoutMs);
  // S_OK and the run's ending code once the run has ended; E_ABORT when it
  // does not end within timeoutMs.
  HRESULT WaitForEnd(DWORD timeoutMs, LONG* code);
  HANDLE Handle() const { return handle; }
  // EC_COMPLETE is the one code with default handling here.
  HRESULT SetDefaultHandling(LONG code, bool on);
  void SetNotifyFlags(LONG flags);
  LONG NotifyFlags() const;

 private:
  struct Event {
    LONG code;
    LONG_PTR param1, param2;
  };
  void Queue(const Event& e);  // lock held
  void End(LONG code);         // lock held

  mutable std::mutex lock;
  std::condition_variable changed;
  std::deque<Event> queue;
  HANDLE handle;
  bool completeHandling = true;
  LONG notifyFlags = 0;
  std::vector<IBaseFilter*> pending;  // renderers yet to complete
  bool anonymousPending = false;      // a run with no renderers waits for one EC_COMPLETE
  bool ended = false;
  LONG endCode = 0;
};

}  // namespace compat
