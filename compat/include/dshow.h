#pragma once
// DirectShow for applications and filters: every interface, GUID, event
// code and result code of the native build.

#include <windows.h>

#include <control.h>
#include <evcode.h>
#include <mmreg.h>
#include <objbase.h>
#include <ocidl.h>
#include <strmif.h>
#include <uuids.h>
#include <vfwmsgs.h>
