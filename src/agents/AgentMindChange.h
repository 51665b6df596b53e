#pragma once

#include <QString>

#include <optional>

namespace qv {

// One change a standing agent made to itself during a turn (its memory, its skills, its
// schedule, a message to a teammate), shown as a note in its chat.
struct AgentMindChange {
    enum class Kind { remembered, updated, forgot, skillUsed, scheduled, messaged };

    Kind kind = Kind::remembered;
    // The entry, the skill's name, the routine or the recipient.
    QString text;
    std::optional<QString> detail;

    bool operator==(const AgentMindChange&) const = default;
};

QString rawValue(AgentMindChange::Kind kind);
std::optional<AgentMindChange::Kind> agentMindChangeKindFromRawValue(const QString& raw);

size_t qHash(const AgentMindChange& change, size_t seed = 0);

} // namespace qv
