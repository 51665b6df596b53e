#pragma once

#include "PaneCloseShortcut.h"
#include "PaneCommand.h"
#include "PaneCommandsModel.h"
#include "TabCloseShortcut.h"

#include "app/workspaces/Workspace.h"
#include "panes/LayoutBox.h"
#include "panes/NewPaneMenu.h"
#include "panes/PaneNode.h"

#include <QObject>
#include <QPointer>
#include <QUuid>

#include <optional>

namespace qv {

class PaneAreaStore;
class Preferences;

// The pane area of one workspace, apart from its drawing: whether it shows the canvas or
// the empty-workspace launcher, which pane is full-size, the canvas's memoised layout, the
// persisted text size and zoom, and the workspace's 27 pane key commands acting on its
// active tab and focused pane through the store.
//
// The commands take keys only while the pane area is visible in the active window: the
// creator's `isVisible`, the view actually shown and its window active. A pane area kept
// alive while hidden (the code area stays mounted in agent mode) never acts on a workspace
// the user cannot see.
//
// The full-size pane is cleared when the workspace changes, when the active tab changes
// (to, from or between tabs), when the active tab's tree changes while a pane is full-size,
// and at the start of the commands that move focus or open panes. None of this runs for the
// values found when the store is first given.
class TerminalPaneArea : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool hasTabs READ hasTabs NOTIFY hasTabsChanged)
    Q_PROPERTY(QString fullscreenPaneID READ fullscreenPaneIDText WRITE setFullscreenPaneIDText NOTIFY
                   fullscreenPaneIDChanged)
    Q_PROPERTY(bool isVisible READ isVisible WRITE setVisible NOTIFY commandsLiveChanged)
    Q_PROPERTY(bool onScreen READ onScreen WRITE setOnScreen NOTIFY commandsLiveChanged)
    Q_PROPERTY(bool commandsLive READ commandsLive NOTIFY commandsLiveChanged)
    Q_PROPERTY(double fontSize READ fontSize NOTIFY fontSizeChanged)
    Q_PROPERTY(double contentZoom READ contentZoom NOTIFY contentZoomChanged)
    Q_PROPERTY(QAbstractListModel* commands READ commands CONSTANT)
    Q_PROPERTY(qv::CloseConfirmation* closePane READ closePaneConfirmation CONSTANT)
    Q_PROPERTY(qv::CloseConfirmation* closeTab READ closeTabConfirmation CONSTANT)
public:
    static constexpr const char* kZoomKey = "qvone.zoom";

    explicit TerminalPaneArea(QObject* parent = nullptr);
    ~TerminalPaneArea() override;

    // The store must outlive the pane area or be replaced first. Its current state is taken
    // as the starting point: nothing is cleared for it.
    void setStore(PaneAreaStore* store);
    PaneAreaStore* store() const { return m_store; }
    void setWorkspace(const Workspace& workspace);
    const Workspace& workspace() const { return m_workspace; }
    // The standard preferences unless a test hands in its own.
    void setPreferences(Preferences* preferences);
    Preferences& preferences() const;

    bool hasTabs() const { return m_hasTabs; }
    bool isVisible() const { return m_isVisible; }
    void setVisible(bool visible);
    bool onScreen() const { return m_onScreen; }
    void setOnScreen(bool onScreen);
    bool commandsLive() const { return m_isVisible && m_onScreen; }

    const std::optional<QUuid>& fullscreenPaneID() const { return m_fullscreen; }
    void setFullscreenPaneID(const std::optional<QUuid>& id);
    QString fullscreenPaneIDText() const;
    void setFullscreenPaneIDText(const QString& id);
    FullscreenBinding fullscreenBinding();

    // The canvas's memo of the active tab's layout; the focus-direction commands read it.
    LayoutBox& layoutBox() { return m_layoutBox; }

    // "qvone.termFontSize" as stored (13 when absent or not a number) and "qvone.zoom" (1).
    double fontSize() const;
    double contentZoom() const;

    PaneCommandsModel* commands() const { return m_commands; }
    PaneCloseShortcut* closePaneShortcut() const { return m_closePane; }
    TabCloseShortcut* closeTabShortcut() const { return m_closeTab; }
    CloseConfirmation* closePaneConfirmation() const { return m_closePane; }
    CloseConfirmation* closeTabConfirmation() const { return m_closeTab; }

    // Whether the command fires now (live and enabled by its own rule).
    bool isEnabled(KeyChordID id) const;
    // Runs the command when it is enabled; false when it was not.
    bool trigger(KeyChordID id);
    Q_INVOKABLE bool trigger(const QString& name);

    // The new-pane menu of the empty-workspace header and of the commands: this workspace,
    // this store, no anchor pane, leaving full-size mode before anything opens.
    NewPaneMenu newPaneMenu() const;

signals:
    void hasTabsChanged();
    void fullscreenPaneIDChanged();
    void commandsLiveChanged();
    void fontSizeChanged();
    void contentZoomChanged();

private:
    bool ruleAllows(KeyChordID id) const;
    void perform(KeyChordID id);
    void storeChanged();
    void takeSnapshot(bool observe);
    std::optional<QUuid> focusedPaneID() const;
    QString workspaceID() const { return m_workspace.id(); }
    void stepFontSize(int step);

    PaneAreaStore* m_store = nullptr;
    QObject* m_storeContext = nullptr;
    Workspace m_workspace;
    Preferences* m_preferences = nullptr;
    bool m_isVisible = true;
    bool m_onScreen = false;
    bool m_hasTabs = false;
    std::optional<QUuid> m_fullscreen;
    LayoutBox m_layoutBox;
    // What the observers compare with: the active tab's id and tree when last seen.
    std::optional<QUuid> m_seenTabID;
    std::optional<PaneNode> m_seenRoot;
    PaneCommandsModel* m_commands;
    PaneCloseShortcut* m_closePane;
    TabCloseShortcut* m_closeTab;
};

} // namespace qv
