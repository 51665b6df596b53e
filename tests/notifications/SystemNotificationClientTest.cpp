// The desktop notification client against a stand-in server in a process of its own: what
// Notify carries, how permission follows the server, withdrawal of shown and pending
// banners, which signals count as the user's response, and the broker that hands them on.
#include "app/shell/SystemNotificationClient.h"
#include "app/shell/SystemNotificationResponse.h"
#include "support/NotificationServerProcess.h"

#include <QDBusConnection>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace qv {
namespace {

using Auth = SystemNotificationAuthorization;

struct SystemNotifications : ::testing::Test {
    test::NotificationServerProcess server;
    SystemNotificationClient client;
    QSignalSpy responses{&client, &SystemNotificationClient::responseReceived};

    void SetUp() override
    {
        if (!QDBusConnection::sessionBus().isConnected())
            GTEST_SKIP() << "no session bus; run under dbus-run-session";
        client.listenForResponses();
    }

    Auth refreshed()
    {
        QSignalSpy changed(&client, &SystemNotificationClient::authorizationStatusChanged);
        bool done = false;
        client.requestAuthorization([&](bool) { done = true; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, 10000));
        return client.authorizationStatus();
    }

    void startAuthorized()
    {
        ASSERT_TRUE(server.start());
        ASSERT_EQ(refreshed(), Auth::authorized);
    }

    // Delivers and waits for the answer; none when the banner was shown.
    std::optional<QString> deliver(const QUuid& record, int timeoutMs = 10000)
    {
        bool done = false;
        std::optional<QString> error;
        client.deliver({record, QStringLiteral("Agent finished"), QStringLiteral("Fix the build")},
                       [&](std::optional<QString> e) {
                           done = true;
                           error = std::move(e);
                       });
        EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, timeoutMs));
        return error;
    }

    // The banner id the server gave the latest Notify.
    uint lastID() const { return uint(server.calls(QStringLiteral("Notify")).constLast().value("id").toInteger()); }

    // The responses received so far, as (record, action), then forgotten.
    QList<std::pair<QUuid, QString>> takeResponses()
    {
        QList<std::pair<QUuid, QString>> out;
        for (const QList<QVariant>& r : std::as_const(responses))
            out.append({QUuid(r.at(0).toMap().value(QStringLiteral("recordID")).toString()), r.at(1).toString()});
        responses.clear();
        return out;
    }
    // Waits for `count` responses; a little longer when none are expected, so that a wrong one
    // would have had time to come.
    QList<std::pair<QUuid, QString>> awaitResponses(int count)
    {
        if (count == 0)
            QTest::qWait(300);
        else
            EXPECT_TRUE(QTest::qWaitFor([&] { return responses.count() >= count; }, 10000));
        QTest::qWait(50);
        return takeResponses();
    }
};

TEST_F(SystemNotifications, NotifyCarriesTheBannerAndTheAppsOwnHints)
{
    startAuthorized();
    const QUuid record = QUuid::createUuid();
    EXPECT_EQ(deliver(record), std::nullopt);
    const QList<QJsonObject> notifies = server.calls(QStringLiteral("Notify"));
    ASSERT_EQ(notifies.size(), 1);
    const QJsonObject expected{
        {"method", "Notify"},
        {"appName", "Quorvantel One"},
        {"replacesID", 0},
        {"appIcon", "quorvantel-one"},
        {"summary", "Agent finished"},
        {"body", "Fix the build"},
        {"actions", QJsonArray{"default", "Open"}},
        {"hints", QJsonObject{{"desktop-entry", "quorvantel-one"}, {"suppress-sound", true}}},
        {"expireTimeout", -1},
        {"id", 1},
    };
    EXPECT_EQ(notifies.first(), expected);
}

