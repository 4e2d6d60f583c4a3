#pragma once
// Native stand-in for the Windows umbrella header: the pieces of the Win32 API
// that the system uses, declared with the real names, types and signatures.
// Each area has its own header; add new areas beside these and include them
// here.

#include <windef.h>
#include <winerror.h>
#include <winbase.h>
#include <winnls.h>
#include <winreg.h>
#include <winuser.h>
#include <winver.h>
#include <mmsystem.h>
#include <guiddef.h>
#include <objbase.h>
