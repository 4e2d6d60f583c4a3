#include "baseclasses/locks.h"

CAMEvent::CAMEvent(BOOL manualReset, HRESULT* phr)
    : handle_(CreateEventW(nullptr, manualReset, FALSE, nullptr)) {
  if (!handle_ && phr) *phr = E_OUTOFMEMORY;
}

CAMEvent::~CAMEvent() {
  if (handle_) CloseHandle(handle_);
}

BOOL CAMEvent::Wait(DWORD timeout) {
  return handle_ && WaitForSingleObject(handle_, timeout) == WAIT_OBJECT_0;
}
