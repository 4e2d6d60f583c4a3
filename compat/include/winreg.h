#pragma once
// The registry API the settings store uses, over the machine hive kept in a
// text file (see compat/registry_file.h for its location and locking).
//
// Keys and value names compare case-insensitively (ASCII) and keep the
// spelling of their first creation. Only HKEY_LOCAL_MACHINE and keys opened
// below it exist. Every call re-reads the hive: another process may have
// changed it. Handles are safe to use from several threads.

#include <windef.h>

struct HKEY__;
typedef HKEY__* HKEY;
typedef HKEY* PHKEY;
typedef DWORD REGSAM;

#define HKEY_LOCAL_MACHINE (reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000002u)))

// Value types.
#define REG_NONE 0
#define REG_SZ 1
#define REG_EXPAND_SZ 2
#define REG_BINARY 3
#define REG_DWORD 4
#define REG_DWORD_BIG_ENDIAN 5
#define REG_MULTI_SZ 7
#define REG_QWORD 11

// RegCreateKeyEx options and dispositions.
#define REG_OPTION_NON_VOLATILE 0x00000000L
#define REG_CREATED_NEW_KEY 0x00000001L
#define REG_OPENED_EXISTING_KEY 0x00000002L

// Access rights.
#define KEY_QUERY_VALUE 0x0001
#define KEY_SET_VALUE 0x0002
#define KEY_CREATE_SUB_KEY 0x0004
#define KEY_ENUMERATE_SUB_KEYS 0x0008
#define KEY_NOTIFY 0x0010
#define KEY_READ 0x20019
#define KEY_WRITE 0x20006
#define KEY_ALL_ACCESS 0xF003F

// Opens `lpSubKey` below hKey, creating it and any missing key on the way
// (each created key is written to the hive at once). A null or empty
// sub-key opens hKey's own key again. Reserved must be 0, dwOptions
// REG_OPTION_NON_VOLATILE; lpClass and lpSecurityAttributes are ignored.
// On success *phkResult is a new handle to close with RegCloseKey and
// *lpdwDisposition (when not null) tells whether the key was created.
// Fails with ERROR_BAD_PATHNAME for an empty path element,
// ERROR_REGISTRY_CORRUPT when the hive file cannot be parsed (it is left as
// it is), ERROR_ACCESS_DENIED or ERROR_PATH_NOT_FOUND when a missing key
// cannot be written (read-only file, directory that cannot be created).
LONG WINAPI RegCreateKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD Reserved, LPSTR lpClass,
                            DWORD dwOptions, REGSAM samDesired,
                            const LPSECURITY_ATTRIBUTES lpSecurityAttributes,
                            PHKEY phkResult, LPDWORD lpdwDisposition);

// Opens an existing key; ERROR_FILE_NOT_FOUND when it does not exist.
// ulOptions must be 0.
LONG WINAPI RegOpenKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD ulOptions, REGSAM samDesired,
                          PHKEY phkResult);

// Reads the value `lpValueName` (null or "" names the key's default value).
// lpReserved must be null. *lpType (when not null) receives the type, also
// when the buffer is too small. With lpData null, *lpcbData receives the
// size. With a buffer of *lpcbData bytes: ERROR_MORE_DATA and the needed
// size when it is too small (the buffer is left untouched), else the data
// and its size. ERROR_FILE_NOT_FOUND when the value is absent,
// ERROR_KEY_DELETED when the key is gone from the hive.
LONG WINAPI RegQueryValueExA(HKEY hKey, LPCSTR lpValueName, LPDWORD lpReserved,
                             LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData);

// Writes (creates or replaces) the value with cbData bytes of type dwType,
// under the hive's exclusive lock with an atomic replacement of the file.
// Fails, leaving the file as it was, with ERROR_REGISTRY_CORRUPT when it
// cannot be parsed and ERROR_ACCESS_DENIED or ERROR_CANTWRITE when it cannot
// be written; ERROR_ACCESS_DENIED also for HKEY_LOCAL_MACHINE itself and for
// a handle opened without KEY_SET_VALUE.
LONG WINAPI RegSetValueExA(HKEY hKey, LPCSTR lpValueName, DWORD Reserved, DWORD dwType,
                           const BYTE* lpData, DWORD cbData);

// Deletes the sub-key lpSubKey of hKey, which must have no sub-keys of its
// own (ERROR_ACCESS_DENIED otherwise); ERROR_FILE_NOT_FOUND when it is absent.
LONG WINAPI RegDeleteKeyA(HKEY hKey, LPCSTR lpSubKey);

// Closes a handle from RegCreateKeyExA or RegOpenKeyExA. Closing
// HKEY_LOCAL_MACHINE does nothing; a handle that is not open gives
// ERROR_INVALID_HANDLE.
LONG WINAPI RegCloseKey(HKEY hKey);
