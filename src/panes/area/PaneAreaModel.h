#pragma once

#include "EmptyPaneLauncher.h"
#include "TerminalPaneArea.h"

#include "panes/NewPaneMenuHandle.h"

#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace qv {

class SessionStorePaneArea;

// A workspace's pane area as its view builds it: the workspace and the store given by the
// creator, the new-pane menu of the empty-workspace header and the launcher below it.
class PaneAreaModel : public TerminalPaneArea {
    Q_OBJECT
    QML_NAMED_ELEMENT(TerminalPaneAreaModel)
    Q_PROPERTY(qv::Workspace workspace READ workspace WRITE setWorkspaceValue NOTIFY workspaceChanged)
    // The window's SessionStore, or an object that is a PaneAreaStore; anything else is none.
    Q_PROPERTY(QObject* store READ storeObject WRITE setStoreObject NOTIFY storeObjectChanged)
    Q_PROPERTY(qv::NewPaneMenuHandle* newPaneMenu READ newPaneMenuHandle CONSTANT)
    Q_PROPERTY(qv::EmptyPaneLauncher* launcher READ launcher CONSTANT)
    // The agent availability the launcher reads; the application's shared one when unset.
    Q_PROPERTY(QObject* availability READ availabilityObject WRITE setAvailabilityObject NOTIFY availabilityChanged)
public:
    explicit PaneAreaModel(QObject* parent = nullptr);

    void setWorkspaceValue(const Workspace& workspace);
    QObject* storeObject() const { return m_storeObject; }
    void setStoreObject(QObject* store);
    NewPaneMenuHandle* newPaneMenuHandle() const { return m_menu; }
    EmptyPaneLauncher* launcher() const { return m_launcher; }
    QObject* availabilityObject() const;
    void setAvailabilityObject(QObject* availability);

signals:
    void workspaceChanged();
    void storeObjectChanged();
    void availabilityChanged();

private:
    void refreshMenu();

    QPointer<QObject> m_storeObject;
    SessionStorePaneArea* m_adapter = nullptr;
    NewPaneMenuHandle* m_menu;
    EmptyPaneLauncher* m_launcher;
};

} // namespace qv
