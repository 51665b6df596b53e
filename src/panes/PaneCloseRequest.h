#pragma once

#include "PaneKind.h"

#include <QStringList>
#include <QUuid>

#include <optional>

namespace qv {

class PaneOccupant;

// A pane close waiting for the user to confirm dropping unsaved documents.
struct PaneCloseRequest {
    QUuid id;
    PaneKind kind = PaneKind::terminal;
    QStringList documentNames;

    // A request when the occupant reports unsaved documents (even an empty list), none
    // otherwise.
    static std::optional<PaneCloseRequest> forOccupant(const PaneOccupant& occupant);

    bool operator==(const PaneCloseRequest&) const = default;
};

} // namespace qv
