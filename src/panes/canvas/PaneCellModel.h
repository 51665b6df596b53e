#pragma once

#include "PaneCanvasModel.h"

#include "panes/NewPaneMenuHandle.h"
#include "panes/PaneMenuSpec.h"

#include "app/workspaces/Workspace.h"
#include "panes/store/SessionStore.h"
#include "ui/kit/ContextMenuSpec.h"
#include "ui/kit/ThemePalette.h"

#include <QPointer>
#include <QtQml/qqmlregistration.h>

class QQuickItem;
class QQuickWindow;

Q_MOC_INCLUDE(<QQuickWindow>)
Q_MOC_INCLUDE(<QQuickItem>)

namespace qv {

// What every cell of a browser or canvas pane shares around its own content: the pane's
// place in the store (whether it may be dragged, swapping it with its neighbours), its menu
// and new-pane menu kept current, and the cell's own actions, which leave through signals
// for the canvas that made the cell to carry out.
//
// A kind says which pane it is and builds its menu; the menus are rebuilt whenever what
// they show may have changed, so each click presents the current state.
class PaneCellModel : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(QObject* store READ storeObject WRITE setStoreObject NOTIFY storeChanged)
    Q_PROPERTY(qv::Workspace workspace READ workspace WRITE setWorkspace NOTIFY workspaceChanged)
    Q_PROPERTY(bool isFullscreen READ isFullscreen WRITE setFullscreen NOTIFY fullscreenChanged)
    Q_PROPERTY(qv::ThemePalette* theme READ theme WRITE setTheme NOTIFY themeChanged)
    Q_PROPERTY(qv::PaneCanvasModel* canvas READ canvas WRITE setCanvas NOTIFY canvasChanged)
    // The pane's id as the header's drag id; empty without a session.
    Q_PROPERTY(QString paneID READ paneIDText NOTIFY sessionChanged)
    Q_PROPERTY(bool canDrag READ canDrag NOTIFY canDragChanged)
    Q_PROPERTY(qv::PaneMenuSpec* overflow READ overflow CONSTANT)
    Q_PROPERTY(qv::NewPaneMenuHandle* newPane READ newPane CONSTANT)
public:
    explicit PaneCellModel(QObject* parent = nullptr);

    SessionStore* store() const { return m_store; }
    QObject* storeObject() const;
    void setStoreObject(QObject* store);
    void setStore(SessionStore* store);
    const Workspace& workspace() const { return m_workspace; }
    void setWorkspace(const Workspace& workspace);
    bool isFullscreen() const { return m_fullscreen; }
    void setFullscreen(bool fullscreen);
    ThemePalette* theme() const { return m_theme; }
    void setTheme(ThemePalette* theme);
    PaneCanvasModel* canvas() const { return m_canvas; }
    void setCanvas(PaneCanvasModel* canvas);
    // What the new-pane menu opens panes through, and what its "New Session…" runs.
    void setNewPaneServices(NewPaneOpeners* openers, std::function<void()> onConfigure);

    QString paneIDText() const;
    // A fullscreen pane never drags; otherwise only a pane that shares its tab.
    bool canDrag() const;
    bool isInSplit() const;
    PaneMenuSpec* overflow() const { return m_overflow; }
    NewPaneMenuHandle* newPane() const { return m_newPane; }
    // The pane's menu as it stands now; empty without a session.
    ContextMenuSpec paneMenu();

    Q_INVOKABLE void swapWithNeighbor(int offset);
    // Opens the pane menu at a point of the window through the shared presenter.
    Q_INVOKABLE void showContextMenu(QPointF windowPoint, QQuickWindow* window, QQuickItem* source = nullptr);

signals:
    void storeChanged();
    void workspaceChanged();
    void fullscreenChanged();
    void themeChanged();
    void canvasChanged();
    void sessionChanged();
    void canDragChanged();
    // Asked of the canvas.
    void focusRequested();
    void toggleFullscreenRequested();
    void splitRequested(int axis);
    void closeRequested();

protected:
    // The pane's id; none while the cell has no session.
    virtual std::optional<QUuid> paneID() const = 0;
    // The kind's own menu; called only with a session.
    virtual ContextMenuSpec buildMenu() = 0;
    // The stock rows every pane menu of these kinds begins and ends with.
    QList<ContextMenuItem> splitRows();
    QList<ContextMenuItem> swapRows();
    QList<ContextMenuItem> closeRows();
    void refreshMenus();
    // Replaces what the cell hears from its last session with what it hears from its new one.
    void watchSession(QList<QMetaObject::Connection> connections);

private:
    void ledgerDidChange();

    QPointer<SessionStore> m_store;
    Workspace m_workspace;
    bool m_fullscreen = false;
    QPointer<ThemePalette> m_theme;
    QMetaObject::Connection m_storeConnection;
    bool m_inSplit = false; // as the menus were last built
    PaneMenuSpec* m_overflow;
    NewPaneMenuHandle* m_newPane;
    NewPaneOpeners* m_openers = nullptr;
    std::function<void()> m_onConfigure;
    QPointer<PaneCanvasModel> m_canvas;
    QMetaObject::Connection m_canvasConnection;
    QList<QMetaObject::Connection> m_sessionConnections;
};

} // namespace qv
