// Modules linked into the process: their registration, GetModuleHandleW,
// GetModuleFileNameW, LoadStringW and the version-information functions.
//
// A module's handle is its index in the registration table, shifted into
// the high bits so that no handle is null or looks like a small integer.
// The version block that GetFileVersionInfoW writes is our own: a tag, its
// size and the module's VS_FIXEDFILEINFO.

#include <windows.h>

#include <brellan_com.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <cwctype>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "compat/modules.h"

namespace compat {

const HMODULE kExecutableModule = reinterpret_cast<HMODULE>(static_cast<ULONG_PTR>(0x400000));

namespace {

constexpr ULONG_PTR kFirstModule = 0x10000000;
constexpr ULONG_PTR kModuleStep = 0x10000;

struct ModuleTable {
  std::mutex lock;
  std::vector<const BrellanModuleInfo*> modules;
};

ModuleTable& Modules() {
  static ModuleTable* table = new ModuleTable;  // never destroyed: modules stay loaded until exit
  return *table;
}

HMODULE HandleOf(size_t index) { return reinterpret_cast<HMODULE>(kFirstModule + index * kModuleStep); }

bool SameNameIgnoringCase(const std::wstring& a, LPCWSTR b) {
  size_t i = 0;
  for (; i < a.size() && b[i]; ++i) {
    if (std::towlower(static_cast<wint_t>(a[i])) != std::towlower(static_cast<wint_t>(b[i]))) return false;
  }
  return i == a.size() && !b[i];
}

// The last element of a path with either separator.
std::wstring BaseName(LPCWSTR path) {
  std::wstring name(path);
  size_t slash = name.find_last_of(L"/\\");
  return slash == std::wstring::npos ? name : name.substr(slash + 1);
}

// The registered module whose file name is the last element of `path`;
// null when there is none.
const BrellanModuleInfo* FindModuleByPath(LPCWSTR path, HMODULE* handle) {
  std::wstring name = BaseName(path);
  ModuleTable& table = Modules();
  std::lock_guard<std::mutex> guard(table.lock);
  for (size_t i = 0; i < table.modules.size(); ++i) {
    if (SameNameIgnoringCase(name, table.modules[i]->fileName)) {
      if (handle) *handle = HandleOf(i);
      return table.modules[i];
    }
  }
  return nullptr;
}

std::string ExecutablePath() {
  std::vector<char> buffer(4096);
  ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
  return length > 0 ? std::string(buffer.data(), static_cast<size_t>(length)) : std::string();
}

// The version block, as GetFileVersionInfoW writes it.
struct VersionBlock {
  DWORD tag;
  DWORD size;
  VS_FIXEDFILEINFO fixed;
};
constexpr DWORD kVersionTag = 0x52455642;  // "BVER"

// The fixed version of the file at `path`; null with the last error set
// when it has none.
const VS_FIXEDFILEINFO* FixedVersionOf(LPCWSTR path) {
  if (!path) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const BrellanModuleInfo* module = FindModuleByPath(path, nullptr);
  if (module && module->version) return module->version;
  struct stat status;
  bool exists = module || stat(Utf8FromWide(path).c_str(), &status) == 0;
  SetLastError(exists ? ERROR_RESOURCE_TYPE_NOT_FOUND : ERROR_FILE_NOT_FOUND);
  return nullptr;
}

}  // namespace

const BrellanModuleInfo* FindModule(HMODULE module) {
  ULONG_PTR value = reinterpret_cast<ULONG_PTR>(module);
  if (value < kFirstModule || (value - kFirstModule) % kModuleStep) return nullptr;
  size_t index = (value - kFirstModule) / kModuleStep;
  ModuleTable& table = Modules();
  std::lock_guard<std::mutex> guard(table.lock);
  return index < table.modules.size() ? table.modules[index] : nullptr;
}

const BrellanDialogTemplate* FindDialogTemplate(HMODULE module, WORD id) {
  const BrellanModuleInfo* info = FindModule(module);
  if (!info) return nullptr;
  for (UINT i = 0; i < info->dialogCount; ++i) {
    if (info->dialogs[i].id == id) return &info->dialogs[i];
  }
  return nullptr;
}

std::wstring WideFromUtf8(const std::string& text) {
  if (text.empty()) return std::wstring();
  int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &wide[0], length);
  return wide;
}

std::string Utf8FromWide(const std::wstring& text) {
  if (text.empty()) return std::string();
  int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                   nullptr);
  std::string narrow(static_cast<size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &narrow[0], length, nullptr, nullptr);
  return narrow;
}

}  // namespace compat

using compat::kExecutableModule;

// ---- Registration -----------------------------------------------------------------

