#include "baseclasses/locks.h"

CAMEvent::CAMEvent(BOOL manualReset, HRESULT* phr)
    : handle(CreateEventW(nullptr, manualReset, FALSE, nullptr)) {
  if (!handle && phr) *phr = E_OUTOFMEMORY;
}

CAMEvent::~CAMEvent() {
  if (handle) CloseHandle(handle);
}

BOOL CAMEvent::Wait(DWORD timeout) {
  return handle && WaitForSingleObject(handle, timeout) == WAIT_OBJECT_0;
}
