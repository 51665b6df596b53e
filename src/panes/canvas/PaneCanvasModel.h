#pragma once

#include "ui/kit/KeyedRowsModel.h"

#include "app/workspaces/Workspace.h"
#include "panes/LayoutBox.h"
#include "panes/NewPaneOpeners.h"
#include "panes/PaneCanvasEvaluation.h"
#include "panes/PaneDragController.h"
#include "panes/PaneDragEventTap.h"
#include "panes/PaneDragGhost.h"
#include "panes/SplitAxis.h"
#include "panes/store/SessionStore.h"

#include <QObject>
#include <QPointer>
#include <QPointF>
#include <QQuickItem> // the drag event tap keeps its anchor item
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

namespace qv {


// The pane canvas of one workspace, as the view reads it: one cell row per live pane of the
// workspace (terminals first, then browser, thread, simulator, files and canvas panes, each
// in the store's order) with its placement, one divider row per divider of the active tab,
// and the canvas's pane actions. Re-evaluated whenever the store, the ledger or an input
// changes; the rows are keyed by pane id and divider id, so views keep their delegates.
//
// Cell roles: key (the pane id), kind ("terminal", "browser", ...), session (the session
// object), title, isVisible, isFocused, isFullscreen, x, y, width, height.
// Divider roles: key (the divider id), axis ("vertical" or "horizontal"), x, y, width,
// height.
class PaneCanvasModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* store READ storeObject WRITE setStoreObject NOTIFY inputsChanged)
    Q_PROPERTY(qv::Workspace workspace READ workspace WRITE setWorkspace NOTIFY inputsChanged)
    Q_PROPERTY(bool isWorkspaceVisible READ isWorkspaceVisible WRITE setWorkspaceVisible NOTIFY inputsChanged)
    // Empty while no pane is fullscreen. The pane area owns it; the canvas sets and clears it.
    Q_PROPERTY(QString fullscreenPaneID READ fullscreenPaneIDText WRITE setFullscreenPaneIDText NOTIFY
                   fullscreenPaneIDChanged)
    Q_PROPERTY(qreal canvasWidth READ canvasWidth WRITE setCanvasWidth NOTIFY inputsChanged)
    Q_PROPERTY(qreal canvasHeight READ canvasHeight WRITE setCanvasHeight NOTIFY inputsChanged)
    Q_PROPERTY(qv::PaneDragController* drag READ drag WRITE setDrag NOTIFY inputsChanged)
    Q_PROPERTY(qv::PaneDragEventTap* tap READ tap WRITE setTap NOTIFY inputsChanged)
    Q_PROPERTY(qv::KeyedRowsModel* cells READ cells CONSTANT)
    Q_PROPERTY(qv::KeyedRowsModel* dividers READ dividers CONSTANT)
    // The drag overlay is drawn only while no pane is fullscreen and the tab is laid out.
    Q_PROPERTY(bool showsOverlay READ showsOverlay NOTIFY evaluated)