TEST_F(SystemNotifications, PermissionFollowsWhetherTheServiceIsThere)
{
    EXPECT_EQ(client.authorizationStatus(), Auth::notDetermined);
    bool granted = true;
    bool done = false;
    client.requestAuthorization([&](bool g) {
        granted = g;
        done = true;
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 10000));
    EXPECT_FALSE(granted);
    EXPECT_EQ(client.authorizationStatus(), Auth::denied);

    ASSERT_TRUE(server.start());
    EXPECT_TRUE(QTest::qWaitFor([&] { return client.authorizationStatus() == Auth::authorized; }, 10000));
    server.stop();
    EXPECT_TRUE(QTest::qWaitFor([&] { return client.authorizationStatus() == Auth::denied; }, 10000));
    ASSERT_TRUE(server.start());
    EXPECT_EQ(refreshed(), Auth::authorized);
}

TEST_F(SystemNotifications, WithoutPermissionDeliverySendsNothingAndSucceeds)
{
    ASSERT_TRUE(server.start());
    EXPECT_EQ(deliver(QUuid::createUuid()), std::nullopt); // not determined yet
    server.stop();
    EXPECT_EQ(refreshed(), Auth::denied);
    EXPECT_EQ(deliver(QUuid::createUuid()), std::nullopt);
    ASSERT_TRUE(server.start());
    EXPECT_TRUE(server.calls(QStringLiteral("Notify")).isEmpty());
}

TEST_F(SystemNotifications, AServerThatRefusesOrNeverAnswersFailsTheDelivery)
{
    startAuthorized();
    server.setNotifyMode(QStringLiteral("fail"));
    const auto refused = deliver(QUuid::createUuid());
    ASSERT_TRUE(refused.has_value());
    EXPECT_TRUE(refused->contains(QStringLiteral("refused by the test"))) << refused->toStdString();

    server.setNotifyMode(QStringLiteral("silent"));
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(deliver(QUuid::createUuid(), 15000).has_value());
    // The bus times out on a coarse timer, a few per cent early at most.
    EXPECT_GE(clock.elapsed(), SystemNotificationClient::kNotifyTimeoutMs * 9 / 10);
}

TEST_F(SystemNotifications, WithdrawClosesShownAndPendingBannersOnly)
{
    startAuthorized();
    const QUuid shown = QUuid::createUuid();
    ASSERT_EQ(deliver(shown), std::nullopt);
    const uint shownID = lastID();

    client.withdraw({});
    client.withdraw({QUuid::createUuid()});
    client.withdraw({shown});
    client.withdraw({shown}); // already closed: no second call
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.calls(QStringLiteral("CloseNotification")).size() == 1; }, 10000));
    EXPECT_EQ(server.calls(QStringLiteral("CloseNotification")).first().value("id").toInteger(), shownID);

    server.setNotifyMode(QStringLiteral("delay"), 300);
    const QUuid pending = QUuid::createUuid();
    bool done = false;
    client.deliver({pending, QStringLiteral("t"), QStringLiteral("b")}, [&](std::optional<QString>) { done = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.calls(QStringLiteral("Notify")).size() == 2; }, 10000));
    client.withdraw({pending});
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.calls(QStringLiteral("CloseNotification")).size() == 2; }, 10000));
    EXPECT_EQ(server.calls(QStringLiteral("CloseNotification")).last().value("id").toInteger(), lastID());

    // Withdrawn before it showed, its banner is not ours to answer any more.
    server.click(lastID());
    EXPECT_TRUE(awaitResponses(0).isEmpty());
}

TEST_F(SystemNotifications, ClicksOpenAndUserDismissalsDismissTheirRecord)
{
    startAuthorized();
    QList<std::pair<QUuid, uint>> banners;
    for (int i = 0; i < 4; ++i) {
        const QUuid record = QUuid::createUuid();
        ASSERT_EQ(deliver(record), std::nullopt);
        banners.append({record, lastID()});
    }
    const QString open = QString::fromLatin1(SystemNotificationClient::kDefaultActionIdentifier);
    const QString dismiss = QString::fromLatin1(SystemNotificationClient::kDismissActionIdentifier);

    // The server follows a click with its own close of reason 2: no dismissal on top.
    server.click(banners[0].second);
    EXPECT_EQ(awaitResponses(1), (QList<std::pair<QUuid, QString>>{{banners[0].first, open}}));
    server.close(banners[1].second, 2);
    EXPECT_EQ(awaitResponses(1), (QList<std::pair<QUuid, QString>>{{banners[1].first, dismiss}}));
    server.click(banners[1].second); // after its dismissal
    server.close(banners[2].second, 1);
    server.close(banners[3].second, 3);
    server.click(banners[2].second); // expired, then clicked somewhere it still showed
    EXPECT_TRUE(awaitResponses(0).isEmpty());
}

