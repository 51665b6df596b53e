#pragma once

#include "notifications/NotificationAttentionContext.h"
#include "notifications/NotificationShellAttention.h"

#include <QObject>
#include <QPointer>
#include <QUuid>

#include <functional>
#include <optional>

namespace qv {

class AgentRunEventSubject;
class AppNotificationStore;
class NotificationResponseBroker;
class SystemNotificationDelivering;
struct AppNotificationRecord;

// Ties the notification store to the signed-in window while that window's content is on
// screen: built when it appears, deleted when it goes.
//
// While it lives the store follows the run events of panes and agent chats, and its
// attention context follows the application's activity and what the window shows. Turning
// to a pane or chat marks that target's records read; clicks on desktop banners open what
// they point at. Deleting it unbinds the store and saves what it holds.
//
// What the window shows is asked of `attention` again at each `attentionMayHaveChanged`;
// only a context that differs by value reaches the store. Main thread.
class NotificationLifecycle : public QObject {
    Q_OBJECT
public:
    struct Services {
        AppNotificationStore* store = nullptr;                      // required, not owned
        SystemNotificationDelivering* systemNotifications = nullptr; // not owned
        NotificationResponseBroker* responses = nullptr;            // not owned
        AgentRunEventSubject* chatRunEvents = nullptr;              // not owned
        AgentRunEventSubject* bus = nullptr;                        // the shared bus when null
        std::function<NotificationShellAttention()> attention;
        std::function<void(const AppNotificationRecord&)> onOpen;
        // Whether the application is active as the window's content appears.
        bool appIsActive = false;
    };

    explicit NotificationLifecycle(Services services, QObject* parent = nullptr);
    ~NotificationLifecycle() override;

    bool appIsActive() const { return m_appIsActive; }
    // The application became active (refreshing the desktop's permission) or resigned.
    void setAppActive(bool active);
    // Route, overlay, selection, tabs or focus may have moved.
    void attentionMayHaveChanged();
    NotificationAttentionContext currentContext() const;

private:
    void applyAttention();
    void handlePendingResponse();
    void pendingResponseChanged();

    Services m_services;
    QPointer<AppNotificationStore> m_store;
    QPointer<NotificationResponseBroker> m_responses;
    bool m_appIsActive = false;
    std::optional<NotificationAttentionContext> m_previousContext;
    std::optional<QUuid> m_seenPendingID;
};

} // namespace qv
