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

GraphEvents::GraphEvents() : handle_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

GraphEvents::~GraphEvents() {
  if (handle_) CloseHandle(handle_);
}

void GraphEvents::StartRun(std::vector<IBaseFilter*> renderers) {
  std::lock_guard<std::mutex> guard(lock_);
  anonymousPending_ = renderers.empty();
  pending_ = std::move(renderers);
  ended_ = false;  // the queue keeps what the last run left
  endCode_ = 0;
}

void GraphEvents::Queue(const Event& e) {
  queue_.push_back(e);
  if (handle_ && !(notifyFlags_ & kNoNotify)) SetEvent(handle_);
  changed_.notify_all();
}

void GraphEvents::End(LONG code) {
  if (ended_) return;
  ended_ = true;
  endCode_ = code;
  changed_.notify_all();
}

// A renderer's EC_COMPLETE counts once; one without a sender (param2 null)
// counts for a renderer not yet complete; one from any other filter, or
// outside a run, is dropped. A run without renderers ends on the first.
HRESULT GraphEvents::Notify(LONG code, LONG_PTR param1, LONG_PTR param2) {
  std::lock_guard<std::mutex> guard(lock_);
  if (code == EC_COMPLETE && completeHandling_) {
    if (ended_) return S_OK;
    IBaseFilter* sender = reinterpret_cast<IBaseFilter*>(param2);
    auto it = std::find(pending_.begin(), pending_.end(), sender);
    if (it != pending_.end()) {
      pending_.erase(it);
    } else if (!sender && !pending_.empty()) {
      pending_.pop_back();
    } else if (!anonymousPending_) {
      return S_OK;
    }
    if (!pending_.empty()) return S_OK;
    anonymousPending_ = false;
    code = EC_COMPLETE;
    param1 = S_OK;
    param2 = 0;
  }
  try {
    Queue(Event{code, param1, param2});
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  if (EndsRun(code) || (code == EC_COMPLETE && completeHandling_)) End(code);
  return S_OK;
}

HRESULT GraphEvents::Get(LONG* code, LONG_PTR* param1, LONG_PTR* param2, DWORD timeoutMs) {
  if (!code || !param1 || !param2) return E_POINTER;
  *code = 0;
  *param1 = *param2 = 0;
  std::unique_lock<std::mutex> guard(lock_);
  auto ready = [this] { return !queue_.empty(); };
  if (timeoutMs == INFINITE) {
    changed_.wait(guard, ready);
  } else if (!changed_.wait_for(guard, std::chrono::milliseconds(timeoutMs), ready)) {
    return E_ABORT;
  }
  const Event e = queue_.front();
  queue_.pop_front();
  if (queue_.empty() && handle_) ResetEvent(handle_);
  *code = e.code;
  *param1 = e.param1;
  *param2 = e.param2;
  return S_OK;
}

HRESULT GraphEvents::WaitForEnd(DWORD timeoutMs, LONG* code) {
  std::unique_lock<std::mutex> guard(lock_);
  auto ended = [this] { return ended_; };
  if (timeoutMs == INFINITE) {
    changed_.wait(guard, ended);
  } else if (!changed_.wait_for(guard, std::chrono::milliseconds(timeoutMs), ended)) {
    return E_ABORT;
  }
  *code = endCode_;
  return S_OK;
}

HRESULT GraphEvents::SetDefaultHandling(LONG code, bool on) {
  if (code != EC_COMPLETE) return E_INVALIDARG;
  std::lock_guard<std::mutex> guard(lock_);
  completeHandling_ = on;
  return S_OK;
}

void GraphEvents::SetNotifyFlags(LONG flags) {
  std::lock_guard<std::mutex> guard(lock_);
  notifyFlags_ = flags;
  if (handle_ && (flags & kNoNotify)) ResetEvent(handle_);
  if (handle_ && !(flags & kNoNotify) && !queue_.empty()) SetEvent(handle_);
}

LONG GraphEvents::NotifyFlags() const {
  std::lock_guard<std::mutex> guard(lock_);
  return notifyFlags_;
}

}  // namespace compat
