#pragma once
// The product's version and the DLL's file name, shared by the module's
// version resource, the native build's stand-in for that resource and the
// property page that shows the version: below both the module and the page,
// which the module links. Included by resource scripts: preprocessor
// definitions only.

#define BRELLAN_VERSION_MAJOR 2
#define BRELLAN_VERSION_MINOR 5
#define BRELLAN_VERSION_BUILD 1
#define BRELLAN_VERSION_REVISION 12

#define BRELLAN_VERSION_TEXT_(a, b, c, d) #a "." #b "." #c "." #d
#define BRELLAN_VERSION_TEXT_OF(a, b, c, d) BRELLAN_VERSION_TEXT_(a, b, c, d)
// "2.5.1.12"
#define BRELLAN_VERSION_TEXT                                                     \
  BRELLAN_VERSION_TEXT_OF(BRELLAN_VERSION_MAJOR, BRELLAN_VERSION_MINOR,          \
                          BRELLAN_VERSION_BUILD, BRELLAN_VERSION_REVISION)

// The DLL's file name. The property page looks for a module of this name
// among those loaded in the process, and otherwise lets the system's file
// search find a file of this name.
#define BRELLAN_MODULE_FILE_NAME "brellan_audio.ax"

// A narrow string literal macro as a wide one: BRELLAN_WIDE(BRELLAN_MODULE_FILE_NAME).
#define BRELLAN_WIDE_(text) L##text
#define BRELLAN_WIDE(text) BRELLAN_WIDE_(text)
