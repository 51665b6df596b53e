#include "TabLedger.h"

#include <QSet>

#include <algorithm>

namespace qv {

namespace {

// (value mod count) in 0 ... count - 1, for any sign and size of value.
qsizetype wrapped(qint64 value, qsizetype count)
{
    const qint64 r = value % qint64(count);
    return qsizetype(r < 0 ? r + count : r);
}

} // namespace

qsizetype TabLedger::indexOfTab(const QUuid& tabID) const
{
    for (qsizetype i = 0; i < m_tabs.size(); ++i) {
        if (m_tabs[i].id() == tabID)
            return i;
    }
    return -1;
}

qsizetype TabLedger::indexOfTabContaining(const QUuid& session) const
{
    for (qsizetype i = 0; i < m_tabs.size(); ++i) {
        if (m_tabs[i].root().containsSession(session))
            return i;
    }
    return -1;
}

qsizetype TabLedger::indexOfActiveTab(const QString& workspace) const
{
    const auto recorded = m_activeTabByWorkspace.constFind(workspace);
    qsizetype first = -1;
    for (qsizetype i = 0; i < m_tabs.size(); ++i) {
        if (m_tabs[i].workspaceID() != workspace)
            continue;
        if (recorded == m_activeTabByWorkspace.constEnd())
            return i;
        if (m_tabs[i].id() == *recorded)
            return i;
        if (first < 0)
            first = i;
    }
    return first;
}

std::optional<PaneTab> TabLedger::tabContaining(const QUuid& session) const
{
    const qsizetype i = indexOfTabContaining(session);
    return i < 0 ? std::nullopt : std::optional<PaneTab>(m_tabs[i]);
}

std::optional<PaneTab> TabLedger::activeTab(const QString& workspace) const
{
    const qsizetype i = indexOfActiveTab(workspace);
    return i < 0 ? std::nullopt : std::optional<PaneTab>(m_tabs[i]);
}

std::optional<qsizetype> TabLedger::activeTabIndex(const QString& workspace) const
{
    const qsizetype i = indexOfActiveTab(workspace);
    return i < 0 ? std::nullopt : std::optional<qsizetype>(i);
}

bool TabLedger::isActiveTab(const PaneTab& tab) const
{
    const qsizetype i = indexOfActiveTab(tab.workspaceID());
    return i >= 0 && m_tabs[i].id() == tab.id();
}

QList<PaneTab> TabLedger::tabs(const QString& workspace) const
{
    QList<PaneTab> out;
    for (const PaneTab& tab : m_tabs) {
        if (tab.workspaceID() == workspace)
            out.append(tab);
    }
    return out;
}

void TabLedger::appendActiveTab(PaneTab tab)
{
    m_activeTabByWorkspace.insert(tab.workspaceID(), tab.id());
    m_tabs.append(std::move(tab));
}

void TabLedger::addTab(const QString& workspace, const QUuid& session, UuidSource& ids)
{
    const QUuid tabID = ids.next();
    appendActiveTab(PaneTab(tabID, workspace, PaneNode::leaf(ids.next(), session), session));
}

void TabLedger::addTabWithSessions(const QString& workspace, const QList<QUuid>& sessions, UuidSource& ids)
{
    auto root = PaneNode::grid(sessions, ids);
    if (!root)
        return;
    appendActiveTab(PaneTab(ids.next(), workspace, std::move(*root), sessions.first()));
}

void TabLedger::insertSession(const QString& workspace, SplitAxis axis, const QUuid& session, UuidSource& ids)
{
    const qsizetype i = indexOfActiveTab(workspace);
    if (i < 0) {
        addTab(workspace, session, ids);
        return;
    }
    PaneTab& tab = m_tabs[i];
    auto grown = tab.root().inserting(tab.focusedSessionID(), axis, session, ids);
    if (!grown) {
        addTab(workspace, session, ids);
        return;
    }
    tab.setRoot(std::move(*grown));
    tab.setFocusedSessionID(session);
}

void TabLedger::removeSession(const QUuid& session)
{
    const qsizetype i = indexOfTabContaining(session);
    if (i < 0)
        return;
    PaneTab& tab = m_tabs[i];
    auto pruned = tab.root().removing(session);
    if (!pruned || pruned->leafCount() == 0) {
        removeTab(i);
        return;
    }
    if (tab.focusedSessionID() == session) {
        const qsizetype p = std::max<qsizetype>(tab.root().sessionIDs().indexOf(session), 0);
        const QList<QUuid> ids = pruned->sessionIDs();
        tab.setFocusedSessionID(ids[std::min(std::max<qsizetype>(p - 1, 0), ids.size() - 1)]);
    }
    tab.setRoot(std::move(*pruned));
}

void TabLedger::removeTab(qsizetype index)
{
    const PaneTab removed = m_tabs.takeAt(index);
    const QString& workspace = removed.workspaceID();
    const auto recorded = m_activeTabByWorkspace.constFind(workspace);
    if (recorded == m_activeTabByWorkspace.constEnd() || *recorded != removed.id())
        return;
    QList<QUuid> remaining;
    qsizetype before = 0;
    for (qsizetype i = 0; i < m_tabs.size(); ++i) {
        if (m_tabs[i].workspaceID() != workspace)
            continue;
        remaining.append(m_tabs[i].id());
        if (i < index)
            ++before;
    }
    if (remaining.isEmpty()) {
        m_activeTabByWorkspace.remove(workspace);
        return;
    }
    m_activeTabByWorkspace.insert(workspace, remaining[std::min(before, remaining.size() - 1)]);
}

QList<QUuid> TabLedger::closeTab(const QUuid& tabID)
{
    const qsizetype i = indexOfTab(tabID);
    if (i < 0)
        return {};
    QList<QUuid> sessions = m_tabs[i].root().sessionIDs();
    removeTab(i);
    return sessions;
}

void TabLedger::removeWorkspace(const QString& workspace)
{
    m_tabs.removeIf([&](const PaneTab& tab) { return tab.workspaceID() == workspace; });
    m_activeTabByWorkspace.remove(workspace);
}

void TabLedger::renameTab(const QUuid& tabID, const QString& title)
{
    const qsizetype i = indexOfTab(tabID);
    if (i < 0)
        return;
    const QString trimmed = title.trimmed();
    m_tabs[i].setCustomTitle(trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed));
}

