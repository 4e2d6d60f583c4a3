#pragma once
// Version information of a module file.
//
// Natively a file's version resource is the VS_FIXEDFILEINFO that a module
// linked into the process registered with BrellanRegisterModule
// (<brellan_com.h>): a file name whose last path element matches a
// registered module's file name (case-insensitively) has that version; any
// other file has none (0 / FALSE with ERROR_RESOURCE_TYPE_NOT_FOUND).

#include <windef.h>

#define VS_FFI_SIGNATURE 0xFEEF04BDL
#define VS_FFI_STRUCVERSION 0x00010000L
#define VS_FFI_FILEFLAGSMASK 0x0000003FL
#define VOS_NT_WINDOWS32 0x00040004L
#define VFT_DLL 0x00000002L
#define VFT2_UNKNOWN 0x00000000L

typedef struct tagVS_FIXEDFILEINFO {
  DWORD dwSignature;
  DWORD dwStrucVersion;
  DWORD dwFileVersionMS;
  DWORD dwFileVersionLS;
  DWORD dwProductVersionMS;
  DWORD dwProductVersionLS;
  DWORD dwFileFlagsMask;
  DWORD dwFileFlags;
  DWORD dwFileOS;
  DWORD dwFileType;
  DWORD dwFileSubtype;
  DWORD dwFileDateMS;
  DWORD dwFileDateLS;
} VS_FIXEDFILEINFO;

// The size of the buffer GetFileVersionInfoW needs; *lpdwHandle (when not
// null) is set to 0.
EXTERN_C DWORD WINAPI GetFileVersionInfoSizeW(LPCWSTR lptstrFilename, LPDWORD lpdwHandle);
// Fills lpData (dwLen bytes, at least the size above, else FALSE with
// ERROR_INSUFFICIENT_BUFFER) with the version block. dwHandle is ignored.
EXTERN_C BOOL WINAPI GetFileVersionInfoW(LPCWSTR lptstrFilename, DWORD dwHandle, DWORD dwLen, LPVOID lpData);
// Only the root block L"\\" exists: *lplpBuffer points at the
// VS_FIXEDFILEINFO inside pBlock and *puLen is its size. Any other
// sub-block gives FALSE.
EXTERN_C BOOL WINAPI VerQueryValueW(LPCVOID pBlock, LPCWSTR lpSubBlock, LPVOID* lplpBuffer, UINT* puLen);
#define GetFileVersionInfoSize GetFileVersionInfoSizeW
#define GetFileVersionInfo GetFileVersionInfoW
#define VerQueryValue VerQueryValueW
