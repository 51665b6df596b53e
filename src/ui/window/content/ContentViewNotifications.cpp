// The content view's side of notifications: naming records, opening them, and telling the
// notification store what the window shows.
#include "ui/window/content/ContentView.h"

#include "app/store/JSONCodec.h"
#include "app/workspaces/WorkspaceStore.h"
#include "notifications/AppNotificationStore.h"
#include "ui/window/content/AgentProfileStoreInterface.h"
#include "ui/window/content/ChatStoreInterface.h"
#include "ui/window/content/PaneStoreInterface.h"

namespace qv {

namespace {

// A missing pane stays nullopt instead of becoming empty facts, so a pane that is gone remains
// distinct from one whose title is empty.
std::optional<NotificationPaneFacts> paneFacts(const std::optional<PaneStoreInterface::CodePane>& pane)
{
    if (!pane)
        return std::nullopt;
    return NotificationPaneFacts{pane->agent.displayName(), pane->title};
}

// The switch has no default, which lets a compiler warn when an enumerator is added without a
// case. The return after it covers a value outside the enumerators.
NotificationShellAttention::AgentSection shellSection(ContentView::AgentSection section)
{
    switch (section) {
    case ContentView::AgentSection::chats:
        return NotificationShellAttention::AgentSection::chats;
    case ContentView::AgentSection::memory:
        return NotificationShellAttention::AgentSection::memory;
    case ContentView::AgentSection::skills:
        return NotificationShellAttention::AgentSection::skills;
    case ContentView::AgentSection::settings:
        return NotificationShellAttention::AgentSection::settings;
    }
    return NotificationShellAttention::AgentSection::settings;
}

} // namespace

// Names are looked up in the live stores when a source is called. A missing store or an unknown id
// gives nullopt. The lambdas borrow this and the panes pointer, so they must not outlive either.
AppNotificationDisplay ContentView::notificationDisplay(const AppNotificationRecord& record) const
{
    PaneStoreInterface* panes = m_env.panes;
    AppNotificationDisplaySources sources;
    sources.profileName = [this](const QUuid& id) -> std::optional<QString> {
        if (!m_env.profiles)
            return std::nullopt;
        const auto profile = m_env.profiles->lookUpProfile(id);
        return profile ? std::optional(profile->name) : std::nullopt;
    };
    sources.chatTitle = [this](const QUuid& id) -> std::optional<QString> {
        const auto thread = m_env.chats ? m_env.chats->threadWithID(id) : std::nullopt;
        return thread ? std::optional(thread->title) : std::nullopt;
    };
    sources.threadPane = [panes](const QUuid& id) { return panes ? paneFacts(panes->threadPane(id)) : std::nullopt; };
    sources.terminalPane = [panes](const QUuid& id) {
        return panes ? paneFacts(panes->terminalPane(id)) : std::nullopt;
    };
    return AppNotificationDisplay::of(record, sources);
}

void ContentView::openNotification(const AppNotificationRecord& record)
{
    // Marking comes before the target checks, so a notification whose pane or chat is gone still
    // becomes read.
    if (m_env.notifications)
        m_env.notifications->markRead({record.id});

    // Stays false when a case breaks early; the application is then not brought forward for a
    // target that cannot be shown.
    bool opened = false;
    switch (record.target.source) {
    case AgentRunSource::codeThread:
    case AgentRunSource::codeTerminal: {
        // The source decides which lookup receives the target id, so a thread id is never searched
        // for among terminals.
        const auto pane = !m_env.panes                                          ? std::nullopt
            : record.target.source == AgentRunSource::codeThread ? m_env.panes->threadPane(record.target.id)
                                                                   : m_env.panes->terminalPane(record.target.id);
        // A pane whose workspace left the sidebar has nowhere to be shown.
        if (!pane || !m_env.workspaces->workspaceAtPath(pane->workspaceID))
            break;
        withTransition(Transition::selection, [&] { openCodePane(pane->workspaceID, record.target.id); });
        opened = true;
        break;
    }
    case AgentRunSource::agentChat: {
        // The order matters: profileID is tested before it is dereferenced, and each store before
        // it is queried. Both the profile and the thread must still exist, or nothing opens.
        if (!record.profileID || !m_env.profiles || !m_env.profiles->lookUpProfile(*record.profileID) || !m_env.chats
            || !m_env.chats->threadWithID(record.target.id))
            break;
        withTransition(Transition::selection, [&] { openAgentChat(*record.profileID, record.target.id); });
        opened = true;
        break;
    }
    }
    if (opened && m_env.activateApplication)
        m_env.activateApplication();
}

void ContentView::openNotificationWithID(const QString& recordID)
{
    if (!m_env.notifications)
        return;
    // Text that is not a UUID parses to the null id, and nothing opens unless the store returns a
    // record for it.
    if (const auto record = m_env.notifications->recordWithID(QUuid::fromString(recordID)))
        openNotification(*record);
}

// Gives the active tab only while panes are really on screen: code mode, the workspace route and
// no overlay. Otherwise shellAttention reports no code panes.
std::optional<PaneTab> ContentView::visibleCodeTab() const
{
    if (workMode() != WorkMode::code || m_route.kind() != AppRoute::workspace || m_overlay || !m_env.panes)
        return std::nullopt;
    const auto workspace = selectedWorkspace();
    return workspace ? m_env.panes->activeTab(workspace->id()) : std::nullopt;
}

NotificationShellAttention ContentView::shellAttention() const
{
    NotificationShellAttention attention;
    attention.overlayUp = m_overlay.has_value();
    if (m_route.kind() == AppRoute::agent && selectedAgent())
        attention.agentFace = NotificationShellAttention::AgentFace{shellSection(m_agentSection), m_selectedAgentThreadID};
    if (const auto tab = visibleCodeTab()) {
        // With panes A, B and C in the tab and B at full size, only B is reported. If the
        // full-size id belongs to another tab, the contains test fails and all three are.
        QList<QUuid> shown = tab->root().sessionIDs();
        // A full-size pane hides the others of its tab.
        if (m_fullSizePaneID && shown.contains(*m_fullSizePaneID))
            shown = {*m_fullSizePaneID};
        // Threads are tried first. Plain shell terminals are left out, as are ids that neither
        // lookup knows. The as_const keeps the loop from detaching the list.
        for (const QUuid& id : std::as_const(shown)) {
            if (m_env.panes->threadPane(id))
                attention.codePanes.append({AgentRunSource::codeThread, id});
            else if (const auto terminal = m_env.panes->terminalPane(id); terminal && terminal->agent != CodingAgent::shell)
                attention.codePanes.append({AgentRunSource::codeTerminal, id});
        }
    }
    // Needs only a selected workspace, not the conditions of visibleCodeTab, so focusedPaneID can
    // be set under an overlay while codePanes is empty.
    if (const auto workspace = selectedWorkspace(); workspace && m_env.panes) {
        if (const auto tab = m_env.panes->activeTab(workspace->id()))
            attention.focusedPaneID = tab->focusedSessionID();
    }
    return attention;
}

QObject* ContentView::notificationStoreObject() const
{
    return m_env.notifications;
}

void ContentView::setFullSizePaneID(const std::optional<QUuid>& id)
{
    // Setting the same value again emits nothing, so listeners hear shellChanged only for a real
    // change.
    if (m_fullSizePaneID == id)
        return;
    m_fullSizePaneID = id;
    emit shellChanged();
}

QString ContentView::fullSizePaneText() const
{
    return m_fullSizePaneID ? uuidText(*m_fullSizePaneID) : QString();
}

// Counterpart of fullSizePaneText, which gives an empty string for no pane. Empty or malformed
// text parses to the null id and clears the full-size pane.
void ContentView::setFullSizePaneText(const QString& id)
{
    const QUuid parsed = QUuid::fromString(id);
    setFullSizePaneID(parsed.isNull() ? std::nullopt : std::optional(parsed));
}

bool ContentView::tidyOffered() const
{
    return workMode() == WorkMode::code && m_route.kind() == AppRoute::workspace && !m_overlay && selectedWorkspace();
}

// One pane gives false, two give true. Mode, route and overlay are left to tidyOffered.
bool ContentView::canTidyPanes() const
{
    const auto workspace = selectedWorkspace();
    const auto tab = workspace && m_env.panes ? m_env.panes->activeTab(workspace->id()) : std::nullopt;
    return tab && tab->root().leafCount() > 1;
}

void ContentView::tidyPanes()
{
    // This guard also ensures that selectedWorkspace holds a value below. It does not ask
    // canTidyPanes, so a tab with a single pane is regridded too.
    if (!tidyOffered())
        return;
    if (const auto tab = m_env.panes->activeTab(selectedWorkspace()->id()))
        m_env.panes->regridTab(tab->id());
}

} // namespace qv
