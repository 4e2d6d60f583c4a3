#pragma once
// Automation: natively only the types of IDispatch.

#include <oaidl.h>