void TabLedger::moveTab(const QUuid& tabID, TabDropEdge edge, const QUuid& targetID)
{
    if (tabID == targetID)
        return;
    const qsizetype from = indexOfTab(tabID);
    const qsizetype target = indexOfTab(targetID);
    if (from < 0 || target < 0 || m_tabs[from].workspaceID() != m_tabs[target].workspaceID())
        return;
    PaneTab moved = m_tabs.takeAt(from);
    qsizetype to = indexOfTab(targetID);
    if (edge == TabDropEdge::below)
        ++to;
    m_tabs.insert(to, std::move(moved));
}

void TabLedger::moveTabBy(const QUuid& tabID, int offset)
{
    const qsizetype i = indexOfTab(tabID);
    if (offset == 0 || i < 0)
        return;
    const QList<PaneTab> siblings = tabs(m_tabs[i].workspaceID());
    if (siblings.size() < 2)
        return;
    const qsizetype p = std::find_if(siblings.begin(), siblings.end(),
                                     [&](const PaneTab& tab) { return tab.id() == tabID; }) - siblings.begin();
    const qint64 t = qint64(p) + offset;
    if (t < 0 || t >= siblings.size())
        return;
    moveTab(tabID, offset < 0 ? TabDropEdge::above : TabDropEdge::below, siblings[qsizetype(t)].id());
}

void TabLedger::cycleActiveTab(const QString& workspace, int offset)
{
    const QList<PaneTab> siblings = tabs(workspace);
    if (siblings.size() < 2)
        return;
    const qsizetype active = indexOfActiveTab(workspace);
    const qsizetype p = std::find_if(siblings.begin(), siblings.end(),
                                     [&](const PaneTab& tab) { return tab.id() == m_tabs[active].id(); })
                        - siblings.begin();
    m_activeTabByWorkspace.insert(workspace, siblings[wrapped(qint64(p) + offset, siblings.size())].id());
}

void TabLedger::focus(const QUuid& session)
{
    const qsizetype i = indexOfTabContaining(session);
    if (i < 0)
        return;
    PaneTab& tab = m_tabs[i];
    if (tab.focusedSessionID() != session)
        tab.setFocusedSessionID(session);
    const auto recorded = m_activeTabByWorkspace.constFind(tab.workspaceID());
    if (recorded == m_activeTabByWorkspace.constEnd() || *recorded != tab.id())
        m_activeTabByWorkspace.insert(tab.workspaceID(), tab.id());
}

void TabLedger::focusWithinActiveTab(const QUuid& session)
{
    const qsizetype i = indexOfTabContaining(session);
    if (i < 0 || indexOfActiveTab(m_tabs[i].workspaceID()) != i)
        return;
    if (m_tabs[i].focusedSessionID() != session)
        m_tabs[i].setFocusedSessionID(session);
}

void TabLedger::cycleFocus(const QString& workspace, int offset)
{
    const qsizetype i = indexOfActiveTab(workspace);
    if (i < 0)
        return;
    const QList<QUuid> ids = m_tabs[i].root().sessionIDs();
    if (ids.size() < 2)
        return;
    const qsizetype p = ids.indexOf(m_tabs[i].focusedSessionID());
    if (p < 0)
        return;
    m_tabs[i].setFocusedSessionID(ids[wrapped(qint64(p) + offset, ids.size())]);
}

