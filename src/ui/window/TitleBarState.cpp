/*
 * Turns the title bar's inputs into the values its view binds to. A change in the notification
 * store's records leads to a full recount, from which the bell's symbol, colour role and summary
 * are derived on demand. Opening and closing the centre goes through one private setter, which
 * creates and retires the centre's model. Requests to open a record or the settings leave as
 * signals after that setter has returned.
 */
#include "ui/window/TitleBarState.h"

#include "ui/kit/AssignIfChanged.h"
#include "notifications/AppNotificationStore.h"
#include "notifications/NotificationBell.h"
#include "ui/window/content/ContentView.h"

#include <QtQml/qqmlinfo.h>

namespace qv {

TitleBarState::TitleBarState(QObject* parent)
    : QObject(parent)
{
}

void TitleBarState::setFlavor(const QString& raw)
{
    const auto flavor = AppFlavor::fromRawValue(raw);
    // An unknown name leaves the current flavour in place and emits nothing.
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
    // The cast of null is null, so clearing the store is allowed, while an object of another type
    // is refused and the previous store stays.
    auto* typed = qobject_cast<AppNotificationStore*>(store);
    if (store && !typed) {
        qmlWarning(this) << "notificationStore must be the notification store";
        return;
    }
    if (typed == m_store)
        return;
    // The old store's connection goes first, or its later changes would still trigger recounts
    // here.
    disconnect(m_storeWatch);
    m_store = typed;
    if (typed)
        m_storeWatch = connect(typed, &AppNotificationStore::recordsChanged, this, &TitleBarState::recount);
    // Runs for a null store too, which resets the counts to their defaults; its countsChanged also
    // announces the store property itself.
    recount();
}

// Counts are rebuilt from the whole record list, not adjusted. Both signals are needed because the
// bell's colour role is announced by bellChanged and the other count-based values by
// countsChanged.
void TitleBarState::recount()
{
    m_counts = m_store ? NotificationCounts::of(m_store->records()) : NotificationCounts{};
    emit countsChanged();
    emit bellChanged();
}

QString TitleBarState::bellSymbol() const
{
    return NotificationBell::symbol(m_counts.unread, m_counts.needsInput);
}

QString TitleBarState::bellSymbolRole() const
{
    return NotificationBell::symbolColorRole(m_counts.unread, m_counts.needsInput, m_centerOpen);
}

QString TitleBarState::bellSummary() const
{
    return NotificationBell::accessibilitySummary(m_counts.unread, m_counts.needsInput);
}

QString TitleBarState::bellBackgroundRole(bool hovering) const
{
    return NotificationBell::backgroundRole(m_centerOpen, hovering);
}

QObject* TitleBarState::notificationRouter() const
{
    return m_router.data();
}

void TitleBarState::setNotificationRouter(QObject* router)
{
    auto* typed = qobject_cast<ContentView*>(router);
    if (router && !typed) {
        qmlWarning(this) << "notificationRouter must be the window's content view";
        return;
    }
    if (typed == m_router)
        return;
    m_router = typed;
    emit notificationRouterChanged();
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
    // When the centre is already closed this does nothing and the request is still sent.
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
    // A repeated close must not mark records or emit again.
    if (m_centerOpen == open)
        return;
    m_centerOpen = open;
    if (open) {
        // Built afresh at each opening, so nothing seen before counts.
        NotificationCenterModel::Services services;
        // The router is captured as a guarded pointer: if the content view is destroyed while the
        // centre is open, rows fall back to the plain display. A router assigned later applies
        // from the next opening.
        services.display = [router = m_router](const AppNotificationRecord& record) {
            return router ? router->notificationDisplay(record) : AppNotificationDisplay::of(record, {});
        };
        // Capturing `this` relies on the model being this object's child.
        services.onOpen = [this](const AppNotificationRecord& record) { openNotification(record.id); };
        m_center = new NotificationCenterModel(m_store, std::move(services), this);
    } else if (m_center) {
        // What the user saw goes to the store before anything the closing asked for opens.
        m_center->markSeenRecordsRead();
        // A row's click may be what closes the centre, from inside the model.
        m_center->deleteLater();
        // Deletion is deferred, so the pointer is cleared by hand; otherwise listeners to the
        // signals below would still read the old model.
        m_center = nullptr;
    }
    // Emitted last, once the flag and the model agree. The bell's roles depend on the open state
    // as well as on the counts.
    emit notificationCenterOpenChanged();
    emit bellChanged();
}

} // namespace qv
