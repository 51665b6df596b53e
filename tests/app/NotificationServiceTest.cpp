/*
 * Runs an AppDelegate against a fake notification service on the session bus and checks what the
 * delegate makes of the signals it gets. A test exports the fake, launches the delegate, waits for
 * the authorization status, and then lets the fake send clicks and dismissals. These carry just a
 * banner id, so a test first tells the client which record belongs to each id. The service has to
 * be on the bus before launch, because the launch settles the status. The bus is shared by the
 * tests, so those that register the service remove it at their end.
 */
#include "base/Preferences.h"
#include "app/shell/AppDelegate.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace qv;

namespace {

// A stand-in for the desktop's notification service, on the private session bus this test
// runs on (dbus-run-session).
class FakeNotificationService : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    // The object is exported with its signals, so emitting one here sends it over the bus. The
    // action key "default" stands for a click on the banner itself, which the delegate reports as
    // open.
    void click(uint id) { emit ActionInvoked(id, QStringLiteral("default")); }
    // As the service does on Wayland: the focus token first, then the click.
    void clickWithToken(uint id, const QString& token)
    {
        emit ActivationToken(id, token);
        click(id);
    }
    // Reason 2 is the notification specification's code for a banner dismissed by the user.
    void dismiss(uint id) { emit NotificationClosed(id, 2); }

public slots:
    // Qt sends the return value as the first output and the reference parameters after it, which
    // gives the order the specification asks for: name, vendor, version, specification version.
    // Answering this one call is enough for the delegate to report the service as authorized.
    QString GetServerInformation(QString& vendor, QString& version, QString& specVersion)
    {
        vendor = QStringLiteral("test");
        version = QStringLiteral("1");
        specVersion = QStringLiteral("1.2");
        return QStringLiteral("fake");
    }

signals:
    // The names and argument types of these signals are what appears on the bus, so changing one
    // changes the interface the client listens to.
    void ActionInvoked(uint id, const QString& actionKey);
    void NotificationClosed(uint id, uint reason);
    void ActivationToken(uint id, const QString& token);
};

struct NotificationService : ::testing::Test {
    QTemporaryDir dir;
    // Uses dir in its initializer, so it has to be declared after it. It is also destroyed first,
    // while the folder still exists.
    Preferences defaults{dir.filePath(QStringLiteral("preferences.json"))};

    AppDelegate::Environment environment()
    {
        AppDelegate::Environment env;
        // The environment takes a pointer, so the preferences must outlive the delegate. They do:
        // the fixture owns them, and each delegate is local to a test body.
        env.defaults = &defaults;
        env.updaterEnabled = false;
        // Drops the callback and returns a cancel function that does nothing, so work delayed
        // through this hook never runs during a test.
        env.sleep = [](std::chrono::milliseconds, std::function<void()>) { return std::function<void()>([] {}); };
        env.releaseFolderGrants = [] {};
        return env;
    }
};

} // namespace

TEST_F(NotificationService, AbsentServiceMeansBannersAreDenied)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        GTEST_SKIP() << "no session bus; run under dbus-run-session";
    AppDelegate delegate(environment());
    // Connected before the launch, so the first change of status can't be missed.
    QSignalSpy changed(&delegate.systemNotifications(), &SystemNotificationClient::authorizationStatusChanged);
    EXPECT_EQ(delegate.systemNotifications().authorizationStatus(), SystemNotificationAuthorization::notDetermined);
    delegate.applicationDidFinishLaunching();
    // Waiting this way keeps the event loop running, which queued calls and bus replies need in
    // order to arrive.
    EXPECT_TRUE(QTest::qWaitFor([&] { return changed.count() == 1; }, 10000));
    EXPECT_EQ(delegate.systemNotifications().authorizationStatus(), SystemNotificationAuthorization::denied);
}

