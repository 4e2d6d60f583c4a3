#pragma once
// The modules registered in the process (BrellanRegisterModule), for the
// module, version, string and dialog functions.

#include <brellan_com.h>

#include <string>

namespace compat {

// The handle GetModuleHandleW(nullptr) gives: the executable.
extern const HMODULE kExecutableModule;

// The record of a registered module; null for the executable and for a
// handle that is no module.
const BrellanModuleInfo* FindModule(HMODULE module);

// The dialog template `id` of a module; null when it has none.
const BrellanDialogTemplate* FindDialogTemplate(HMODULE module, WORD id);

// A wide string from UTF-8 and back (natively WCHAR is UTF-32).
std::wstring WideFromUtf8(const std::string& text);
std::string Utf8FromWide(const std::wstring& text);

}  // namespace compat
