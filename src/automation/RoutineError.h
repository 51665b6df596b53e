#pragma once

#include <QString>

namespace qv {

// A refusal of the routines area: the cadence grammar and the routine store answer with a
// complete sentence for the user or the agent, shown or returned exactly as it stands.
struct RoutineError {
    QString message;

    static RoutineError refused(QString message) { return {std::move(message)}; }
    QString description() const { return message; }

    bool operator==(const RoutineError&) const = default;
};

} // namespace qv
