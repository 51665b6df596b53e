#pragma once

#include "app/shell/AppDestination.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

namespace qv {

class ContentView;

// The window state the sidebar reads and writes: the route and the three selections. The
// signed-in window's `ContentView` owns them; this object only reads and writes through the
// content it follows, so the stored selection has one writer. Without content (no one is
// signed in) it reads as nothing selected on the workspace route and ignores writes.
//
// In QML the route is two texts: `routeKind` ("workspace", "agent", "chat", "settings",
// "destination") and `routeDestination` (a destination's raw value, "" unless the kind is
// "destination"). Selections are ids as text, "" for none. The selected thread is the chat
// thread in chat mode and the agent thread otherwise, as the window keeps them.
class SidebarBindings : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString routeKind READ routeKind NOTIFY routeChanged)
    Q_PROPERTY(QString routeDestination READ routeDestination NOTIFY routeChanged)
    Q_PROPERTY(QString selectionID READ selectionID WRITE setSelectionID NOTIFY selectionIDChanged)
    Q_PROPERTY(QString selectedAgentID READ selectedAgentID WRITE setSelectedAgentID NOTIFY selectedAgentIDChanged)
    Q_PROPERTY(QString selectedThreadID READ selectedThreadID WRITE setSelectedThreadID NOTIFY selectedThreadIDChanged)
public:
    explicit SidebarBindings(QObject* parent = nullptr);

    ContentView* content() const;
    // Follows another signed-in window's state (or none); announces what differs.
    void setContent(ContentView* content);

    AppRoute route() const { return m_route; }
    void setRoute(const AppRoute& route);
    QString routeKind() const;
    QString routeDestination() const;

    QString selectionID() const { return m_selectionID; }
    void setSelectionID(const QString& id);
    QString selectedAgentID() const { return m_selectedAgentID; }
    void setSelectedAgentID(const QString& id);
    // The agent the agent pane shows: the stored choice, or the first agent when that one is
    // gone; "" with no agents. The sidebar marks this one.
    QString shownAgentID() const { return m_shownAgentID; }
    QString selectedThreadID() const { return m_selectedThreadID; }
    void setSelectedThreadID(const QString& id);
    // Runs the writes of a selection in the window's selection spring (at once without
    // content).
    void animated(const std::function<void()>& change);

signals:
    void routeChanged();
    void selectionIDChanged();
    void selectedAgentIDChanged();
    void selectedThreadIDChanged();

private:
    // Reads the content afresh and announces each value that changed since the last read.
    void republish();

    QPointer<ContentView> m_content;
    // As last published.
    AppRoute m_route = AppRoute::make(AppRoute::workspace);
    QString m_selectionID;
    QString m_selectedAgentID;
    QString m_shownAgentID;
    QString m_selectedThreadID;
};

} // namespace qv
