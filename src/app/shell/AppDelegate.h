#pragma once

#include "base/ContinuousTimer.h"
#include "app/shell/SystemNotificationClient.h"
#include "app/shell/SystemNotificationResponse.h"
#include "app/shell/UpdateController.h"

#include <QHash>
#include <QObject>
#include <QUuid>

#include <functional>
#include <optional>

namespace qv {

class Preferences;

// The application's delegate: owns the three objects the window is built from (the
// notification client, the broker that hands notification clicks to the window, and the
// update controller), does the launch-time set-up, routes responses to system notifications
// and answers the request to terminate.
//
// It also keeps the process-wide table of termination hooks: operations other parts
// register to flush and stop their work before the process ends. SIGTERM, closing the
// window and quitting all end in the same termination sequence.
class AppDelegate : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool darkAppearance READ isDarkAppearance NOTIFY appearanceChanged)
public:
    static constexpr const char* kAgentRunCategory = "ai.quorvantel.one.agent-run";
    static constexpr std::chrono::seconds kLaunchUpdateCheckDelay{20};

    // What the delegate needs of the platform, replaceable in tests.
    struct Environment {
        Preferences* defaults = nullptr;   // the standard user defaults when null
        std::optional<bool> updaterEnabled; // AppFlavor::isUpdaterEnabled() when unset
        ContinuousSleep sleep;              // continuousSleep() when unset
        std::function<void()> activateApplication;
        std::function<void()> releaseFolderGrants; // FolderAccess::release when unset
        std::function<void()> stopMetricReports;
    };

    explicit AppDelegate(Environment environment, QObject* parent = nullptr);
    ~AppDelegate() override;

    SystemNotificationClient& systemNotifications() { return *m_systemNotifications; }
    NotificationResponseBroker& notificationResponses() { return *m_notificationResponses; }
    UpdateController& updater() { return *m_updater; }

    bool isDarkAppearance() const { return m_darkAppearance; }
    bool hasLaunchUpdateCheck() const { return bool(m_launchUpdateCheck); }

    // Appearance, notification category and service, the authorisation refresh and the
    // update check 20 s later on the continuous clock.
    void applicationDidFinishLaunching();

    // Cancels the pending update check, runs the termination hooks, releases the folder
    // grants and stops the metric reports. Always answers "terminate now".
    void applicationShouldTerminate();

    // A response to one of our banners. Without a "recordID" that is a UUID it only calls
    // `completion`. Otherwise, on the main thread: publishes the response (action dismiss
    // for the dismiss identifier, open for any other), activates the application for
    // open, then calls `completion`.
    void didReceiveResponse(const QVariantMap& userInfo, const QString& actionIdentifier,
                            std::function<void()> completion = {});

    // The process-wide hook table; main thread only.
    static QUuid addTerminationHook(std::function<void()> operation);
    // A hook that runs before every other one (the stores that must reach the disk first).
    static QUuid addFirstTerminationHook(std::function<void()> operation);
    static void removeTerminationHook(const std::optional<QUuid>& id);
    // Takes the whole table, leaving it empty, then runs each taken operation once: the first
    // hooks, then the others, each in the order they were added. Returns how many ran.
    static int runTerminationHooks();
    static int terminationHookCount();

signals:
    void appearanceChanged();

private:
    Environment m_env;
    SystemNotificationClient* m_systemNotifications;
    NotificationResponseBroker* m_notificationResponses;
    UpdateController* m_updater;
    std::function<void()> m_launchUpdateCheck; // cancels the pending check
    bool m_darkAppearance = true;
};

} // namespace qv