TEST_F(SystemNotifications, OnlyTheCurrentServersSignalsCount)
{
    startAuthorized();
    const QUuid first = QUuid::createUuid();
    ASSERT_EQ(deliver(first), std::nullopt);
    const uint firstID = lastID();

    // Another client on the bus emits the service's signals for our banner.
    QDBusConnection other = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("impostor"));
    for (const auto& [name, arguments] : {std::pair{"ActionInvoked", QVariantList{firstID, QStringLiteral("default")}},
                                          std::pair{"NotificationClosed", QVariantList{firstID, 2u}}}) {
        QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/Notifications"),
                                                         QStringLiteral("org.freedesktop.Notifications"), QString::fromLatin1(name));
        signal.setArguments(arguments);
        ASSERT_TRUE(other.send(signal));
    }
    EXPECT_TRUE(awaitResponses(0).isEmpty());
    QDBusConnection::disconnectFromBus(QStringLiteral("impostor"));

    // A restarted server numbers afresh; its id 1 is not our old banner, but its own
    // banners of ours are.
    server.stop();
    ASSERT_TRUE(server.start());
    EXPECT_TRUE(QTest::qWaitFor([&] { return client.authorizationStatus() == Auth::authorized; }, 10000));
    server.click(firstID);
    EXPECT_TRUE(awaitResponses(0).isEmpty());
    const QUuid second = QUuid::createUuid();
    ASSERT_EQ(deliver(second), std::nullopt);
    ASSERT_EQ(lastID(), firstID);
    server.click(lastID());
    EXPECT_EQ(awaitResponses(1), (QList<std::pair<QUuid, QString>>{{second, QStringLiteral("default")}}));
}

TEST_F(SystemNotifications, AClickHandsItsActivationTokenToTheWindow)
{
    startAuthorized();
    qunsetenv("XDG_ACTIVATION_TOKEN");
    ASSERT_EQ(deliver(QUuid::createUuid()), std::nullopt);
    server.click(lastID(), QStringLiteral("token-92"));
    ASSERT_EQ(awaitResponses(1).size(), 1);
    // The window takes it once; the environment every later pane inherits never holds it.
    EXPECT_EQ(client.takeActivationToken(), std::optional<QString>(QStringLiteral("token-92")));
    EXPECT_EQ(client.takeActivationToken(), std::nullopt);
    EXPECT_FALSE(qEnvironmentVariableIsSet("XDG_ACTIVATION_TOKEN"));
}

TEST(NotificationResponseBrokerTest, KeepsTheNewestResponseUntilItIsAcknowledged)
{
    NotificationResponseBroker broker;
    const SystemNotificationResponse first{QUuid::createUuid(), QUuid::createUuid(), SystemNotificationResponseAction::open};
    const SystemNotificationResponse second{QUuid::createUuid(), first.recordID, SystemNotificationResponseAction::open};
    broker.setPending(first);
    broker.setPending(second);
    EXPECT_EQ(broker.pending()->id, second.id);
    broker.acknowledge(first.id); // handled the older one: the newer stays
    ASSERT_TRUE(broker.pending());
    EXPECT_EQ(broker.pending()->id, second.id);
    QSignalSpy changed(&broker, &NotificationResponseBroker::pendingChanged);
    broker.acknowledge(second.id);
    EXPECT_FALSE(broker.pending());
    EXPECT_EQ(changed.count(), 1);
    broker.acknowledge(second.id);
    EXPECT_EQ(changed.count(), 1);
}

} // namespace
} // namespace qv
