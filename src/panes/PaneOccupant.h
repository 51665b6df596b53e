#pragma once

#include "PaneDragGhost.h"
#include "PaneKind.h"

#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

namespace qv {

// What the pane model knows of a live pane session, whatever its kind. A tree leaf's
// `sessionID` names an occupant's `id`. Each kind of session (terminal, browser, thread,
// simulator, files, canvas) implements it; the store of live pane sessions owns them.
class PaneOccupant {
public:
    virtual ~PaneOccupant() = default;

    virtual QUuid id() const = 0;
    // Constant for the implementing type.
    virtual PaneKind kind() const = 0;
    virtual QString workspaceID() const = 0;
    // Documents whose unsaved changes make closing the pane need a confirmation; none when
    // there are none.
    virtual std::optional<QStringList> unsavedDocumentNames() const = 0;
    virtual PaneDragGhost dragGhost() const = 0;
};

} // namespace qv