public:
    explicit PaneCanvasModel(QObject* parent = nullptr);
    ~PaneCanvasModel() override;

    SessionStore* store() const { return m_store; }
    QObject* storeObject() const;
    void setStoreObject(QObject* store);
    void setStore(SessionStore* store);
    const Workspace& workspace() const { return m_workspace; }
    void setWorkspace(const Workspace& workspace);
    bool isWorkspaceVisible() const { return m_visible; }
    void setWorkspaceVisible(bool visible);
    const std::optional<QUuid>& fullscreenPaneID() const { return m_fullscreen; }
    void setFullscreenPaneID(const std::optional<QUuid>& id);
    QString fullscreenPaneIDText() const;
    void setFullscreenPaneIDText(const QString& id);
    qreal canvasWidth() const { return m_width; }
    void setCanvasWidth(qreal width);
    qreal canvasHeight() const { return m_height; }
    void setCanvasHeight(qreal height);
    PaneDragController* drag() const { return m_drag; }
    void setDrag(PaneDragController* drag);
    PaneDragEventTap* tap() const { return m_tap; }
    void setTap(PaneDragEventTap* tap);
    // The pane area's memo; the canvas keeps one of its own until it is given one.
    void setLayoutBox(LayoutBox* box);
    LayoutBox& layoutBox() const { return *m_box; }
    // What the cells' new-pane menus open panes through, and the pane area's "New Session…".
    void setNewPaneServices(NewPaneOpeners* openers, std::function<void()> onConfigure);
    NewPaneOpeners* openers() const { return m_openers; }
    // How a header's close asks for a pane to close: the pane area's close command, which
    // names unsaved documents first. Without one the store closes only what needs no answer.
    using CloseRequest = std::function<void(const QUuid& paneID)>;
    void setCloseRequest(CloseRequest request) { m_closeRequest = std::move(request); }
    const std::function<void()>& onConfigure() const { return m_onConfigure; }

    KeyedRowsModel* cells() const { return m_cells; }
    KeyedRowsModel* dividers() const { return m_dividers; }
    bool showsOverlay() const { return m_showsOverlay; }
    const std::optional<PaneLayout>& layout() const { return m_layout; }
    PanePlacement placement(const QUuid& paneID) const;

    // --- The cells' actions
    // Focuses the pane in its tab; a visible terminal then takes the keyboard.
    Q_INVOKABLE void focusPane(const QString& paneID);
    Q_INVOKABLE void toggleFullscreen(const QString& paneID);
    // A plain shell beside the pane, whatever the pane's kind; leaves fullscreen first.
    Q_INVOKABLE void splitPane(const QString& paneID, int axis);
    // Asks first when the pane holds unsaved documents, as the keyboard's close does.
    Q_INVOKABLE void closePane(const QString& paneID);

    // --- Dividers
    // One step of a divider drag at a point in canvas coordinates.
    Q_INVOKABLE void dragDivider(const QString& dividerID, QPointF location);
    // While a divider is dragged every terminal of the workspace holds its size changes
    // back; the release applies each one's last size once, unless it is the size it has.
    Q_INVOKABLE void setDividerDragging(bool dragging);

    // --- The drag machinery's callbacks
    void swapPanes(const QUuid& a, const QUuid& b);
    bool canCreateTab(const QUuid& paneID, const QString& workspaceID) const;
    void createTab(const QUuid& paneID, const QString& workspaceID);
    // None for an unknown pane and for an id more than one pane carries.
    std::optional<PaneDragGhost> ghost(const QUuid& paneID) const;
    void headerTapped(const QUuid& paneID);

    // The canvas coming on screen and leaving it.
    Q_INVOKABLE void appear();
    Q_INVOKABLE void disappear();

signals:
    void inputsChanged();
    void fullscreenPaneIDChanged();
    void evaluated();
    void newPaneServicesChanged();

private:
    void evaluate();
    void syncDragLayout(const std::optional<PaneLayout>& layout);
    void installDragCallbacks();
    void wireTap();
    void abandonDrag();
    void watchStore();
    std::optional<QUuid> activeTabID() const;

    QPointer<SessionStore> m_store;
    CloseRequest m_closeRequest;
    Workspace m_workspace;
    bool m_visible = true;
    std::optional<QUuid> m_fullscreen;
    qreal m_width = 0;
    qreal m_height = 0;
    QPointer<PaneDragController> m_drag;
    QPointer<PaneDragEventTap> m_tap;
    std::unique_ptr<LayoutBox> m_ownBox;
    LayoutBox* m_box;
    NewPaneOpeners* m_openers = nullptr;
    std::function<void()> m_onConfigure;
    KeyedRowsModel* m_cells;
    KeyedRowsModel* m_dividers;
    bool m_showsOverlay = false;
    bool m_onScreen = false;
    std::optional<PaneLayout> m_layout;
    std::optional<QUuid> m_tabID;
    QHash<QString, PaneLayout::Divider> m_dividerByID;
    QHash<QUuid, PanePlacement> m_placements;
    std::optional<std::optional<PaneLayout>> m_syncedDragLayout;
    QList<QMetaObject::Connection> m_storeConnections;
};

} // namespace qv
