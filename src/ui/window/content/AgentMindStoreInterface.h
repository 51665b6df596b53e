#pragma once

#include <QString>
#include <QUuid>

#include <optional>

namespace qv {

// What the window needs of the agents' home folders. Main thread.
class AgentMindStoreInterface {
public:
    virtual ~AgentMindStoreInterface() = default;

    // The folder holding one home folder per agent, named by the agent's UUID text.
    virtual QString base() const = 0;
    // Creates the home folder with skills/ and work/ and empty MEMORY.md and USER.md where
    // they are missing.
    virtual void prepareHome(const QString& root) = 0;
    // Moves the agent's home folder to the desktop trash as it stands, links included and
    // never followed. The folder's path when it could not go (it stays where it was);
    // none when it went or there was none.
    virtual std::optional<QString> trashHome(const QUuid& agent) = 0;
};

} // namespace qv
