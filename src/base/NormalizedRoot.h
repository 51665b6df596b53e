#pragma once

#include <QString>

namespace qv {

// The one spelling of a folder that permission rules and stores compare: a leading "~" (or
// "~/") becomes the home folder, a relative path is taken against the working directory
// of the process, symbolic links are resolved through the longest prefix that exists, and
// "." and ".." components go. What does not exist yet is kept as written after that
// prefix, so a folder the user named before creating it keeps its identity; ".." inside
// the missing part climbs lexically and may step back onto the disk. A link loop or an
// unreadable component ends the resolving there. No trailing "/" except for "/" itself;
// an empty path stays empty.
QString normalizedRoot(const QString& path);

} // namespace qv
