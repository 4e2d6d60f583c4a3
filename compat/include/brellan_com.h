#pragma once
// Native-only additions to the COM runtime (nothing here exists on
// Windows): what the registry and the module loader do there, a host does
// here by registering what it links.

#include <dsound.h>
#include <objbase.h>
#include <winver.h>

// ---- Class objects -----------------------------------------------------------
// Puts a class object in the process's class table under rclsid, where
// CoGetClassObject and CoCreateInstance find it ahead of the built-in
// classes and of registered modules. The table keeps a reference; a later
// registration of the same class replaces (and releases) it, and a null
// factory removes the class. S_OK, or E_OUTOFMEMORY.
EXTERN_C HRESULT BrellanRegisterClassFactory(REFCLSID rclsid, IClassFactory* factory);

// Registers a module's DllGetClassObject: a class that neither the table
// nor the built-in classes know is asked of each registered module in
// registration order; CLASS_E_CLASSNOTAVAILABLE from one moves on to the
// next. Registering the same function again does nothing.
EXTERN_C HRESULT BrellanRegisterClassModule(LPFNGETCLASSOBJECT getClassObject);
// Removes a module registered above (S_FALSE when it was not registered).
EXTERN_C HRESULT BrellanUnregisterClassModule(LPFNGETCLASSOBJECT getClassObject);

// ---- Modules and their resources ---------------------------------------------
// A module linked into the process, as its resource compiler and loader
// would present it on Windows.
typedef struct BrellanDialogItem {
  WORD id;
  LPCWSTR text;       // initial text; null for none
  LPCWSTR className;  // "Static", "Button", "ComboBox", "msctls_trackbar32"; null for "Static"
  DWORD style;        // the template's style (every control is a visible child in any case)
} BrellanDialogItem;

typedef struct BrellanDialogTemplate {
  WORD id;          // the resource id (MAKEINTRESOURCEW(id))
  DWORD style;      // WS_CHILD, DS_SETFONT, ...
  SHORT cx, cy;     // size in dialog units
  const BrellanDialogItem* items;
  UINT itemCount;
} BrellanDialogTemplate;

typedef struct BrellanStringResource {
  UINT id;
  LPCWSTR text;
} BrellanStringResource;

typedef struct BrellanModuleInfo {
  LPCWSTR fileName;                  // e.g. L"brellan.ax": no directory
  const VS_FIXEDFILEINFO* version;   // null: the file has no version resource
  const BrellanStringResource* strings;
  UINT stringCount;
  const BrellanDialogTemplate* dialogs;
  UINT dialogCount;
} BrellanModuleInfo;

// Registers a module; the records must outlive the process's use of the
// module (static data). Returns the module's handle, the HINSTANCE that
// GetModuleHandleW gives for its file name and that LoadStringW,
// CreateDialogParamW and GetModuleFileNameW take; registering the same file
// name again replaces the records and returns the same handle. Null (with
// ERROR_INVALID_PARAMETER) for a null record or file name.
EXTERN_C HMODULE BrellanRegisterModule(const BrellanModuleInfo* info);

// ---- Sound devices -----------------------------------------------------------
// DirectSoundEnumerateA over the given texts instead of the machine's
// /proc/asound/pcm and /proc/asound/cards (either may be null: absent).
EXTERN_C HRESULT BrellanEnumerateSoundDevices(const char* pcmText, const char* cardsText,
                                              LPDSENUMCALLBACKA callback, LPVOID context);
// Test hook: while `use` is TRUE, DirectSoundEnumerateA reports the given
// texts (copied; either may be null: absent) in place of the machine's
// /proc files; FALSE goes back to the machine's.
EXTERN_C void BrellanUseSoundDeviceTexts(BOOL use, const char* pcmText, const char* cardsText);
