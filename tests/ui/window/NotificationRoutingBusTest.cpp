// The whole road of a notification in the signed-in window, over the session bus: a run
// settles in a tab the user does not see, the stand-in notification server gets one banner,
// its click brings that tab and pane forward and marks the record read.
#include "../../panes/store/StoreTestSupport.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/SystemNotificationClient.h"
#include "app/workspaces/WorkspaceStore.h"
#include "base/Preferences.h"
#include "notifications/AgentRunEventBus.h"
#include "notifications/AppNotificationStore.h"
#include "notifications/lifecycle/ApplicationActivity.h"
#include "panes/store/SessionStore.h"
#include "support/NotificationServerProcess.h"
#include "ui/window/AppSession.h"
#include "ui/window/content/ContentView.h"
#include "ui/window/layout/SignedInContent.h"

#include <QDBusConnection>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace qv {
namespace {

using namespace qv::test;

// Everything here is joined through real paths: a run event on the shared bus, the store, the
// D-Bus call to the server process and the click signal back. Each hop needs the event loop, hence
// the bounded waits between the steps.
TEST(NotificationRouting, ARunSettlingInAHiddenTabIsAnnouncedOnceAndItsClickBringsThePaneForward)
{
    // The server and the client meet on the session bus, so without a connection the case is
    // skipped instead of failing.
    if (!QDBusConnection::sessionBus().isConnected())
        GTEST_SKIP() << "no session bus; run under dbus-run-session";
    NotificationServerProcess server;
    ASSERT_TRUE(server.start());

    // The folder, preferences, delegate and stores are declared before the session that points to
    // them, so they are destroyed after it.
    QTemporaryDir dir;
    Preferences defaults(dir.path() + QStringLiteral("/preferences.json"));
    // Set before the store is built over the same preferences.
    defaults.setBool(QString::fromLatin1(AppNotificationStore::bannersKey), true);
    int activations = 0;
    AppDelegate delegate(AppDelegate::Environment{&defaults, false, {}, [&] { ++activations; }, [] {}, [] {}});
    delegate.applicationDidFinishLaunching();
    SystemNotificationClient& client = delegate.systemNotifications();
    bool authorized = false;
    // The answer comes through the callback in a later turn. Only its arrival is awaited; the
    // granted flag itself is ignored.
    client.requestAuthorization([&](bool) { authorized = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return authorized; }, 10000));

    const QString folder = dir.path() + QStringLiteral("/project");
    QDir().mkpath(folder);
    WorkspaceStore workspaces(dir.path() + QStringLiteral("/data"));
    const Workspace workspace = workspaces.add(folder);
    AppNotificationStore store(dir.path() + QStringLiteral("/data"), {&client, nullptr, &defaults, {}, {}});
    ApplicationActivity activity(true);

    AppSession::Stores stores;
    stores.workspaceStore = &workspaces;
    stores.terminals = std::make_shared<FakeTerminalFactory>();
    stores.sessionSnapshotPath = dir.path() + QStringLiteral("/data/session.json");
    stores.notificationStore = &store;
    stores.systemNotifications = &client;
    stores.notificationResponses = &delegate.notificationResponses();
    // The delegate's own callback raises the same counter, so the check at the end asks for at
    // least one activation and not for an exact number.
    stores.activateApplication = [&] { ++activations; };
    stores.activity = &activity;
    stores.defaults = &defaults;
    AppSession session(stores);
    ContentView::Environment environment = ContentView::environmentOf(session);
    environment.defaults = &defaults;
    ContentView content(environment);
    content.setSelectedWorkspaceID(workspace.id());
    content.applyWorkMode(WorkMode::code);

    SessionStore& panes = session.sessionStore();
    // Two tabs are opened one after the other in the same workspace. The second becomes the active
    // one, which leaves the first pane out of sight.
    LiveTerminal* hidden = panes.openTerminalsInNewTab({LaunchEntry{CodingAgent::claude, {}, {}}}, workspace).first();
    LiveTerminal* shown = panes.openTerminalsInNewTab({LaunchEntry{CodingAgent::claude, {}, {}}}, workspace).first();
    const auto window = std::make_unique<SignedInContent>(session, content);
    ASSERT_TRUE(store.isBound());
    // If the attended pane were not the second one, the settle below would not be testing a hidden
    // tab.
    ASSERT_EQ(store.attentionContext().attendedTarget, (NotificationTarget{AgentRunSource::codeTerminal, shown->id()}));

    const auto settle = [&](const NotificationTarget& target) {
        AgentRunEvent event;
        // A fresh run ID for each call, so settling the same pane a second time counts as a new
        // run and not as a repeat of the first.
        event.runID = QUuid::createUuid();
        event.target = target;
        event.agentName = CodingAgent(CodingAgent::claude).displayName();
        event.occurredAt = QDateTime::currentDateTimeUtc();
        event.kind = AgentRunEventKind::settled(AgentRunOutcome::completed);
        AgentRunEventBus::shared().events().send(event);
    };
    settle({AgentRunSource::codeTerminal, hidden->id()});
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.calls(QStringLiteral("Notify")).size() == 1; }, 10000));
    // The server has the banner before the app has its answer naming it; a click only comes
    // once the banner shows, and the app ignores clicks on banners it does not know.
    ASSERT_TRUE(QTest::qWaitFor([&] { return store.scheduledBanners().isEmpty(); }, 10000));
    const QJsonObject notify = server.calls(QStringLiteral("Notify")).first();
    EXPECT_EQ(notify.value("summary").toString(), QStringLiteral("Claude Code finished"));
    EXPECT_EQ(notify.value("body").toString(), QStringLiteral("Open the Code workspace to view the result."));
    // The record is remembered by ID, so the wait after the click watches this one and not
    // whatever stands first in the list.
    const QUuid recordID = store.records().first().id;
    EXPECT_FALSE(store.records().first().isRead);

    // The click uses the ID recorded with the Notify call. The read mark is what the test waits
    // for; the active tab and the activation must be in place by then.
    server.click(uint(notify.value("id").toInteger()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return store.recordWithID(recordID)->isRead; }, 10000));
    const auto active = panes.ledger().activeTab(workspace.id());
    ASSERT_TRUE(active);
    EXPECT_EQ(active->focusedSessionID(), hidden->id());
    EXPECT_GE(activations, 1);
    // The click's response must have been taken up and not left waiting for a later window.
    EXPECT_FALSE(delegate.notificationResponses().pending());

    // Finishing where the user already works: born read, no banner.
    settle({AgentRunSource::codeTerminal, hidden->id()});
    // The click has made this pane the focused one, so the second run settles in front of the
    // user. A record is still kept for it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return store.records().size() == 2; }, 5000));
    EXPECT_TRUE(store.records().first().isRead);
    // A banner that must not come can only be checked after giving it time to arrive: the count
    // still stands at 1 after 400 ms.
    QTest::qWait(400);
    EXPECT_EQ(server.calls(QStringLiteral("Notify")).size(), 1);
}

} // namespace
} // namespace qv
