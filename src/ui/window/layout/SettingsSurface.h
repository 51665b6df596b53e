#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

namespace qv {

class ContentView;
class NotificationSoundPlaying;
class Preferences;

// What the settings page is given: the six stored settings it reads and writes in the
// defaults (where the notification store, the router and the window read them too), the
// fn push-to-talk state of the notch island, and its actions: back to the route it came
// from, the notch toggle, the fn key setup and the sample bell.
//
// There is no notch island on this desktop yet: unless the owner gives its hooks, push-to-
// talk reads off, Accessibility not granted, and switching it or the island does nothing.
class SettingsSurface : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString appearanceRaw READ appearanceRaw WRITE setAppearanceRaw NOTIFY settingsChanged)
    // Desktop banners for finished runs and input requests.
    Q_PROPERTY(bool macOSNotificationsEnabled READ macOSNotificationsEnabled WRITE setMacOSNotificationsEnabled NOTIFY settingsChanged)
    Q_PROPERTY(bool finishSoundEnabled READ finishSoundEnabled WRITE setFinishSoundEnabled NOTIFY settingsChanged)
    Q_PROPERTY(bool inputRequestsEnabled READ inputRequestsEnabled WRITE setInputRequestsEnabled NOTIFY settingsChanged)
    Q_PROPERTY(bool dictationCuesEnabled READ dictationCuesEnabled WRITE setDictationCuesEnabled NOTIFY settingsChanged)
    Q_PROPERTY(bool agentMessagingEnabled READ agentMessagingEnabled WRITE setAgentMessagingEnabled NOTIFY settingsChanged)
    Q_PROPERTY(bool fnPushToTalkEnabled READ fnPushToTalkEnabled NOTIFY notchChanged)
    Q_PROPERTY(bool fnAccessibilityReady READ fnAccessibilityReady NOTIFY notchChanged)
    Q_PROPERTY(QObject* auth READ auth CONSTANT)
    Q_PROPERTY(QObject* credits READ credits CONSTANT)
public:
    // The notification store reads the other three switches under its own keys.
    static constexpr const char* kDictationCuesKey = "qvone.dictationCues";

    struct Environment {
        ContentView* content = nullptr;  // required: its route and the fn setup sheet
        Preferences* defaults = nullptr; // the standard defaults when null
        // The notification store's bell; none plays nothing.
        NotificationSoundPlaying* sound = nullptr;
        QObject* auth = nullptr;
        QObject* credits = nullptr;
        // The notch island's published state and its actions.
        std::function<bool()> fnPushToTalkEnabled;
        std::function<bool()> axTrusted;
        std::function<void(bool)> setFnPushToTalk;
        std::function<void()> toggleNotch;
    };

    explicit SettingsSurface(Environment environment, QObject* parent = nullptr);

    QString appearanceRaw() const;
    void setAppearanceRaw(const QString& raw);
    bool macOSNotificationsEnabled() const;
    void setMacOSNotificationsEnabled(bool on);
    bool finishSoundEnabled() const;
    void setFinishSoundEnabled(bool on);
    bool inputRequestsEnabled() const;
    void setInputRequestsEnabled(bool on);
    bool dictationCuesEnabled() const;
    void setDictationCuesEnabled(bool on);
    bool agentMessagingEnabled() const;
    void setAgentMessagingEnabled(bool on);
    bool fnPushToTalkEnabled() const;
    bool fnAccessibilityReady() const;
    QObject* auth() const { return m_env.auth; }
    QObject* credits() const { return m_env.credits; }

    // Back to the route settings was opened from.
    Q_INVOKABLE void back();
    Q_INVOKABLE void setFnPushToTalk(bool on);
    Q_INVOKABLE void toggleNotch();
    Q_INVOKABLE void openFnSetup();
    // The bell from its start, cutting short one still ringing.
    Q_INVOKABLE void playSampleSound();

signals:
    void settingsChanged();
    void notchChanged();

private:
    bool flag(const char* key, bool fallback) const;
    void setFlag(const char* key, bool on);

    Environment m_env;
};

} // namespace qv
