#pragma once
// Multimedia system services: the wave format records and the millisecond
// timer.

#include <mmreg.h>
#include <windef.h>

// Milliseconds of the same monotonic clock as GetTickCount.
EXTERN_C DWORD WINAPI timeGetTime(void);
