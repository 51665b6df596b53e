#pragma once

#include <QString>

namespace qv {

// One row of the composer's @-mention menu: a file or folder of the workspace, or a
// standing agent (its name, with its handle as the inserted text).
struct FileMentionEntry {
    QString name;
    QString relPath;
    bool isDirectory = false;
    bool isAgent = false;

    bool operator==(const FileMentionEntry&) const = default;
};

} // namespace qv
