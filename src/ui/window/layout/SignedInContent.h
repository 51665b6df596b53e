#pragma once

#include <QObject>

#include <memory>

namespace qv {

class AgentChatModel;
class AgentPaneModel;
class AgentSettingsDraft;
class AppSession;
class ChatModePaneModel;
class ContentBody;
class ContentView;
class ContentViewNavigation;
class NotificationLifecycle;
class SettingsSurface;

// The body the signed-in surface lays out for one session: it reads the window's state
// object and the session's stores. Built with them when the surface appears, it runs the
// window's start at once (the selection fallback, the stored mode's route, the prewarmed
// shells); released before the state it reads. While it lives the notification store
// follows the window (see NotificationLifecycle).
class SignedInContent : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject* body READ bodyObject CONSTANT)
    // What the settings page reads and does; the page leaves through its back().
    Q_PROPERTY(QObject* settings READ settingsObject CONSTANT)
public:
    SignedInContent(AppSession& session, ContentView& content, QObject* parent = nullptr);
    ~SignedInContent() override;

    ContentBody& body() const { return *m_body; }
    QObject* bodyObject() const;
    SettingsSurface& settings() const { return *m_settings; }
    QObject* settingsObject() const;
    // None without a notification store.
    NotificationLifecycle* notificationLifecycle() const { return m_notifications.get(); }

private:
    void startNotifications(AppSession& session, ContentView& content);
    void startChatPane(AppSession& session, ContentView& content);
    // The selected agent's screen: its profile and section follow the window's state, its
    // counts the session's stores, and its Launch opens the agent in a terminal at home. Its
    // chats section shows the selected agent's chats of the session's own chat store.
    void startAgentPane(AppSession& session, ContentView& content);

    std::unique_ptr<ContentViewNavigation> m_navigation;
    std::unique_ptr<AgentSettingsDraft> m_agentSettings;
    // Outlives the agent screen that shows it.
    std::unique_ptr<AgentChatModel> m_agentChats;
    std::unique_ptr<AgentPaneModel> m_agentPane;
    std::unique_ptr<ContentBody> m_body;
    std::unique_ptr<NotificationLifecycle> m_notifications;
    std::unique_ptr<ChatModePaneModel> m_chatPane;
    std::unique_ptr<SettingsSurface> m_settings;
};

} // namespace qv
