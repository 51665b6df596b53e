#pragma once

#include "app/workspaces/CodingAgent.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <mutex>
#include <optional>
#include <utility>

namespace qv {

// Where each installed agent tool lives and the environment the user's login shell sets up,
// as the last probe found them. Readable from any thread; readers get copies.
//
// Terminal panes, the chat engine and the local tool relays start an agent with these, so
// that no launch needs a login shell of its own once the probe has run.
class AgentLaunchCache {
public:
    static AgentLaunchCache& shared();

    // Replaces both the paths and the environment.
    void store(const QHash<CodingAgent, QString>& executables, const QStringList& environment);

    // The agent's path with the whole login environment; nothing unless the agent has a
    // path and the environment is known.
    std::optional<std::pair<QString, QStringList>> launchContext(CodingAgent agent) const;
    QStringList loginEnvironment() const;

    // Base entries whose name an override also sets are dropped; the rest keep their order
    // and the overrides follow in theirs. An entry's name is its text before the first "="
    // (the whole entry without one). Empty base entries are dropped.
    static QStringList mergeEnvironment(const QStringList& base, const QStringList& overrides);
    // One entry per name, the last of each name winning, in the order of those last entries.
    // glibc's getenv takes the first of two, so a child's list is passed through this.
    static QStringList deduplicatedEnvironment(const QStringList& entries);

private:
    mutable std::mutex m_lock;
    QHash<CodingAgent, QString> m_executableByAgent;
    QStringList m_environment;
};

} // namespace qv
