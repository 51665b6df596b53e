#pragma once

#include <QHash>
#include <QString>

namespace qv {

// One row of the composer's @-mention menu: a file or folder of the workspace, or a
// standing agent (its name, with its handle as the inserted text).
struct FileMentionEntry {
    QString name;
    QString relPath;
    // A folder the walk descends into; links of any kind are never folders here.
    bool isDirectory = false;
    bool isAgent = false;

    // Agents and paths live in one menu, so an agent's handle never collides with a path.
    QString id() const { return isAgent ? QStringLiteral("agent:") + relPath : relPath; }

    bool operator==(const FileMentionEntry&) const = default;
};

inline size_t qHash(const FileMentionEntry& entry, size_t seed = 0)
{
    return qHashMulti(seed, entry.name, entry.relPath, entry.isDirectory, entry.isAgent);
}

} // namespace qv
