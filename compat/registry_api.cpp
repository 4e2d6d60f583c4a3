// RegCreateKeyExA, RegOpenKeyExA, RegQueryValueExA, RegSetValueExA and
// RegCloseKey over the hive file (compat/registry_file.h).
//
// A handle holds the path of its key and the access it was opened with;
// every call looks the key up afresh in the hive as the file holds it now.
// Live handles are kept in a set, so a closed or foreign handle is answered
// with ERROR_INVALID_HANDLE instead of being dereferenced.

#include <windows.h>

#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <unordered_set>
#include <vector>

#include "compat/registry_file.h"
#include "compat/registry_hive.h"
#include "compat/registry_load.h"

struct HKEY__ {
  std::vector<std::string> path;  // elements below HKEY_LOCAL_MACHINE
  REGSAM access;
};

namespace {

using compat::HiveKey;

struct LiveHandles {
  std::mutex lock;
  std::unordered_set<HKEY> handles;
};

LiveHandles& Live() {
  static LiveHandles* live = new LiveHandles;  // never destroyed: handles may close during exit
  return *live;
}

// The path and access of `key`; false when it is not an open handle.
bool Resolve(HKEY key, std::vector<std::string>* path, REGSAM* access) {
  if (key == HKEY_LOCAL_MACHINE) {
    path->clear();
    *access = KEY_ALL_ACCESS;
    return true;
  }
  LiveHandles& live = Live();
  std::lock_guard<std::mutex> guard(live.lock);
  if (!live.handles.count(key)) return false;
  *path = key->path;
  *access = key->access;
  return true;
}

LONG NewHandle(std::vector<std::string> path, REGSAM access, PHKEY out) {
  HKEY key = new (std::nothrow) HKEY__;
  if (!key) return ERROR_NOT_ENOUGH_MEMORY;
  key->path = std::move(path);
  key->access = access;
  LiveHandles& live = Live();
  std::lock_guard<std::mutex> guard(live.lock);
  live.handles.insert(key);
  *out = key;
  return ERROR_SUCCESS;
}

// Appends the elements of `subKey` ("a\b\c"; one trailing '\' allowed) to
// *path. Null or "" adds nothing.
LONG AppendSubKey(LPCSTR subKey, std::vector<std::string>* path) {
  if (!subKey || !*subKey) return ERROR_SUCCESS;
  const std::string s(subKey);
  size_t start = 0;
  while (start < s.size()) {
    size_t end = s.find('\\', start);
    if (end == std::string::npos) end = s.size();
    const std::string element = s.substr(start, end - start);
    if (element.empty()) return ERROR_BAD_PATHNAME;
    if (!compat::IsWritableKeyName(element)) return ERROR_INVALID_PARAMETER;
    path->push_back(element);
    start = end + 1;
  }
  return ERROR_SUCCESS;
}

std::string ValueName(LPCSTR name) { return name ? std::string(name) : std::string(); }

LONG CreateKey(HKEY hKey, LPCSTR lpSubKey, DWORD Reserved, DWORD dwOptions, REGSAM samDesired,
               PHKEY phkResult, LPDWORD lpdwDisposition) {
  if (!phkResult || Reserved != 0 || dwOptions != REG_OPTION_NON_VOLATILE)
    return ERROR_INVALID_PARAMETER;
  std::vector<std::string> base;
  REGSAM baseAccess;
  if (!Resolve(hKey, &base, &baseAccess)) return ERROR_INVALID_HANDLE;
  std::vector<std::string> path = base;
  LONG rc = AppendSubKey(lpSubKey, &path);
  if (rc != ERROR_SUCCESS) return rc;

  // Most opens find the key: a shared read, no write.
  HiveKey top;
  rc = compat::ReadHive(&top);
  if (rc != ERROR_SUCCESS) return rc;
  if (!compat::FindKey(&top, base)) return ERROR_KEY_DELETED;
  bool created = false;
  if (!compat::FindKey(&top, path)) {
    rc = compat::UpdateHive([&](HiveKey* fresh, bool* write) {
      if (!compat::FindKey(fresh, base)) return static_cast<LONG>(ERROR_KEY_DELETED);
      compat::CreateKey(fresh, path, &created);
      *write = created;
      return static_cast<LONG>(ERROR_SUCCESS);
    });
    if (rc != ERROR_SUCCESS) return rc;
  }
  rc = NewHandle(path, samDesired, phkResult);
  if (rc == ERROR_SUCCESS && lpdwDisposition)
    *lpdwDisposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
  return rc;
}

LONG OpenKey(HKEY hKey, LPCSTR lpSubKey, DWORD ulOptions, REGSAM samDesired, PHKEY phkResult) {
  if (!phkResult || ulOptions != 0) return ERROR_INVALID_PARAMETER;
  std::vector<std::string> path;
  REGSAM baseAccess;
  if (!Resolve(hKey, &path, &baseAccess)) return ERROR_INVALID_HANDLE;
  LONG rc = AppendSubKey(lpSubKey, &path);
  if (rc != ERROR_SUCCESS) return rc;
  HiveKey top;
  rc = compat::ReadHive(&top);
  if (rc != ERROR_SUCCESS) return rc;
  if (!compat::FindKey(&top, path)) return ERROR_FILE_NOT_FOUND;
  return NewHandle(path, samDesired, phkResult);
}

LONG QueryValue(HKEY hKey, LPCSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType,
                LPBYTE lpData, LPDWORD lpcbData) {
  if (lpReserved || (lpData && !lpcbData)) return ERROR_INVALID_PARAMETER;
  std::vector<std::string> path;
  REGSAM access;
  if (!Resolve(hKey, &path, &access)) return ERROR_INVALID_HANDLE;
  if (!(access & KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
  HiveKey top;
  const LONG rc = compat::ReadHive(&top);
  if (rc != ERROR_SUCCESS) return rc;
  const HiveKey* key = compat::FindKey(&top, path);
  if (!key) return ERROR_KEY_DELETED;
  const compat::HiveValue* value = key->FindValue(ValueName(lpValueName));
  if (!value) return ERROR_FILE_NOT_FOUND;

  if (lpType) *lpType = value->type;
  const DWORD size = static_cast<DWORD>(value->data.size());
  if (!lpcbData) return ERROR_SUCCESS;
  if (lpData && *lpcbData < size) {
    *lpcbData = size;
    return ERROR_MORE_DATA;
  }
  if (lpData && size) std::memcpy(lpData, value->data.data(), size);
  *lpcbData = size;
  return ERROR_SUCCESS;
}

LONG SetValue(HKEY hKey, LPCSTR lpValueName, DWORD dwType, const BYTE* lpData, DWORD cbData) {
  if (!lpData && cbData) return ERROR_INVALID_PARAMETER;
  const std::string name = ValueName(lpValueName);
  if (!compat::IsWritableValueName(name)) return ERROR_INVALID_PARAMETER;
  std::vector<std::string> path;
  REGSAM access;
  if (!Resolve(hKey, &path, &access)) return ERROR_INVALID_HANDLE;
  if (!(access & KEY_SET_VALUE) || path.empty()) return ERROR_ACCESS_DENIED;
  std::vector<uint8_t> data;
  if (cbData) data.assign(lpData, lpData + cbData);
  return compat::UpdateHive([&](HiveKey* top, bool*) {
    HiveKey* key = compat::FindKey(top, path);
    if (!key) return static_cast<LONG>(ERROR_KEY_DELETED);
    compat::SetValue(key, name, dwType, data);
    return static_cast<LONG>(ERROR_SUCCESS);
  });
}

LONG DeleteKey(HKEY hKey, LPCSTR lpSubKey) {
  if (!lpSubKey || !*lpSubKey) return ERROR_INVALID_PARAMETER;
  std::vector<std::string> path;
  REGSAM access;
  if (!Resolve(hKey, &path, &access)) return ERROR_INVALID_HANDLE;
  LONG rc = AppendSubKey(lpSubKey, &path);
  if (rc != ERROR_SUCCESS) return rc;
  return compat::UpdateHive([&](HiveKey* top, bool* write) {
    std::vector<std::string> parentPath(path.begin(), path.end() - 1);
    HiveKey* parent = compat::FindKey(top, parentPath);
    HiveKey* key = compat::FindKey(top, path);
    if (!parent || !key) return static_cast<LONG>(ERROR_FILE_NOT_FOUND);
    if (!key->subKeys.empty()) return static_cast<LONG>(ERROR_ACCESS_DENIED);
    for (auto it = parent->subKeys.begin(); it != parent->subKeys.end(); ++it) {
      if (&*it != key) continue;
      parent->subKeys.erase(it);
      *write = true;
      break;
    }
    return static_cast<LONG>(ERROR_SUCCESS);
  });
}

compat::FoundValue Find(const HiveKey& key, const std::string& name) {
  const compat::HiveValue* value = key.FindValue(name);
  if (!value) return {ERROR_FILE_NOT_FOUND, REG_NONE, {}};
  return {ERROR_SUCCESS, value->type, value->data};
}

LONG LoadDwords(HKEY hKey, LPCSTR lpSubKey, size_t count, const char* const* names,
                const std::function<bool(size_t, const compat::FoundValue&, DWORD*)>& decide, bool* written) {
  *written = false;
  std::vector<std::string> base;
  REGSAM access;
  if (!Resolve(hKey, &base, &access)) return ERROR_INVALID_HANDLE;
  if (!(access & KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
  std::vector<std::string> path = base;
  const LONG pathRc = AppendSubKey(lpSubKey, &path);
  if (pathRc != ERROR_SUCCESS) return pathRc;
  const bool mayWrite = (access & KEY_SET_VALUE) && !path.empty();
  bool decided = false;
  bool changed = false;
  const LONG rc = compat::UpdateHive([&](HiveKey* top, bool* write) {
    if (!compat::FindKey(top, base)) return static_cast<LONG>(ERROR_KEY_DELETED);
    bool created = false;
    HiveKey* key = compat::CreateKey(top, path, &created);
    decided = true;
    changed = created;
    for (size_t i = 0; i < count; ++i) {
      const std::string name = ValueName(names[i]);
      const compat::FoundValue found = Find(*key, name);
      DWORD store = 0;
      if (!decide(i, found, &store) || !mayWrite || !compat::IsWritableValueName(name)) continue;
      const std::vector<uint8_t> bytes = {static_cast<uint8_t>(store), static_cast<uint8_t>(store >> 8),
                                          static_cast<uint8_t>(store >> 16), static_cast<uint8_t>(store >> 24)};
      if (found.rc == ERROR_SUCCESS && found.type == REG_DWORD && found.data == bytes) continue;
      compat::SetValue(key, name, REG_DWORD, bytes);
      changed = true;
    }
    *write = changed;
    return static_cast<LONG>(ERROR_SUCCESS);
  });
  if (decided) {
    *written = rc == ERROR_SUCCESS && changed;
    return ERROR_SUCCESS;
  }
  if (rc != ERROR_ACCESS_DENIED && rc != ERROR_PATH_NOT_FOUND && rc != ERROR_CANTWRITE) return rc;
  // The hive cannot be locked for writing: read it, and keep it as it is.
  HiveKey top;
  const LONG readRc = compat::ReadHive(&top);
  if (readRc != ERROR_SUCCESS) return readRc;
  if (!compat::FindKey(&top, base)) return ERROR_KEY_DELETED;
  const HiveKey* key = compat::FindKey(&top, path);
  if (!key) return ERROR_FILE_NOT_FOUND;
  for (size_t i = 0; i < count; ++i) {
    DWORD ignored = 0;
    decide(i, Find(*key, ValueName(names[i])), &ignored);
  }
  return ERROR_SUCCESS;
}

LONG ReadDwords(HKEY hKey, LPCSTR lpSubKey, size_t count, const char* const* names,
                const std::function<void(size_t, const compat::FoundValue&)>& found) {
  std::vector<std::string> path;
  REGSAM access;
  if (!Resolve(hKey, &path, &access)) return ERROR_INVALID_HANDLE;
  if (!(access & KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
  const size_t baseLength = path.size();
  const LONG pathRc = AppendSubKey(lpSubKey, &path);
  if (pathRc != ERROR_SUCCESS) return pathRc;
  HiveKey top;
  const LONG rc = compat::ReadHive(&top);
  if (rc != ERROR_SUCCESS) return rc;
  if (!compat::FindKey(&top, std::vector<std::string>(path.begin(), path.begin() + baseLength)))
    return ERROR_KEY_DELETED;
  const HiveKey* key = compat::FindKey(&top, path);
  if (!key) return ERROR_FILE_NOT_FOUND;
  for (size_t i = 0; i < count; ++i) found(i, Find(*key, ValueName(names[i])));
  return ERROR_SUCCESS;
}

LONG CloseKey(HKEY hKey) {
  if (hKey == HKEY_LOCAL_MACHINE) return ERROR_SUCCESS;
  LiveHandles& live = Live();
  {
    std::lock_guard<std::mutex> guard(live.lock);
    if (!live.handles.erase(hKey)) return ERROR_INVALID_HANDLE;
  }
  delete hKey;
  return ERROR_SUCCESS;
}

}  // namespace

// The entry points: nothing throws across them; running out of memory
// inside the standard library becomes ERROR_NOT_ENOUGH_MEMORY.

LONG WINAPI RegCreateKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD Reserved, LPSTR lpClass,
                            DWORD dwOptions, REGSAM samDesired,
                            const LPSECURITY_ATTRIBUTES lpSecurityAttributes,
                            PHKEY phkResult, LPDWORD lpdwDisposition) {
  (void)lpClass;
  (void)lpSecurityAttributes;
  try {
    return CreateKey(hKey, lpSubKey, Reserved, dwOptions, samDesired, phkResult, lpdwDisposition);
  } catch (...) {
    return ERROR_NOT_ENOUGH_MEMORY;
  }
}

LONG WINAPI RegOpenKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD ulOptions, REGSAM samDesired,
                          PHKEY phkResult) {
  try {
    return OpenKey(hKey, lpSubKey, ulOptions, samDesired, phkResult);
  } catch (...) {
    return ERROR_NOT_ENOUGH_MEMORY;
  }
}

LONG WINAPI RegQueryValueExA(HKEY hKey, LPCSTR lpValueName, LPDWORD lpReserved,
                             LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) {
  try {
    return QueryValue(hKey, lpValueName, lpReserved, lpType, lpData, lpcbData);
  } catch (...) {
    return ERROR_NOT_ENOUGH_MEMORY;
  }
}

LONG WINAPI RegSetValueExA(HKEY hKey, LPCSTR lpValueName, DWORD Reserved, DWORD dwType,
                           const BYTE* lpData, DWORD cbData) {
  (void)Reserved;
  try {
    return SetValue(hKey, lpValueName, dwType, lpData, cbData);
  } catch (...) {
    return ERROR_NOT_ENOUGH_MEMORY;
  }
}

LONG WINAPI RegDeleteKeyA(HKEY hKey, LPCSTR lpSubKey) {
  try {
    return DeleteKey(hKey, lpSubKey);
  } catch (...) {
    return ERROR_NOT_ENOUGH_MEMORY;
  }
}

LONG compat::LoadRegistryDwords(HKEY key, LPCSTR subKey, size_t count, const char* const* names,
                                const std::function<bool(size_t, const FoundValue&, DWORD*)>& decide,
                                bool* written) {
  try {
    return LoadDwords(key, subKey, count, names, decide, written);
  } catch (...) {
    *written = false;
    return ERROR_NOT_ENOUGH_MEMORY;
  }
}

LONG compat::ReadRegistryDwords(HKEY key, LPCSTR subKey, size_t count, const char* const* names,
                                const std::function<void(size_t, const FoundValue&)>& found) {
  try {
    return ReadDwords(key, subKey, count, names, found);
  } catch (...) {
    return ERROR_NOT_ENOUGH_MEMORY;
  }
}

LONG WINAPI RegCloseKey(HKEY hKey) {
  try {
    return CloseKey(hKey);
  } catch (...) {
    return ERROR_NOT_ENOUGH_MEMORY;
  }
}
