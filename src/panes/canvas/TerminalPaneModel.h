#pragma once

#include "PaneCanvasModel.h"
#include "TerminalPaneMenu.h"

#include "panes/NewPaneMenuHandle.h"
#include "panes/PaneMenuSpec.h"

#include "app/workspaces/Workspace.h"
#include "panes/store/SessionStore.h"
#include "terminal/session/SessionMeta.h"
#include "terminal/session/TerminalSession.h"
#include "ui/kit/ThemePalette.h"

#include <QColor>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

class QQuickItem;
class QQuickWindow;

Q_MOC_INCLUDE(<QQuickWindow>)
Q_MOC_INCLUDE(<QQuickItem>)

namespace qv {

class Preferences;

// What a terminal pane's cell shows around its terminal, computed from the session: the
// header's status colour, folder and size label and its tooltip, whether the header may be
// dragged, the pane menu and its actions, and the exit strip's dot and text.
//
// The cell's own actions (focus, fullscreen, split, close) leave through signals; the canvas
// that made the cell decides what they do.
class TerminalPaneModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qv::TerminalSession* session READ session WRITE setSession NOTIFY sessionChanged)
    Q_PROPERTY(QObject* store READ storeObject WRITE setStoreObject NOTIFY storeChanged)
    Q_PROPERTY(qv::Workspace workspace READ workspace WRITE setWorkspace NOTIFY workspaceChanged)
    Q_PROPERTY(bool isFullscreen READ isFullscreen WRITE setFullscreen NOTIFY fullscreenChanged)
    Q_PROPERTY(qv::ThemePalette* theme READ theme WRITE setTheme NOTIFY themeChanged)
    // The canvas the cell is on: where its new-pane menu opens panes.
    Q_PROPERTY(qv::PaneCanvasModel* canvas READ canvas WRITE setCanvas NOTIFY canvasChanged)

    Q_PROPERTY(QColor statusColor READ statusColor NOTIFY statusColorChanged)
    // Empty when there is none.
    Q_PROPERTY(QString pathText READ pathText NOTIFY metaChanged)
    Q_PROPERTY(QString sizeText READ sizeText NOTIFY metaChanged)
    Q_PROPERTY(QString tooltipText READ tooltipText NOTIFY metaChanged)
    Q_PROPERTY(bool showingSize READ showingSize NOTIFY showingSizeChanged)
    Q_PROPERTY(bool canDrag READ canDrag NOTIFY canDragChanged)
    Q_PROPERTY(bool isRunning READ isRunning NOTIFY statusChanged)
    Q_PROPERTY(QString exitText READ exitText NOTIFY statusChanged)
    Q_PROPERTY(QColor exitColor READ exitColor NOTIFY statusChanged)
    // The header's pane menu and new-pane menu, kept current with the session and the tab.
    Q_PROPERTY(qv::PaneMenuSpec* overflow READ overflow CONSTANT)
    Q_PROPERTY(qv::NewPaneMenuHandle* newPane READ newPane CONSTANT)
public:
    explicit TerminalPaneModel(QObject* parent = nullptr);
    // Tests drive the size flash's clock and keep the text size in their own preferences.
    TerminalPaneModel(SessionTimerSource& timers, Preferences* preferences, QObject* parent = nullptr);

    TerminalSession* session() const { return m_session; }
    void setSession(TerminalSession* session);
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

    QColor statusColor() const;
    QString pathText() const;
    QString sizeText() const;
    QString tooltipText() const;
    bool showingSize() const { return m_meta.showingSize(); }
    // A fullscreen pane never drags; otherwise only a pane that shares its tab.
    bool canDrag() const;
    bool isRunning() const;
    // "Done" for 0, else "Exited " and the code.
    QString exitText() const;
    QColor exitColor() const;
    static QString exitText(const SessionStatus& status);

    ContextMenuSpec paneMenu();
    PaneMenuSpec* overflow() const { return m_overflow; }
    NewPaneMenuHandle* newPane() const { return m_newPane; }
    // What the header's new-pane menu opens panes through, and what its "New Session…" runs;
    // the canvas hands both down.
    void setNewPaneServices(NewPaneOpeners* openers, std::function<void()> onConfigure);
    PaneCanvasModel* canvas() const { return m_canvas; }
    void setCanvas(PaneCanvasModel* canvas);

    Q_INVOKABLE void swapWithNeighbor(int offset);
    // Types one control character into the terminal while its process runs; nothing after
    // it exited.
    Q_INVOKABLE void sendControl(const QString& character);
    Q_INVOKABLE void stepFontSize(int step);
    Q_INVOKABLE void restart();
    // Opens the pane menu at a point of the window; the pane keeps or lacks focus as it was.
    Q_INVOKABLE void showContextMenu(QPointF windowPoint, QQuickWindow* window, QQuickItem* source = nullptr);

signals:
    void sessionChanged();
    void storeChanged();
    void workspaceChanged();
    void fullscreenChanged();
    void themeChanged();
    void canvasChanged();
    void statusColorChanged();
    void metaChanged();
    void showingSizeChanged();
    void canDragChanged();
    void statusChanged();
    // Asked of the canvas.
    void focusRequested();
    void toggleFullscreenRequested();
    void splitRequested(int axis);
    void closeRequested();

private:
    const Palette* palette() const;
    // Rebuilt on every change the menus show, so each click presents the current state.
    void refreshMenus();
    void ledgerDidChange();

    QPointer<TerminalSession> m_session;
    QPointer<SessionStore> m_store;
    Workspace m_workspace;
    bool m_fullscreen = false;
    QPointer<ThemePalette> m_theme;
    SessionMeta m_meta;
    Preferences* m_preferences = nullptr;
    QList<QMetaObject::Connection> m_sessionConnections;
    QMetaObject::Connection m_storeConnection;
    bool m_menuInSplit = false; // as the menus were last built
    PaneMenuSpec* m_overflow;
    NewPaneMenuHandle* m_newPane;
    NewPaneOpeners* m_openers = nullptr;
    std::function<void()> m_onConfigure;
    QPointer<PaneCanvasModel> m_canvas;
    QMetaObject::Connection m_canvasConnection;
};

} // namespace qv
