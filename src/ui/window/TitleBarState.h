#pragma once

#include "base/AppFlavor.h"
#include "notifications/NotificationCenterModel.h"
#include "notifications/NotificationCounts.h"

#include <QObject>
#include <QPointer>
#include <QUuid>
#include <QtQml/qqmlregistration.h>

namespace qv {

class AppNotificationStore;
class ContentView;
class NotificationCenterModel;

// What the title bar decides, for its view (TitleBar.qml): the texts of its buttons, the
// brand block's label and badge, the bell's counts and whether the notification centre is
// open, the one value the bar keeps of its own.
//
// Closing the centre always comes before the action a centre row or its settings button
// asks for, so whatever the action opens is not covered by the popover.
class TitleBarState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The flavour's raw value ("standard", "dev", "performance"); the process's by default.
    Q_PROPERTY(QString flavor READ flavor WRITE setFlavor NOTIFY flavorChanged)
    Q_PROPERTY(QString brandTitle READ brandTitle NOTIFY flavorChanged)
    Q_PROPERTY(bool showsDevBadge READ showsDevBadge NOTIFY flavorChanged)
    Q_PROPERTY(bool sidebarVisible READ sidebarVisible WRITE setSidebarVisible NOTIFY sidebarVisibleChanged)
    Q_PROPERTY(QString sidebarHelp READ sidebarHelp NOTIFY sidebarVisibleChanged)
    Q_PROPERTY(bool canTidyPanes READ canTidyPanes WRITE setCanTidyPanes NOTIFY canTidyPanesChanged)
    Q_PROPERTY(QString tidyHelp READ tidyHelp NOTIFY canTidyPanesChanged)
    // An AppNotificationStore; the counts follow its records.
    Q_PROPERTY(QObject* notificationStore READ notificationStore WRITE setNotificationStore NOTIFY countsChanged)
    Q_PROPERTY(int unreadCount READ unreadCount NOTIFY countsChanged)
    Q_PROPERTY(int needsInputCount READ needsInputCount NOTIFY countsChanged)
    Q_PROPERTY(bool notificationCenterOpen READ notificationCenterOpen NOTIFY notificationCenterOpenChanged)
    // The bell's symbol, its colour's palette role and its spoken value.
    Q_PROPERTY(QString bellSymbol READ bellSymbol NOTIFY countsChanged)
    Q_PROPERTY(QString bellSymbolRole READ bellSymbolRole NOTIFY bellChanged)
    Q_PROPERTY(QString bellSummary READ bellSummary NOTIFY countsChanged)
    // The window's content view: names records for the centre. Without one every target
    // reads as gone.
    Q_PROPERTY(QObject* notificationRouter READ notificationRouter WRITE setNotificationRouter NOTIFY
                   notificationRouterChanged)
    // The centre's rows while it is open; null while it is closed.
    Q_PROPERTY(qv::NotificationCenterModel* center READ center NOTIFY notificationCenterOpenChanged)
public:
    explicit TitleBarState(QObject* parent = nullptr);

    QString flavor() const { return m_flavor.rawValue(); }
    void setFlavor(const QString& raw);
    QString brandTitle() const { return m_flavor.windowTitle(); }
    bool showsDevBadge() const { return m_flavor == AppFlavor::dev; }

    bool sidebarVisible() const { return m_sidebarVisible; }
    void setSidebarVisible(bool visible);
    QString sidebarHelp() const { return sidebarToggleHelp(m_sidebarVisible); }
    bool canTidyPanes() const { return m_canTidyPanes; }
    void setCanTidyPanes(bool can);
    QString tidyHelp() const { return tidyActionHelp(m_canTidyPanes); }

    static QString sidebarToggleHelp(bool sidebarVisible);
    static QString tidyActionHelp(bool canTidyPanes);

    QObject* notificationStore() const;
    void setNotificationStore(QObject* store);
    int unreadCount() const { return m_counts.unread; }
    int needsInputCount() const { return m_counts.needsInput; }

    QString bellSymbol() const;
    QString bellSymbolRole() const;
    QString bellSummary() const;
    QObject* notificationRouter() const;
    void setNotificationRouter(QObject* router);
    NotificationCenterModel* center() const { return m_center; }
    // The palette role behind the bell; empty for none.
    Q_INVOKABLE QString bellBackgroundRole(bool hovering) const;

    bool notificationCenterOpen() const { return m_centerOpen; }
    // The bell: opens the centre, or closes it when open.
    Q_INVOKABLE void toggleNotificationCenter();
    // A click outside the centre, or Escape.
    Q_INVOKABLE void dismissNotificationCenter();
    // A record's row in the centre: closes the centre, then asks for the record to be opened.
    Q_INVOKABLE void openNotification(const QUuid& id);
    // The centre's settings button: closes the centre, then asks for the settings.
    Q_INVOKABLE void openNotificationSettings();

signals:
    void flavorChanged();
    void sidebarVisibleChanged();
    void canTidyPanesChanged();
    void countsChanged();
    void notificationCenterOpenChanged();
    void bellChanged();
    void notificationRouterChanged();
    void notificationOpenRequested(const QUuid& id);
    void notificationSettingsRequested();

private:
    void recount();
    void setCenterOpen(bool open);

    AppFlavor m_flavor = AppFlavor::current();
    bool m_sidebarVisible = true;
    bool m_canTidyPanes = false;
    QPointer<AppNotificationStore> m_store;
    QMetaObject::Connection m_storeWatch;
    NotificationCounts m_counts;
    bool m_centerOpen = false;
    QPointer<ContentView> m_router;
    QPointer<NotificationCenterModel> m_center;
};

} // namespace qv
