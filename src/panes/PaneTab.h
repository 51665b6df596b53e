#pragma once

#include "PaneNode.h"

#include <QString>
#include <QUuid>

#include <optional>

namespace qv {

// One tab of a workspace: its pane tree, the pane that has focus in it and the title the
// user gave it. The id and the workspace never change; the tab ledger changes the rest.
class PaneTab {
public:
    PaneTab(QUuid id, QString workspaceID, PaneNode root, QUuid focusedSessionID,
            std::optional<QString> customTitle = std::nullopt)
        : m_id(id), m_workspaceID(std::move(workspaceID)), m_root(std::move(root)),
          m_focusedSessionID(focusedSessionID), m_customTitle(std::move(customTitle))
    {
    }

    const QUuid& id() const { return m_id; }
    const QString& workspaceID() const { return m_workspaceID; }
    const PaneNode& root() const { return m_root; }
    const QUuid& focusedSessionID() const { return m_focusedSessionID; }
    // None: the tab shows its derived title.
    const std::optional<QString>& customTitle() const { return m_customTitle; }

    void setRoot(PaneNode root) { m_root = std::move(root); }
    void setFocusedSessionID(const QUuid& session) { m_focusedSessionID = session; }
    void setCustomTitle(std::optional<QString> title) { m_customTitle = std::move(title); }

    bool operator==(const PaneTab&) const = default;

private:
    QUuid m_id;
    QString m_workspaceID;
    PaneNode m_root;
    QUuid m_focusedSessionID;
    std::optional<QString> m_customTitle;
};

} // namespace qv

Q_DECLARE_TYPEINFO(qv::PaneTab, Q_RELOCATABLE_TYPE);

namespace qv {

// The optional title hashes a presence flag before the text.
size_t qHash(const PaneTab& tab, size_t seed = 0);

} // namespace qv
