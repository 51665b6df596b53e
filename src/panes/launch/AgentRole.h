#pragma once

#include "app/workspaces/CodingAgent.h"

#include <QHashFunctions>
#include <QString>

#include <optional>

namespace qv {

// One role inside a launch preset: the name shown on its slot, the text put in front of the
// task, and an agent tool that overrides the user's choice.
struct AgentRole {
    QString label;
    std::optional<QString> instruction;
    std::optional<CodingAgent> agent;

    bool operator==(const AgentRole&) const = default;
};

inline size_t qHash(const AgentRole& role, size_t seed = 0)
{
    return qHashMulti(seed, role.label, role.instruction.value_or(QString()), role.instruction.has_value(),
                      role.agent ? int(role.agent->value()) : -1);
}

} // namespace qv
