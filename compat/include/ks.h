#pragma once
// Kernel streaming: natively only the GUID helpers that <ksmedia.h> uses.

#include <guiddef.h>
#include <windef.h>

#ifndef DEFINE_GUIDEX
#define DEFINE_GUIDEX(name) EXTERN_C const GUID name
#endif
#ifndef DEFINE_GUIDNAMED
#define DEFINE_GUIDNAMED(n) n
#endif