TEST_F(NotificationService, ServiceClicksAndDismissalsReachTheBroker)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        GTEST_SKIP() << "no session bus; run under dbus-run-session";
    FakeNotificationService service;
    // The object is registered before the name, so whoever sees the name on the bus also finds the
    // object behind it.
    ASSERT_TRUE(bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &service,
                                   QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals));
    ASSERT_TRUE(bus.registerService(QStringLiteral("org.freedesktop.Notifications")));

    AppDelegate delegate(environment());
    QSignalSpy status(&delegate.systemNotifications(), &SystemNotificationClient::authorizationStatusChanged);
    QSignalSpy published(&delegate.notificationResponses(), &NotificationResponseBroker::pendingChanged);
    delegate.applicationDidFinishLaunching();
    EXPECT_TRUE(QTest::qWaitFor([&] { return status.count() == 1; }, 10000));
    EXPECT_EQ(delegate.systemNotifications().authorizationStatus(), SystemNotificationAuthorization::authorized);

    const QUuid record = QUuid::createUuid();
    delegate.systemNotifications().rememberDelivered(
        41, {{QStringLiteral("recordID"), record.toString(QUuid::WithoutBraces)}});
    delegate.systemNotifications().rememberDelivered(42, {{QStringLiteral("recordID"), QStringLiteral("not-a-uuid")}});

    // Sent first on purpose. Signals from one sender arrive in order, so once the click on 41 is
    // published, the one on 42 has already been handled, and a count of 1 shows that it published
    // nothing.
    service.click(42); // unusable record id: nothing published
    service.click(41);
    ASSERT_TRUE(QTest::qWaitFor([&] { return published.count() == 1; }, 10000));
    EXPECT_EQ(delegate.notificationResponses().pending()->recordID, record);
    EXPECT_EQ(delegate.notificationResponses().pending()->action, SystemNotificationResponseAction::open);

    delegate.systemNotifications().rememberDelivered(
        43, {{QStringLiteral("recordID"), record.toString(QUuid::WithoutBraces)}});
    // A dismissal is published too, for the same record, so only the action tells it from the
    // click before.
    service.dismiss(43);
    ASSERT_TRUE(QTest::qWaitFor([&] { return published.count() == 2; }, 10000));
    EXPECT_EQ(delegate.notificationResponses().pending()->action, SystemNotificationResponseAction::dismiss);

    // Frees the name, so a later test that expects no service doesn't find this one.
    bus.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
    bus.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
}

// A click's focus token goes to the activation the click asks for, once, and never into the
// environment every pane started later would inherit.
TEST_F(NotificationService, AClicksFocusTokenGoesToTheWindowAndNotTheEnvironment)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        GTEST_SKIP() << "no session bus; run under dbus-run-session";
    // A token inherited from the shell would make the last check fail for the wrong reason.
    qunsetenv("XDG_ACTIVATION_TOKEN");
    FakeNotificationService service;
    ASSERT_TRUE(bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &service,
                                   QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals));
    ASSERT_TRUE(bus.registerService(QStringLiteral("org.freedesktop.Notifications")));

    QList<std::optional<QString>> activations;
    AppDelegate::Environment env = environment();
    // The callback needs the delegate, which can't exist until the environment is handed to it.
    // The lambda captures this pointer by reference and reads it only when called, so no
    // activation may happen before it is set below.
    AppDelegate* delegatePointer = nullptr;
    env.activateApplication = [&] { activations << delegatePointer->systemNotifications().takeActivationToken(); };
    AppDelegate delegate(std::move(env));
    delegatePointer = &delegate;
    QSignalSpy status(&delegate.systemNotifications(), &SystemNotificationClient::authorizationStatusChanged);
    delegate.applicationDidFinishLaunching();
    ASSERT_TRUE(QTest::qWaitFor([&] { return status.count() == 1; }, 10000));

    const QString record = QUuid::createUuid().toString(QUuid::WithoutBraces);
    delegate.systemNotifications().rememberDelivered(51, {{QStringLiteral("recordID"), record}});
    delegate.systemNotifications().rememberDelivered(52, {{QStringLiteral("recordID"), record}});
    // The token for an unknown id must be ignored. If it were kept or caused an activation, the
    // list compared at the end would differ.
    service.clickWithToken(77, QStringLiteral("another-apps-token")); // not our banner
    service.clickWithToken(51, QStringLiteral("token-51"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return activations.size() == 1; }, 10000));
    // Sent only after the first activation has taken its token. This click has none, so a token
    // that was not used up would show here in place of the empty value.
    service.click(52);
    ASSERT_TRUE(QTest::qWaitFor([&] { return activations.size() == 2; }, 10000));
    EXPECT_EQ(activations, (QList<std::optional<QString>>{QStringLiteral("token-51"), std::nullopt}));
    EXPECT_FALSE(qEnvironmentVariableIsSet("XDG_ACTIVATION_TOKEN"));

    bus.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
    bus.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
}

#include "NotificationServiceTest.moc"
