#pragma once

#include "app/shell/AppDestination.h"

#include <QObject>
#include <QString>

namespace qv {

// The window state the sidebar reads and writes: the route and the three selections. The
// window's content owns them; the sidebar holds this object and writes through it, so a test
// or the content can hand in its own and watch every change.
//
// In QML the route is two texts: `routeKind` ("workspace", "agent", "chat", "settings",
// "destination") and `routeDestination` (a destination's raw value, "" unless the kind is
// "destination"). Selections are ids as text, "" for none.
class SidebarBindings : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString routeKind READ routeKind NOTIFY routeChanged)
    Q_PROPERTY(QString routeDestination READ routeDestination NOTIFY routeChanged)
    Q_PROPERTY(QString selectionID READ selectionID WRITE setSelectionID NOTIFY selectionIDChanged)
    Q_PROPERTY(QString selectedAgentID READ selectedAgentID WRITE setSelectedAgentID NOTIFY selectedAgentIDChanged)
    Q_PROPERTY(QString selectedThreadID READ selectedThreadID WRITE setSelectedThreadID NOTIFY selectedThreadIDChanged)
public:
    explicit SidebarBindings(QObject* parent = nullptr);

    AppRoute route() const { return m_route; }
    void setRoute(const AppRoute& route);
    QString routeKind() const;
    QString routeDestination() const;

    QString selectionID() const { return m_selectionID; }
    void setSelectionID(const QString& id);
    QString selectedAgentID() const { return m_selectedAgentID; }
    void setSelectedAgentID(const QString& id);
    QString selectedThreadID() const { return m_selectedThreadID; }
    void setSelectedThreadID(const QString& id);

signals:
    void routeChanged();
    void selectionIDChanged();
    void selectedAgentIDChanged();
    void selectedThreadIDChanged();

private:
    AppRoute m_route = AppRoute::make(AppRoute::workspace);
    QString m_selectionID;
    QString m_selectedAgentID;
    QString m_selectedThreadID;
};

} // namespace qv
