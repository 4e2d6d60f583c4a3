#pragma once
// The machine hive file: where it is, and reading and replacing it safely
// while other processes do the same.
//
// Location: $BRELLAN_REGISTRY when set and not empty; else
// $XDG_CONFIG_HOME/brellan/hklm.reg when XDG_CONFIG_HOME is an absolute path;
// else ~/.config/brellan/hklm.reg. It is looked up on every call.
//
// Locking: an flock on "<hive>.lock" beside the file. Readers take it shared
// and re-read the file every time; writers take it exclusive, re-read,
// change, write "<hive>.tmp" in the same directory, fsync it and rename it
// over the hive, so a reader sees the old or the new file whole and two
// writers never lose each other's values. A file that cannot be parsed is
// never replaced. A missing file, or one of no bytes, is an empty hive. A
// hive file behind a symbolic link is read and replaced where the link
// leads (the lock file lies beside it), so the link stays a link.

#include <functional>
#include <string>

#include <windows.h>

#include "compat/registry_hive.h"

namespace compat {

// The hive file's path; empty when no location can be found (no HOME).
std::string HiveFilePath();

// Loads the hive under the shared lock. ERROR_SUCCESS,
// ERROR_REGISTRY_CORRUPT (cannot be parsed), ERROR_ACCESS_DENIED or
// ERROR_CANTREAD (cannot be read), ERROR_PATH_NOT_FOUND (no location),
// ERROR_BAD_FILE_TYPE (the path leads to a FIFO, a device, a folder or a
// socket: refused before it is opened, and without a lock file beside it).
LONG ReadHive(HiveKey* top);

// Read-modify-write under the exclusive lock. `edit` changes the freshly
// read hive and returns ERROR_SUCCESS, or an error code, which UpdateHive
// returns without writing; it clears *write (set on entry) when it changed
// nothing, so nothing is written. Besides ReadHive's codes:
// ERROR_ACCESS_DENIED when the hive file is read-only or its directory
// cannot be created, ERROR_CANTWRITE when the new file cannot be written
// (the old one then stays as it was).
LONG UpdateHive(const std::function<LONG(HiveKey* top, bool* write)>& edit);

// Why the hive file cannot be used now, for messages: `damaged` when it
// cannot be parsed; `readError` and `writeError` the system's reason
// ("Permission denied", "Read-only file system") when it cannot be read, or
// cannot be replaced (the file or its directory is read-only), else empty;
// for a path that is not a regular file both say so.
struct HiveState {
  bool damaged = false;
  std::string readError;
  std::string writeError;
};
HiveState ProbeHive();

}  // namespace compat
