#pragma once
// Where a path really leads, for writers that replace a file by renaming a
// new one over it: renaming over a symbolic link would replace the link with
// a plain file and leave the file it points to as it was.

#include <string>

namespace compat {

// The file that `path` names once every symbolic link is followed: the
// canonical path when the file exists, else (a new file, or a link whose
// target does not exist yet) the end of the chain of links, resolved
// relative to each link's directory. A path that leads nowhere else, or a
// chain longer than 40 links, is returned as it is.
std::string FinalPath(const std::string& path);

}  // namespace compat
