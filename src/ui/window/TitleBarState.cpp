#include "ui/window/TitleBarState.h"

#include "ui/kit/AssignIfChanged.h"
#include "notifications/AppNotificationStore.h"

#include <QtQml/qqmlinfo.h>

namespace qv {

TitleBarState::TitleBarState(QObject* parent)
    : QObject(parent)
{
}

void TitleBarState::setFlavor(const QString& raw)
{
    const auto flavor = AppFlavor::fromRawValue(raw);
    if (!flavor) {
        qmlWarning(this) << "\"" << raw << "\" is not a build flavour; keeping \"" << m_flavor.rawValue() << "\"";
        return;
    }
    if (assignIfChanged(m_flavor, *flavor))
        emit flavorChanged();
}

void TitleBarState::setSidebarVisible(bool visible)
{
    if (assignIfChanged(m_sidebarVisible, visible))
        emit sidebarVisibleChanged();
}

void TitleBarState::setCanTidyPanes(bool can)
{
    if (assignIfChanged(m_canTidyPanes, can))
        emit canTidyPanesChanged();
}

QString TitleBarState::sidebarToggleHelp(bool sidebarVisible)
{
    return sidebarVisible ? QStringLiteral("Hide sidebar") : QStringLiteral("Show sidebar");
}

QString TitleBarState::tidyActionHelp(bool canTidyPanes)
{
    return canTidyPanes ? QStringLiteral("Tidy panes into a balanced grid")
                        : QStringLiteral("Open multiple panes to tidy them");
}

QObject* TitleBarState::notificationStore() const
{
    return m_store.data();
}

void TitleBarState::setNotificationStore(QObject* store)
{
    auto* typed = qobject_cast<AppNotificationStore*>(store);
    if (store && !typed) {
        qmlWarning(this) << "notificationStore must be the notification store";
        return;
    }
    if (typed == m_store)
        return;
    disconnect(m_storeWatch);
    m_store = typed;
    if (typed)
        m_storeWatch = connect(typed, &AppNotificationStore::recordsChanged, this, &TitleBarState::recount);
    recount();
}

void TitleBarState::recount()
{
    m_counts = m_store ? NotificationCounts::of(m_store->records()) : NotificationCounts{};
    emit countsChanged();
}

void TitleBarState::toggleNotificationCenter()
{
    setCenterOpen(!m_centerOpen);
}

void TitleBarState::dismissNotificationCenter()
{
    setCenterOpen(false);
}

void TitleBarState::openNotification(const QUuid& id)
{
    setCenterOpen(false);
    emit notificationOpenRequested(id);
}

void TitleBarState::openNotificationSettings()
{
    setCenterOpen(false);
    emit notificationSettingsRequested();
}

void TitleBarState::setCenterOpen(bool open)
{
    if (assignIfChanged(m_centerOpen, open))
        emit notificationCenterOpenChanged();
}

} // namespace qv
