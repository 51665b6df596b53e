#pragma once

#include "app/workspaces/Workspace.h"
#include "panes/PaneOccupant.h"

#include <QObject>
#include <QString>
#include <QUuid>

#include <functional>

namespace qv {

// What the browser, thread, simulator, files and canvas pane sessions share: the pane id,
// the workspace they belong to, the focus hook the store installs and the closed flag that
// makes their teardown happen once. Each kind adds its own state and its own teardown.
// Main thread only.
class PaneSessionBase : public QObject, public PaneOccupant {
    Q_OBJECT
    Q_PROPERTY(QUuid id READ id CONSTANT)
    Q_PROPERTY(QString workspaceID READ workspaceID CONSTANT)
    Q_PROPERTY(QString workspaceName READ workspaceName CONSTANT)
public:
    PaneSessionBase(const Workspace& workspace, const QUuid& paneID, QObject* parent = nullptr)
        : QObject(parent), m_id(paneID), m_workspaceID(workspace.id()), m_workspaceName(workspace.displayName())
    {
    }

    QUuid id() const override { return m_id; }
    QString workspaceID() const override { return m_workspaceID; }
    QString workspaceName() const { return m_workspaceName; }
    std::optional<QStringList> unsavedDocumentNames() const override { return std::nullopt; }

    // Set once the pane was torn down; a torn-down session stays inert.
    bool isClosed() const { return m_closed; }
    // How often the teardown did its work: never more than once.
    int teardowns() const { return m_teardowns; }

    // Called when the pane's view takes keyboard focus.
    const std::function<void()>& onFocus() const { return m_onFocus; }
    void setOnFocus(std::function<void()> hook) { m_onFocus = std::move(hook); }
    void noteFocused()
    {
        if (m_onFocus)
            m_onFocus();
    }

protected:
    // Marks the session closed; false when it already was.
    bool markClosed()
    {
        if (m_closed)
            return false;
        m_closed = true;
        ++m_teardowns;
        return true;
    }

private:
    QUuid m_id;
    QString m_workspaceID;
    QString m_workspaceName;
    bool m_closed = false;
    int m_teardowns = 0;
    std::function<void()> m_onFocus;
};

} // namespace qv
