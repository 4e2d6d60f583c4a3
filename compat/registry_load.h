#pragma once
// compat's one addition to the registry API: the settings store's load
// (read a value with its default, write the result back) as one step under
// the hive's exclusive lock. Made of RegQueryValueExA and RegSetValueExA,
// another process could store a value between the two calls, and the
// write-back would undo it.

#include <cstdint>
#include <functional>
#include <vector>

#include <windows.h>

namespace compat {

// What the load found: the code RegQueryValueExA gives for value `name`
// (ERROR_SUCCESS or ERROR_FILE_NOT_FOUND) with its type and data.
struct FoundValue {
  LONG rc;
  DWORD type;
  std::vector<uint8_t> data;
};

// Looks up values names[0..count) of sub-key `subKey` of `key` (null or ""
// for the key itself) and calls `decide` with what it found for each, in
// order; when `decide` returns true with a REG_DWORD in *store that the hive
// does not hold already (same type and bytes), the value is set. All of it
// is one update of the hive under its lock, which creates the sub-key when
// missing and writes the file at most once, only when something changed. A
// hive that cannot be written (a read-only file or directory) is read and
// `decide` called all the same; its wishes are dropped, and a sub-key it
// lacks gives ERROR_FILE_NOT_FOUND. Returns ERROR_SUCCESS when `decide` was
// called (the write may still have failed: *written tells whether the hive
// changed), else the error that kept the values from being read
// (ERROR_INVALID_HANDLE, ERROR_ACCESS_DENIED without KEY_QUERY_VALUE,
// ERROR_KEY_DELETED, ERROR_REGISTRY_CORRUPT, ...).
LONG LoadRegistryDwords(HKEY key, LPCSTR subKey, size_t count, const char* const* names,
                        const std::function<bool(size_t index, const FoundValue& found, DWORD* store)>& decide,
                        bool* written);

// The read-only twin: looks up values names[0..count) of sub-key `subKey` of
// `key` in one read of the hive (under its shared lock) and calls `found`
// with what it found for each, in order. Creates and writes nothing.
// ERROR_FILE_NOT_FOUND when the sub-key does not exist (`found` is then not
// called), else as LoadRegistryDwords.
LONG ReadRegistryDwords(HKEY key, LPCSTR subKey, size_t count, const char* const* names,
                        const std::function<void(size_t index, const FoundValue& found)>& found);

}  // namespace compat