HMODULE BrellanRegisterModule(const BrellanModuleInfo* info) {
  if (!info || !info->fileName || !info->fileName[0]) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  compat::ModuleTable& table = compat::Modules();
  std::lock_guard<std::mutex> guard(table.lock);
  for (size_t i = 0; i < table.modules.size(); ++i) {
    if (compat::SameNameIgnoringCase(table.modules[i]->fileName, info->fileName)) {
      table.modules[i] = info;
      return compat::HandleOf(i);
    }
  }
  try {
    table.modules.push_back(info);
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  return compat::HandleOf(table.modules.size() - 1);
}

// ---- Modules ------------------------------------------------------------------------

HMODULE WINAPI GetModuleHandleW(LPCWSTR lpModuleName) {
  if (!lpModuleName) return kExecutableModule;
  std::wstring name = compat::BaseName(lpModuleName);
  // As on Windows, a name without an extension means a .dll.
  if (name.find(L'.') == std::wstring::npos) name += L".dll";
  HMODULE handle = nullptr;
  if (compat::FindModuleByPath(name.c_str(), &handle)) return handle;
  std::wstring executable = compat::BaseName(compat::WideFromUtf8(compat::ExecutablePath()).c_str());
  if (!executable.empty() && compat::SameNameIgnoringCase(executable, name.c_str())) return kExecutableModule;
  SetLastError(ERROR_MOD_NOT_FOUND);
  return nullptr;
}

DWORD WINAPI GetModuleFileNameW(HMODULE hModule, LPWSTR lpFilename, DWORD nSize) {
  std::string executable = compat::ExecutablePath();
  std::wstring path;
  if (!hModule || hModule == kExecutableModule) {
    path = compat::WideFromUtf8(executable);
  } else if (const BrellanModuleInfo* module = compat::FindModule(hModule)) {
    size_t slash = executable.find_last_of('/');
    path = compat::WideFromUtf8(slash == std::string::npos ? std::string() : executable.substr(0, slash + 1));
    path += module->fileName;
  } else {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return 0;
  }
  if (nSize == 0 || !lpFilename) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  if (path.size() >= nSize) {
    path.copy(lpFilename, nSize - 1);
    lpFilename[nSize - 1] = L'\0';
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return nSize;
  }
  path.copy(lpFilename, path.size());
  lpFilename[path.size()] = L'\0';
  return static_cast<DWORD>(path.size());
}

int WINAPI LoadStringW(HINSTANCE hInstance, UINT uID, LPWSTR lpBuffer, int cchBufferMax) {
  if (!lpBuffer) return 0;
  const BrellanModuleInfo* module = compat::FindModule(hInstance);
  LPCWSTR text = nullptr;
  for (UINT i = 0; module && i < module->stringCount; ++i) {
    if (module->strings[i].id == uID) text = module->strings[i].text;
  }
  if (!text) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    if (cchBufferMax > 0) lpBuffer[0] = L'\0';
    return 0;
  }
  int length = lstrlenW(text);
  if (cchBufferMax == 0) {
    *reinterpret_cast<LPCWSTR*>(lpBuffer) = text;
    return length;
  }
  lstrcpynW(lpBuffer, text, cchBufferMax);
  return lstrlenW(lpBuffer);
}

// ---- Version information -----------------------------------------------------------------

DWORD WINAPI GetFileVersionInfoSizeW(LPCWSTR lptstrFilename, LPDWORD lpdwHandle) {
  if (lpdwHandle) *lpdwHandle = 0;
  return compat::FixedVersionOf(lptstrFilename) ? sizeof(compat::VersionBlock) : 0;
}

BOOL WINAPI GetFileVersionInfoW(LPCWSTR lptstrFilename, DWORD, DWORD dwLen, LPVOID lpData) {
  const VS_FIXEDFILEINFO* fixed = compat::FixedVersionOf(lptstrFilename);
  if (!fixed) return FALSE;
  if (!lpData || dwLen < sizeof(compat::VersionBlock)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  compat::VersionBlock block{compat::kVersionTag, sizeof(compat::VersionBlock), *fixed};
  std::memcpy(lpData, &block, sizeof(block));
  return TRUE;
}

BOOL WINAPI VerQueryValueW(LPCVOID pBlock, LPCWSTR lpSubBlock, LPVOID* lplpBuffer, UINT* puLen) {
  if (!pBlock || !lpSubBlock || !lplpBuffer) return FALSE;
  const auto* block = static_cast<const compat::VersionBlock*>(pBlock);
  if (block->tag != compat::kVersionTag || lstrcmpW(lpSubBlock, L"\\") != 0) return FALSE;
  *lplpBuffer = const_cast<VS_FIXEDFILEINFO*>(&block->fixed);
  if (puLen) *puLen = sizeof(VS_FIXEDFILEINFO);
  return TRUE;
}
