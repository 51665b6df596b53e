#include "SidebarBindings.h"

namespace qv {

SidebarBindings::SidebarBindings(QObject* parent)
    : QObject(parent)
{
}

void SidebarBindings::setRoute(const AppRoute& route)
{
    if (m_route == route)
        return;
    m_route = route;
    emit routeChanged();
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
    if (m_selectionID == id)
        return;
    m_selectionID = id;
    emit selectionIDChanged();
}

void SidebarBindings::setSelectedAgentID(const QString& id)
{
    if (m_selectedAgentID == id)
        return;
    m_selectedAgentID = id;
    emit selectedAgentIDChanged();
}

void SidebarBindings::setSelectedThreadID(const QString& id)
{
    if (m_selectedThreadID == id)
        return;
    m_selectedThreadID = id;
    emit selectedThreadIDChanged();
}

} // namespace qv
