#pragma once

#include <QString>

namespace qv {

// Why an edited agent was not saved, with the sentence the editor shows.
struct AgentProfileSaveError {
    // routinesNotPaused: the agent was saved, but its own routines could not be paused.
    enum class Kind { emptyName, unknownAgent, saveFailed, routinesNotPaused };
    Kind kind = Kind::saveFailed;
    // For saveFailed: what the file system said; for routinesNotPaused: the routine store's
    // sentence.
    QString detail;

    QString message() const
    {
        switch (kind) {
        case Kind::emptyName:
            return QStringLiteral("Give the agent a name.");
        case Kind::unknownAgent:
            return QStringLiteral("This agent no longer exists, so the changes were not saved.");
        case Kind::routinesNotPaused:
            return detail;
        case Kind::saveFailed:
            break;
        }
        return QStringLiteral("Couldn't save your agents: ") + detail;
    }

    bool operator==(const AgentProfileSaveError&) const = default;
};

} // namespace qv
