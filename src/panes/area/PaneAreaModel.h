#pragma once

#include "EmptyPaneLauncher.h"
#include "TerminalPaneArea.h"

#include "panes/NewPaneMenuHandle.h"
#include "panes/canvas/PaneCanvasModel.h"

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
    // Whether the creator offers the launch wizard: the canvas's "New Session…" then asks
    // for it through `configureRequested`.
    Q_PROPERTY(bool hasConfigure READ hasConfigure WRITE setHasConfigure NOTIFY hasConfigureChanged)
public:
    explicit PaneAreaModel(QObject* parent = nullptr);

    void setWorkspaceValue(const Workspace& workspace);
    QObject* storeObject() const { return m_storeObject; }
    void setStoreObject(QObject* store);
    NewPaneMenuHandle* newPaneMenuHandle() const { return m_menu; }
    EmptyPaneLauncher* launcher() const { return m_launcher; }
    QObject* availabilityObject() const;
    void setAvailabilityObject(QObject* availability);
    bool hasConfigure() const { return m_hasConfigure; }
    void setHasConfigure(bool hasConfigure);

    // The canvas of the active tab: it lays out through this area's layout memo (which the
    // focus commands read), opens panes through this area's store and shares its full-size
    // pane both ways. One canvas at a time; none detaches.
    Q_INVOKABLE void attachCanvas(qv::PaneCanvasModel* canvas);

    // The view coming on screen: a phase of the mode switch under way, and one evaluation.
    Q_INVOKABLE void appear();
    PaneCanvasModel* canvas() const { return m_canvas.data(); }

signals:
    void workspaceChanged();
    void storeObjectChanged();
    void availabilityChanged();
    void hasConfigureChanged();
    void configureRequested();

private:
    void refreshMenu();
    void refreshCanvasServices();

    QPointer<QObject> m_storeObject;
    SessionStorePaneArea* m_adapter = nullptr;
    NewPaneMenuHandle* m_menu;
    EmptyPaneLauncher* m_launcher;
    QPointer<PaneCanvasModel> m_canvas;
    QList<QMetaObject::Connection> m_canvasConnections;
    bool m_hasConfigure = false;
};

} // namespace qv
