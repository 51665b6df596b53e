#pragma once

#include "panes/store/PaneSessionBase.h"

namespace qv {

// A canvas pane's session: nothing runs behind it, so closing it only marks it closed.
class CanvasSession : public PaneSessionBase {
    Q_OBJECT
public:
    CanvasSession(const Workspace& workspace, const QUuid& paneID, QObject* parent = nullptr)
        : PaneSessionBase(workspace, paneID, parent)
    {
    }

    PaneKind kind() const override { return PaneKind::canvas; }
    PaneDragGhost dragGhost() const override
    {
        return {QStringLiteral("Canvas"), PaneDragGhost::Mark::canvas(), PaneDragGhost::Liveness::idle};
    }

    void close() { markClosed(); }
};

} // namespace qv
