#pragma once

#include <QString>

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
};

} // namespace qv
