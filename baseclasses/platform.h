// The platform headers that every base class needs: the real Windows SDK
// headers on win32, compat's stand-ins natively.
#pragma once

// mingw-w64's dshow.h would pull in strsafe.h, which turns sprintf and
// vsnprintf into errors for the whole translation unit.
#ifndef NO_DSHOW_STRSAFE
#define NO_DSHOW_STRSAFE
#endif
#include <windows.h>
#include <dshow.h>
#include <olectl.h>
