// The filter graph's event queue (compat/filter_graph_events.h).

#include "compat/filter_graph_events.h"

#include <algorithm>
#include <chrono>

namespace compat {

namespace {

bool EndsRun(LONG code) { return code == EC_ERRORABORT || code == EC_ERRORABORTEX || code == EC_USERABORT; }

// AM_MEDIAEVENT_NONOTIFY: the event handle is not set.
constexpr LONG kNoNotify = 0x01;

}  // namespace

GraphEvents::GraphEvents() : handle(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

GraphEvents::~GraphEvents() {
  if (handle) CloseHandle(handle);
}

void GraphEvents::StartRun(std::vector<IBaseFilter*> renderers) {
  std::lock_guard<std::mutex> guard(lock);
  anonymousPending = renderers.empty();
  pending = std::move(renderers);
  ended = false;  // the queue keeps what the last run left
  endCode = 0;
}

void GraphEvents::Queue(const Event& e) {
  queue.push_back(e);
  if (handle && !(notifyFlags & kNoNotify)) SetEvent(handle);
  changed.notify_all();
}

void GraphEvents::End(LONG code) {
  if (ended) return;
  ended = true;
  endCode = code;
  changed.notify_all();
}

// A renderer's EC_COMPLETE counts once; one without a sender (param2 null)
// counts for a renderer not yet complete; one from any other filter, or
// outside a run, is dropped. A run without renderers ends on the first.
HRESULT GraphEvents::Notify(LONG code, LONG_PTR param1, LONG_PTR param2) {
  std::lock_guard<std::mutex> guard(lock);
  if (code == EC_COMPLETE && completeHandling) {
    if (ended) return S_OK;
    IBaseFilter* sender = reinterpret_cast<IBaseFilter*>(param2);
    auto it = std::find(pending.begin(), pending.end(), sender);
    if (it != pending.end()) {
      pending.erase(it);
    } else if (!sender && !pending.empty()) {
      pending.pop_back();
    } else if (!anonymousPending) {
      return S_OK;
    }
    if (!pending.empty()) return S_OK;
    anonymousPending = false;
    code = EC_COMPLETE;
    param1 = S_OK;
    param2 = 0;
  }
  try {
    Queue(Event{code, param1, param2});
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  if (EndsRun(code) || (code == EC_COMPLETE && completeHandling)) End(code);
  return S_OK;
}

HRESULT GraphEvents::Get(LONG* code, LONG_PTR* param1, LONG_PTR* param2, DWORD timeoutMs) {
  if (!code || !param1 || !param2) return E_POINTER;
  *code = 0;
  *param1 = *param2 = 0;
  std::unique_lock<std::mutex> guard(lock);
  auto ready = [this] { return !queue.empty(); };
  if (timeoutMs == INFINITE) {
    changed.wait(guard, ready);
  } else if (!changed.wait_for(guard, std::chrono::milliseconds(timeoutMs), ready)) {
    return E_ABORT;
  }
  const Event e = queue.front();
  queue.pop_front();
  if (queue.empty() && handle) ResetEvent(handle);
  *code = e.code;
  *param1 = e.param1;
  *param2 = e.param2;
  return S_OK;
}

HRESULT GraphEvents::WaitForEnd(DWORD timeoutMs, LONG* code) {
  std::unique_lock<std::mutex> guard(lock);
  auto hasEnded = [this] { return ended; };
  if (timeoutMs == INFINITE) {
    changed.wait(guard, hasEnded);
  } else if (!changed.wait_for(guard, std::chrono::milliseconds(timeoutMs), hasEnded)) {
    return E_ABORT;
  }
  *code = endCode;
  return S_OK;
}

HRESULT GraphEvents::SetDefaultHandling(LONG code, bool on) {
  if (code != EC_COMPLETE) return E_INVALIDARG;
  std::lock_guard<std::mutex> guard(lock);
  completeHandling = on;
  return S_OK;
}

void GraphEvents::SetNotifyFlags(LONG flags) {
  std::lock_guard<std::mutex> guard(lock);
  notifyFlags = flags;
  if (handle && (flags & kNoNotify)) ResetEvent(handle);
  if (handle && !(flags & kNoNotify) && !queue.empty()) SetEvent(handle);
}

LONG GraphEvents::NotifyFlags() const {
  std::lock_guard<std::mutex> guard(lock);
  return notifyFlags;
}

}  // namespace compat
