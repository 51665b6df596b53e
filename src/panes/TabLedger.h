#pragma once

#include "PaneDirection.h"
#include "PaneLayout.h"
#include "PaneTab.h"
#include "TabDropEdge.h"
#include "base/UuidSource.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

namespace qv {

// Every tab of every workspace: one ordered list of tabs, each a pane tree, and each
// workspace's active tab. A plain value; the store of live pane sessions holds the one
// ledger of the window and applies these operations to it in place. It only arranges
// session ids: it never starts, stops or looks at a session.
//
// A workspace's tabs, in list order, are the order the sidebar shows. Lookups take the
// first match in list order; an unknown id leaves the ledger unchanged. The recorded
// active tab of a workspace may be missing or stale; readers go through `activeTab`,
// which falls back to the workspace's first tab, and no operation leaves an entry naming a
// tab it removed.
//
// Invariants the operations keep, and `sanitized` restores on data read back from disk: a
// session is held by at most one leaf of one tab, every tab's focus is one of its tree's
// sessions, and tab ids are unique. The operations do not check them on their input: a
// caller adding a session that another tab holds breaks them.
class TabLedger {
public:
    // The empty ledger.
    TabLedger() = default;
    // Taken as given; data from disk goes through `sanitized` instead.
    TabLedger(QList<PaneTab> tabs, QHash<QString, QUuid> activeTabByWorkspace)
        : m_tabs(std::move(tabs)), m_activeTabByWorkspace(std::move(activeTabByWorkspace))
    {
    }

    const QList<PaneTab>& tabs() const { return m_tabs; }
    const QHash<QString, QUuid>& activeTabByWorkspace() const { return m_activeTabByWorkspace; }

    std::optional<PaneTab> tabContaining(const QUuid& session) const;
    std::optional<PaneTab> activeTab(const QString& workspace) const;
    std::optional<qsizetype> activeTabIndex(const QString& workspace) const;
    bool isActiveTab(const PaneTab& tab) const;
    QList<PaneTab> tabs(const QString& workspace) const;

    // A one-pane tab, appended and made the workspace's active tab.
    void addTab(const QString& workspace, const QUuid& session, UuidSource& ids = UuidSource::system());
    // A tab holding the sessions in the default grid, appended and made active; nothing
    // for an empty list.
    void addTabWithSessions(const QString& workspace, const QList<QUuid>& sessions,
                            UuidSource& ids = UuidSource::system());
    // Beside the focused pane of the workspace's active tab, focused; in a new tab when the
    // workspace has none or the active tab's tree cannot take it.
    void insertSession(const QString& workspace, SplitAxis axis, const QUuid& session,
                       UuidSource& ids = UuidSource::system());
    // Removes the session's pane, the whole tab when it was the last; a removed focus moves
    // to the pane before it in reading order (or the new first pane).
    void removeSession(const QUuid& session);
    // Removes the tab and answers the sessions its tree held, in reading order, for the
    // caller to tear down; empty for an unknown tab.
    QList<QUuid> closeTab(const QUuid& tabID);
    // Removes every tab of the workspace and its active-tab entry; the other tabs keep their
    // order.
    void removeWorkspace(const QString& workspace);
    // Trimmed; an empty title clears the custom title.
    void renameTab(const QUuid& tabID, const QString& title);
    // Moves a tab directly before or after another tab of the same workspace.
    void moveTab(const QUuid& tabID, TabDropEdge edge, const QUuid& targetID);
    // Moves a tab by `offset` places among its workspace's tabs, never past either end.
    void moveTabBy(const QUuid& tabID, int offset);
    // Selects the tab `offset` places away, wrapping around.
    void cycleActiveTab(const QString& workspace, int offset);
    // Focuses the session's pane and selects its tab.
    void focus(const QUuid& session);
    // Focuses the session's pane only when its tab is already its workspace's active tab.
    void focusWithinActiveTab(const QUuid& session);
    // Moves the active tab's focus `offset` panes along the reading order, wrapping around.
    void cycleFocus(const QString& workspace, int offset);
    // Moves the active tab's focus to the neighbouring pane in `layout`.
    void moveFocus(const QString& workspace, PaneDirection direction, const PaneLayout& layout);
    void equalizeTab(const QUuid& tabID);
    // The pane canvas writes back the tree of a divider drag (`PaneNode::movingDivider` of
    // the tab's own root); nothing else changes.
    void setRoot(const QUuid& tabID, PaneNode root);
    // Rebuilds the tab's tree as the default grid of its panes in reading order.
    void regridTab(const QUuid& tabID, UuidSource& ids = UuidSource::system());
    // Exchanges two panes of one tab (each leaf keeps its node id) and focuses `a`.
    void swapPanes(const QUuid& a, const QUuid& b);
    // Exchanges a pane with the one `offset` places away in reading order, wrapping
    // around; focus follows the moved pane.
    void swapWithNeighbor(const QUuid& session, int offset);
    // Moves a pane out of a tab of several panes into a new last tab of the same workspace.
    bool moveToNewTab(const QUuid& session, const QString& workspace, UuidSource& ids = UuidSource::system());

    // A consistent ledger from tabs and active-tab records read back from disk. Tabs are
    // kept as they are or dropped, never repaired: a tree past the tree limits, without
    // panes, repeating a pane or without its focus; a tab id already seen; a pane an
    // earlier kept tab holds. Each workspace with kept tabs gets its recorded active tab
    // when that was kept, else its first kept tab.
    static TabLedger sanitized(const QList<PaneTab>& tabs, const QHash<QString, QUuid>& activeTabByWorkspace);

    bool operator==(const TabLedger&) const = default;

private:
    qsizetype indexOfTab(const QUuid& tabID) const;
    qsizetype indexOfTabContaining(const QUuid& session) const;
    qsizetype indexOfActiveTab(const QString& workspace) const;
    void appendActiveTab(PaneTab tab);
    void removeTab(qsizetype index);

    QList<PaneTab> m_tabs;
    QHash<QString, QUuid> m_activeTabByWorkspace;
};

} // namespace qv
