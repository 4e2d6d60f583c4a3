#pragma once
// The version number that the property page shows: the file version of a
// decoder module, read from its version resource.

#include <cstddef>

#include "baseclasses/platform.h"

// Writes the file version of `info` as "major.minor.build.revision" with
// the build padded to two digits and the revision to four ("%u.%u.%02u.%04u":
// file version 3.1, build 2, revision 88 gives "3.1.02.0088"), cut to fit
// `capacity` characters with the terminator.
void FormatFileVersion(const VS_FIXEDFILEINFO& info, WCHAR* text, size_t capacity);

// The file version of the module `loadedName` when a module of that name is
// loaded in the process (its full path), else of the file `searchedName`
// found by the system's file search. False, with `text` empty, when there is
// no such file, it has no version resource or a version call fails.
bool ReadModuleVersion(const WCHAR* loadedName, const WCHAR* searchedName, WCHAR* text, size_t capacity);
