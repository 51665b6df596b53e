/*
 * Fills in platform defaults, starts the notification and update objects, and carries out launch,
 * notification replies and termination. Launch arms a delayed update check whose cancel handle is
 * shared by the timer callback, the termination path and the destructor, each of which clears or
 * uses it. Notification replies are checked at once but delivered on a later turn of the event
 * loop. Termination cancels the check, drains two process-wide hook lists, then releases folder
 * grants and stops metric reports, in that order.
 */
#include "AppDelegate.h"

#include "app/workspaces/FolderAccess.h"
#include "app/store/JSONCodec.h"
#include "base/Preferences.h"
#include "telemetry/log/PerfCategory.h"
#include "ui/kit/AppearanceMode.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

namespace qv {

namespace {

using HookList = QList<std::pair<QUuid, std::function<void()>>>;

// Run in the order they were added: telemetry's last rows, the session's shutdown and the
// settling of process groups depend on one another.
HookList& hookTable()
{
    // A function-local static is built on first use, so a hook can be registered before any
    // delegate exists.
    static HookList table;
    return table;
}

// Hooks that must run before all the others, in the order they were added.
HookList& firstHooks()
{
    static HookList hooks;
    return hooks;
}

} // namespace

AppDelegate::AppDelegate(Environment environment, QObject* parent)
    : QObject(parent), m_env(std::move(environment))
{
    // Only these three members get a fallback. The activation and metric callbacks may stay empty,
    // which is why they are tested before each call.
    if (!m_env.defaults)
        m_env.defaults = &Preferences::standard();
    if (!m_env.sleep)
        m_env.sleep = continuousSleep();
    if (!m_env.releaseFolderGrants)
        m_env.releaseFolderGrants = [] { FolderAccess::release(); };
    m_systemNotifications = new SystemNotificationClient(this);
    m_notificationResponses = new NotificationResponseBroker(this);
    m_updater = new UpdateController(m_env.updaterEnabled.value_or(AppFlavor::isUpdaterEnabled()),
                                     AppFlavor::current(), this);
    connect(m_systemNotifications, &SystemNotificationClient::responseReceived, this,
            [this](const QVariantMap& userInfo, const QString& action) { didReceiveResponse(userInfo, action); });
}

AppDelegate::~AppDelegate()
{
    if (m_launchUpdateCheck)
        m_launchUpdateCheck();
}

void AppDelegate::applicationDidFinishLaunching()
{
    const bool dark = prefersDarkAppearance(*m_env.defaults);
    // The field starts as true, so at first launch the signal goes out only when the preference is
    // light.
    if (dark != m_darkAppearance) {
        m_darkAppearance = dark;
        emit appearanceChanged();
    }

    m_systemNotifications->setCategories({QString::fromLatin1(kAgentRunCategory)});
    m_systemNotifications->listenForResponses();
    QPointer<SystemNotificationClient> client(m_systemNotifications);
    // The refresh waits for the next turn of the event loop, after launch set-up has returned.
    QTimer::singleShot(0, m_systemNotifications, [client] {
        if (client)
            client->refreshAuthorization();
    });

    // The previous handle, if any, is let go without cancelling it.
    QPointer<AppDelegate> self(this);
    m_launchUpdateCheck = m_env.sleep(kLaunchUpdateCheckDelay, [self] {
        if (!self)
            return;
        // Cleared before the check starts, so that neither termination nor the destructor cancels
        // a timer that has already fired.
        self->m_launchUpdateCheck = nullptr;
        self->m_updater->checkInBackgroundIfEnabled();
    });
}

void AppDelegate::applicationShouldTerminate()
{
    if (m_launchUpdateCheck) {
        // The handle is moved out and the member emptied before the call, so the destructor finds
        // nothing left to cancel a second time.
        std::function<void()> cancel = std::move(m_launchUpdateCheck);
        m_launchUpdateCheck = nullptr;
        cancel();
    }
    const int ran = runTerminationHooks();
    qCDebug(Perf::logger(PerfCategory::app), "termination: ran %d hooks", ran);
    // Grants are released only after the hooks, so a hook that still writes into a granted folder
    // can finish.
    if (m_env.releaseFolderGrants)
        m_env.releaseFolderGrants();
    if (m_env.stopMetricReports)
        m_env.stopMetricReports();
}

void AppDelegate::didReceiveResponse(const QVariantMap& userInfo, const QString& actionIdentifier,
                                     std::function<void()> completion)
{
    const QVariant raw = userInfo.value(QStringLiteral("recordID"));
    // Only a string variant is parsed; a missing key or another type counts as no identifier and
    // ends at the early return.
    const std::optional<QUuid> recordID =
        raw.typeId() == QMetaType::QString ? parseUUID(raw.toString()) : std::nullopt;
    if (!recordID) {
        if (completion)
            completion();
        return;
    }
    const auto action = actionIdentifier == QLatin1String(SystemNotificationClient::kDismissActionIdentifier)
                            ? SystemNotificationResponseAction::dismiss
                            : SystemNotificationResponseAction::open;
    QPointer<AppDelegate> self(this);
    std::function<void()> activate = m_env.activateApplication;
    const QUuid record = *recordID;
    // The callbacks are captured by value and the timer hangs on the application object, so
    // completion still runs if the delegate is destroyed first. The response is made pending
    // before activation, so it is already there when the application comes forward.
    QTimer::singleShot(0, QCoreApplication::instance(), [self, activate, record, action, completion] {
        if (self)
            self->m_notificationResponses->setPending(
                SystemNotificationResponse{QUuid::createUuid(), record, action});
        if (action == SystemNotificationResponseAction::open && activate)
            activate();
        if (completion)
            completion();
    });
}

QUuid AppDelegate::addTerminationHook(std::function<void()> operation)
{
    const QUuid id = QUuid::createUuid();
    hookTable().append({id, std::move(operation)});
    return id;
}

QUuid AppDelegate::addFirstTerminationHook(std::function<void()> operation)
{
    const QUuid id = QUuid::createUuid();
    firstHooks().append({id, std::move(operation)});
    return id;
}

void AppDelegate::removeTerminationHook(const std::optional<QUuid>& id)
{
    if (!id)
        return;
    // An identifier does not tell which list it came from, so both are searched; an unknown one
    // removes nothing.
    hookTable().removeIf([&](const auto& hook) { return hook.first == *id; });
    firstHooks().removeIf([&](const auto& hook) { return hook.first == *id; });
}

int AppDelegate::runTerminationHooks()
{
    // Swapped out in one step, so a hook that adds or removes hooks does not change the set
    // being run.
    HookList first;
    // A hook added while these run lands in the now empty tables and waits for another call;
    // removing one already taken does not stop it.
    first.swap(firstHooks());
    HookList taken;
    taken.swap(hookTable());
    for (auto& hook : first)
        if (hook.second)
            hook.second();
    for (auto& hook : taken)
        if (hook.second)
            hook.second();
    return int(first.size() + taken.size());
}

int AppDelegate::terminationHookCount()
{
    return int(firstHooks().size() + hookTable().size());
}

} // namespace qv