void TabLedger::moveFocus(const QString& workspace, PaneDirection direction, const PaneLayout& layout)
{
    const qsizetype i = indexOfActiveTab(workspace);
    if (i < 0)
        return;
    if (auto next = layout.neighbor(m_tabs[i].focusedSessionID(), direction))
        m_tabs[i].setFocusedSessionID(*next);
}

void TabLedger::equalizeTab(const QUuid& tabID)
{
    const qsizetype i = indexOfTab(tabID);
    if (i >= 0)
        m_tabs[i].setRoot(m_tabs[i].root().equalized());
}

void TabLedger::setRoot(const QUuid& tabID, PaneNode root)
{
    const qsizetype i = indexOfTab(tabID);
    if (i >= 0)
        m_tabs[i].setRoot(std::move(root));
}

void TabLedger::regridTab(const QUuid& tabID, UuidSource& ids)
{
    const qsizetype i = indexOfTab(tabID);
    if (i < 0)
        return;
    const QList<QUuid> sessions = m_tabs[i].root().sessionIDs();
    if (sessions.size() < 2)
        return;
    if (auto root = PaneNode::grid(sessions, ids))
        m_tabs[i].setRoot(std::move(*root));
}

void TabLedger::swapPanes(const QUuid& a, const QUuid& b)
{
    if (a == b)
        return;
    const auto holdsBoth = [&](const PaneTab& tab) {
        return tab.root().containsSession(a) && tab.root().containsSession(b);
    };
    const auto at = std::find_if(m_tabs.begin(), m_tabs.end(), holdsBoth);
    if (at == m_tabs.end())
        return;
    PaneNode swapped = at->root().mapLeaves(
        [&](const QUuid& x) { return PaneNode::swappedSessionID(x, a, b); });
    if (swapped == at->root())
        return;
    at->setRoot(std::move(swapped));
    at->setFocusedSessionID(a);
}

void TabLedger::swapWithNeighbor(const QUuid& session, int offset)
{
    if (offset == 0)
        return;
    const qsizetype i = indexOfTabContaining(session);
    if (i < 0)
        return;
    const QList<QUuid> ids = m_tabs[i].root().sessionIDs();
    if (ids.size() < 2)
        return;
    const qsizetype p = ids.indexOf(session);
    swapPanes(session, ids[wrapped(qint64(p) + offset, ids.size())]);
}

bool TabLedger::moveToNewTab(const QUuid& session, const QString& workspace, UuidSource& ids)
{
    const qsizetype i = indexOfTabContaining(session);
    if (i < 0 || m_tabs[i].workspaceID() != workspace || m_tabs[i].root().leafCount() <= 1)
        return false;
    removeSession(session);
    addTab(workspace, session, ids);
    return true;
}

TabLedger TabLedger::sanitized(const QList<PaneTab>& tabs, const QHash<QString, QUuid>& activeTabByWorkspace)
{
    TabLedger out;
    out.m_tabs.reserve(tabs.size());
    QSet<QUuid> usedSessions;
    QSet<QUuid> seenTabs;
    usedSessions.reserve(tabs.size() * 2);
    seenTabs.reserve(tabs.size());
    QSet<QUuid> own;
    for (const PaneTab& tab : tabs) {
        // Checked first: every later step walks the tree.
        if (!tab.root().withinLimits())
            continue;
        const QList<QUuid> ids = tab.root().sessionIDs();
        if (ids.isEmpty())
            continue;
        own.clear();
        bool repeats = false;
        for (const QUuid& id : ids) {
            if (own.contains(id)) {
                repeats = true;
                break;
            }
            own.insert(id);
        }
        if (repeats || !own.contains(tab.focusedSessionID()))
            continue;
        const bool seen = seenTabs.contains(tab.id());
        seenTabs.insert(tab.id());
        if (seen)
            continue;
        if (std::any_of(ids.begin(), ids.end(), [&](const QUuid& id) { return usedSessions.contains(id); }))
            continue;
        for (const QUuid& id : ids)
            usedSessions.insert(id);
        out.m_tabs.append(tab);
    }
    for (const PaneTab& tab : std::as_const(out.m_tabs)) {
        const auto recorded = activeTabByWorkspace.constFind(tab.workspaceID());
        if (recorded != activeTabByWorkspace.constEnd() && *recorded == tab.id())
            out.m_activeTabByWorkspace.insert(tab.workspaceID(), tab.id());
        else if (!out.m_activeTabByWorkspace.contains(tab.workspaceID()))
            out.m_activeTabByWorkspace.insert(tab.workspaceID(), tab.id());
    }
    return out;
}

} // namespace qv
