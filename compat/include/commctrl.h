#pragma once
// The common controls a property page uses: the trackbar ("slider"). See
// <winuser.h> for how the native stand-in keeps a control's state.

#include <windef.h>

#define TRACKBAR_CLASSW L"msctls_trackbar32"

#define TBS_HORZ 0x0000
#define TBS_AUTOTICKS 0x0001

#define TBM_GETPOS (WM_USER)
#define TBM_GETRANGEMIN (WM_USER + 1)
#define TBM_GETRANGEMAX (WM_USER + 2)
#define TBM_SETPOS (WM_USER + 5)
#define TBM_SETRANGE (WM_USER + 6)
#define TBM_SETTICFREQ (WM_USER + 20)
#define TBM_SETPAGESIZE (WM_USER + 21)

typedef struct tagINITCOMMONCONTROLSEX {
  DWORD dwSize;
  DWORD dwICC;
} INITCOMMONCONTROLSEX, *LPINITCOMMONCONTROLSEX;

#define ICC_BAR_CLASSES 0x00000004

// Natively every control class is always there: TRUE.
EXTERN_C BOOL WINAPI InitCommonControlsEx(const INITCOMMONCONTROLSEX* picce);
