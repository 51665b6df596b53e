#pragma once

#include <QString>

namespace qv {

// Where the pointer of a pane drag is. Only the workspace case carries a value: the id of
// the eligible workspace whose drop region is under the pointer.
class PaneDragPhase {
public:
    enum class Kind { workspace, idle, canvas, sidebar };

    PaneDragPhase() = default;
    static PaneDragPhase idle() { return PaneDragPhase(Kind::idle); }
    static PaneDragPhase canvas() { return PaneDragPhase(Kind::canvas); }
    static PaneDragPhase sidebar() { return PaneDragPhase(Kind::sidebar); }
    static PaneDragPhase workspace(QString id) { return PaneDragPhase(Kind::workspace, std::move(id)); }

    Kind kind() const { return m_kind; }
    // Empty unless the kind is workspace.
    const QString& workspaceID() const { return m_workspaceID; }

    bool operator==(const PaneDragPhase&) const = default;

private:
    explicit PaneDragPhase(Kind kind, QString id = {}) : m_kind(kind), m_workspaceID(std::move(id)) {}

    Kind m_kind = Kind::idle;
    QString m_workspaceID;
};

} // namespace qv
