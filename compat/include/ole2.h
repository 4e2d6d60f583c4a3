#pragma once
// OLE: natively the COM runtime of <objbase.h> and automation types.

#include <objbase.h>
#include <oleauto.h>
