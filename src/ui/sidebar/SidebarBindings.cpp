/*
 * Mirrors the window state of the ContentView it follows into cached values that QML can bind to.
 * The value getters answer from the cache, and only republish fills it. The setters write to the
 * content alone, so a written value becomes readable here once the content signals the change and
 * republish has run. Following another content, or losing it, goes through the same republish,
 * which then falls back to the workspace route and empty ids.
 */
#include "SidebarBindings.h"

#include "ui/window/content/ContentView.h"

#include <QUuid>

namespace qv {

SidebarBindings::SidebarBindings(QObject* parent)
    : QObject(parent)
{
}

ContentView* SidebarBindings::content() const
{
    return m_content.data();
}

void SidebarBindings::setContent(ContentView* content)
{
    if (m_content == content)
        return;
    // The previous content may live on after the switch. Still connected, its signals would
    // trigger needless reads, and its destroyed handler would clear the pointer to the new
    // content.
    if (m_content)
        disconnect(m_content, nullptr, this, nullptr);
    m_content = content;
    if (content) {
        connect(content, &ContentView::routeChanged, this, &SidebarBindings::republish);
        connect(content, &ContentView::selectionChanged, this, &SidebarBindings::republish);
        // The selected thread is the chat or the agent one by the work mode.
        connect(content, &ContentView::workModeChanged, this, &SidebarBindings::republish);
        connect(content, &QObject::destroyed, this, [this] {
            m_content = nullptr;
            republish();
        });
    }
    republish();
}

void SidebarBindings::republish()
{
    // Everything is read into locals first, then stored and announced one group at a time. A
    // handler of routeChanged therefore still sees the previous selection, agent and thread here.
    const ContentView* content = this->content();
    const AppRoute route = content ? content->route() : AppRoute::make(AppRoute::workspace);
    const QString selection = content ? content->selectedWorkspaceID() : QString();
    const QString agent = content ? content->selectedAgentID() : QString();
    const std::optional<AgentProfileSummary> shown = content ? content->selectedAgent() : std::nullopt;
    const QString shownAgent = shown ? shown->id.toString(QUuid::WithoutBraces) : QString();
    QString thread;
    if (content)
        thread = content->workMode() == WorkMode::chat ? content->selectedChatThreadText()
                                                        : content->selectedAgentThreadText();
    if (route != m_route) {
        m_route = route;
        emit routeChanged();
    }
    if (selection != m_selectionID) {
        m_selectionID = selection;
        emit selectionIDChanged();
    }
    // One signal covers both ids because the shown agent can move while the stored choice stays:
    // if chosen agent A is gone, selectedAgentID remains A while shownAgentID becomes the first
    // agent.
    if (agent != m_selectedAgentID || shownAgent != m_shownAgentID) {
        m_selectedAgentID = agent;
        m_shownAgentID = shownAgent;
        emit selectedAgentIDChanged();
    }
    if (thread != m_selectedThreadID) {
        m_selectedThreadID = thread;
        emit selectedThreadIDChanged();
    }
}

void SidebarBindings::setRoute(const AppRoute& route)
{
    if (m_content)
        m_content->setRoute(route);
}

QString SidebarBindings::routeKind() const
{
    switch (m_route.kind()) {
    case AppRoute::workspace:
        return QStringLiteral("workspace");
    case AppRoute::agent:
        return QStringLiteral("agent");
    case AppRoute::chat:
        return QStringLiteral("chat");
    case AppRoute::destination:
        return QStringLiteral("destination");
    case AppRoute::settings:
        return QStringLiteral("settings");
    }
    return {};
}

QString SidebarBindings::routeDestination() const
{
    const auto destination = m_route.destinationValue();
    return destination ? destination->rawValue() : QString();
}

void SidebarBindings::setSelectionID(const QString& id)
{
    if (m_content)
        m_content->setSelectedWorkspaceID(id);
}

void SidebarBindings::setSelectedAgentID(const QString& id)
{
    if (m_content)
        m_content->setSelectedAgentID(id);
}

void SidebarBindings::setSelectedThreadID(const QString& id)
{
    if (!m_content)
        return;
    // Text that is not a UUID parses to the null UUID, so "" and malformed ids alike clear the
    // selection.
    const QUuid uuid = QUuid::fromString(id);
    const std::optional<QUuid> value = uuid.isNull() ? std::nullopt : std::optional<QUuid>(uuid);
    if (m_content->workMode() == WorkMode::chat)
        m_content->setSelectedChatThreadID(value);
    else
        m_content->setSelectedAgentThreadID(value);
}

void SidebarBindings::animated(const std::function<void()>& change)
{
    if (ContentView* content = this->content())
        content->animateSelection(change);
    else
        change();
}

} // namespace qv
