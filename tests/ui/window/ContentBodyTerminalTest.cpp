/*
 * Drives the window body with real shells behind it, checking that a hidden terminal survives and
 * that a dashboard card can bring its pane forward. The fixture prepares the session store first;
 * a test then calls build to create workspaces and wire state, navigation and body, openShell to
 * start a process and put it in a tab, and load to show the scene. Only after load does hostOf
 * have items to search. The tests compare the item tree, the tab ledger and the terminal's screen,
 * which all refer to the same session objects.
 */
#include "ContentBodyStack.h"

#include "app/HomeOverride.h"
#include "app/workspaces/WorkspaceStore.h"
#include "base/Preferences.h"
#include "panes/store/LiveTerminalSession.h"
#include "panes/store/SessionStore.h"
#include "support/EventLoopWait.h"
#include "support/FileFixtures.h"
#include "support/ViewHarness.h"
#include "terminal/PerformanceTerminalView.h"
#include "terminal/TerminalTestSupport.h"
#include "terminal/agents/AgentLaunchCache.h"
#include "terminal/session/TerminalSession.h"
#include "ui/window/content/SessionStorePanes.h"

#include <QDir>
#include <QFile>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>
#include <gtest/gtest.h>

// The plugins are linked statically, so each QML module the scene reaches needs its import here;
// without one the engine can't resolve that module when the scene loads.
Q_IMPORT_QML_PLUGIN(Qv_WindowPlugin)
Q_IMPORT_QML_PLUGIN(Qv_SkillsPlugin)
Q_IMPORT_QML_PLUGIN(Qv_KitPlugin)
Q_IMPORT_QML_PLUGIN(Qv_PanesPlugin)
Q_IMPORT_QML_PLUGIN(Qv_LaunchPlugin)
Q_IMPORT_QML_PLUGIN(Qv_TerminalHostPlugin)
Q_IMPORT_QML_PLUGIN(Qv_PaneAreaPlugin)
Q_IMPORT_QML_PLUGIN(Qv_PaneCanvasPlugin)
Q_IMPORT_QML_PLUGIN(Qv_ChatPlugin)

using namespace qv;
using qv::test::ViewHarness;

namespace {

// The window's body as the app shows it: the selected workspace's pane area in the code area.
const char* scene = R"(
import QtQuick
import Qv.Kit as Kit
import Qv.Window
ContentView {
    theme: Kit.Theme.dark
}
)";

// The terminal's host view inside the pane canvas.
QQuickItem* hostOf(QQuickItem* root, TerminalSession* pane)
{
    // Walks the item tree breadth first: items are taken from the front and their children queued
    // at the back. The root must not be null, as it is dereferenced at once.
    QList<QQuickItem*> pending{root};
    while (!pending.isEmpty()) {
        QQuickItem* item = pending.takeFirst();
        // Several panes can each have a host with this object name, so the session pointer decides
        // which one is meant.
        if (item->objectName() == QLatin1String("terminalHost") && item->property("session").value<QObject*>() == pane)
            return item;
        pending += item->childItems();
    }
    // Null means no host for this session is in the tree, which callers assert on before using the
    // result.
    return nullptr;
}

bool hasLine(TerminalSession* pane, const char* text)
{
    // INT32_MIN is the result for no match, so any other row counts as found, row 0 and negative
    // rows included.
    return qv::test::findLine(pane->terminalView()->terminal()->screen(), [&](const QString& line) {
               return line.contains(QLatin1String(text));
           }) != INT32_MIN;
}

} // namespace

// The window's state, its body and a store of live panes whose shells are a stand-in login
// shell that prints READY and echoes what it is typed; the stored mode is code.
class ContentBodyTerminal : public ::testing::Test {
protected:
    void SetUp() override
    {
        FolderAccess::release();
        // The mode has to be stored before build runs, because build applies whatever is stored
        // then.
        defaults.setText("qvone.workMode", "code");
        const QString shell = home.root() + "/shell";
        // The final exec replaces the script with cat, which waits for input, so the process stays
        // alive after READY and the tests can check that it is still running.
        qv::test::writeFile(shell, "#!/bin/sh\nprintf 'READY\\n'\nexec cat\n");
        QFile::setPermissions(shell, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        TerminalSessionServices services = TerminalSessionServices::standard();
        // The path is captured by value because the local variable is gone by the time a terminal
        // asks for its shell.
        services.loginShell = [shell] { return shell; };
        services.launchCache = &launchCache;
        services.hooks = nullptr;
        SessionStoreServices storeServices;
        storeServices.terminals = std::make_shared<TerminalSessionFactory>(services);
        store = std::make_unique<SessionStore>(std::nullopt, storeServices);
        panes = std::make_unique<SessionStorePanes>(*store);
    }
    // Closes the sessions while the body, navigation and panes built over the store still exist;
    // those members are destroyed only after TearDown.
    void TearDown() override { store->closeAll(true); }

    // Adds the folders as workspaces, then builds the window's state and body over them.
    void build(const QStringList& folders)
    {
        for (const QString& folder : folders) {
            QDir().mkpath(home.home() + "/" + folder);
            workspaces.add(home.home() + "/" + folder);
        }
        // Moving the unique_ptrs out of the stack leaves the objects at their addresses, so the
        // raw pointers between them and the signal connection stay valid.
        auto stack = test::ContentBodyStack::build({&defaults, &workspaces, store.get(), panes.get()});
        content = std::move(stack.content);
        nav = std::move(stack.nav);
        body = std::move(stack.body);
        nav->applyStoredWorkMode();
        // Brings the body up to date whether or not applying the stored mode emitted a change.
        body->update();
    }

    // A shell in a new tab of the workspace, once it has printed READY.
    TerminalSession* openShell(const Workspace& workspace)
    {
        LiveTerminal* live = store->openTerminal(CodingAgent::shell, workspace, std::nullopt);
        EXPECT_TRUE(live);
        // Opening a terminal and giving it a tab are separate steps here; the tab is what ties the
        // session to the workspace in the ledger.
        store->mutateLedger([&](TabLedger& l) { l.addTab(workspace.id(), live->id()); });
        TerminalSession* pane = &static_cast<LiveTerminalSession*>(live)->session();
        // The shell starts asynchronously, so waiting for its first output makes later checks of
        // the screen independent of its start-up time.
        EXPECT_TRUE(qv::test::waitFor([&] { return hasLine(pane, "READY"); }));
        return pane;
    }

    bool load(ViewHarness& h)
    {
        // The scene's navigation property receives the ContentView state object, not the
        // ContentViewNavigation held in nav.
        const bool loaded = h.load(scene,
                                   {{"body", QVariant::fromValue<QObject*>(body.get())},
                                    {"navigation", QVariant::fromValue<QObject*>(content.get())}},
                                   true);
        h.settle(300);
        return loaded;
    }

    // Members are destroyed in reverse order: the body goes first, then navigation and state, then
    // the stores they point to, and the home override last.
    HomeOverride home;
    Preferences defaults{home.root() + "/defaults.json"};
    WorkspaceStore workspaces{home.root() + "/data"};
    AgentLaunchCache launchCache;
    std::unique_ptr<SessionStore> store;
    std::unique_ptr<SessionStorePanes> panes;
    std::unique_ptr<ContentView> content;
    std::unique_ptr<ContentViewNavigation> nav;
    std::unique_ptr<ContentBody> body;
};

TEST_F(ContentBodyTerminal, AHiddenCodeAreaKeepsItsShellAndScrollbackAndTakesNoClicks)
{
    build({"project"});
    ASSERT_TRUE(body->hasWorkspace());
    TerminalSession& pane = *openShell(body->workspace());
    ContentView& content = *this->content;
    ContentBody& body = *this->body;

    ViewHarness h(QSize(920, 720));
    ASSERT_TRUE(load(h)) << h.errors().toStdString();
    QQuickItem* host = hostOf(h.root(), &pane);
    ASSERT_TRUE(host) << "the code area shows the workspace's pane canvas";
    h.saveShot(QStringLiteral("content-code-area-shell"));
    // The point is taken in scene coordinates while the terminal is shown, and every later click
    // reuses it, so hidden and shown modes are tested at the same spot.
    const QPoint inside = host->mapToScene(QPointF(host->width() / 2, host->height() / 2)).toPoint();

    for (const char* mode : {"agent", "chat"}) {
        content.requestWorkMode(mode);
        h.settle(300);
        EXPECT_FALSE(body.codeShown()) << mode;
        // A click where the terminal lies does not reach it.
        pane.terminalView()->setFocus(false);
        h.click(inside);
        h.settle(50);
        EXPECT_FALSE(pane.terminalView()->hasActiveFocus()) << mode;
        EXPECT_TRUE(pane.status().isRunning()) << mode;
        // Comparing the pointer with the host found at the start proves the item was kept, not
        // replaced by an equal one.
        EXPECT_EQ(hostOf(h.root(), &pane), host) << "the pane is never rebuilt";
    }

    content.requestWorkMode("code");
    h.settle(300);
    EXPECT_TRUE(body.codeShown());
    EXPECT_EQ(hostOf(h.root(), &pane), host);
    EXPECT_TRUE(pane.status().isRunning());
    EXPECT_TRUE(hasLine(&pane, "READY")) << "the scrollback is as it was";
    // This click also backs up the earlier checks: it shows that the point really hits the
    // terminal, so the missing focus in the other modes came from the area being hidden.
    h.click(inside);
    h.settle(50);
    EXPECT_TRUE(pane.terminalView()->hasActiveFocus()) << "shown again, it takes the click";
    // The carriage return stands for the Enter key; seeing the text on screen shows that input and
    // output still work after the mode changes.
    pane.sendText(QStringLiteral("still here\r"));
    EXPECT_TRUE(qv::test::waitFor([&] { return hasLine(&pane, "still here"); }));
}

TEST_F(ContentBodyTerminal, ADashboardCardBringsItsPaneToTheFrontInItsWorkspace)
{
    build({"alpha", "beta"});
    const QList<Workspace> both = workspaces.workspaces();
    ASSERT_EQ(both.size(), 2);
    TerminalSession* first = openShell(both[0]);
    TerminalSession* second = openShell(both[1]);
    // A second tab in beta, active, so the card's pane is behind another one.
    TerminalSession* front = openShell(both[1]);
    // Starting in alpha on the dashboard means the card has to change the route, the workspace and
    // the active tab together.
    content->setSelectedWorkspaceID(both[0].path);
    content->setRoute(AppRoute::to(AppDestination::dashboard));
    ViewHarness h(QSize(920, 720));
    ASSERT_TRUE(load(h)) << h.errors().toStdString();
    EXPECT_FALSE(body->codeShown());
    EXPECT_EQ(body->workspace().id(), both[0].id());
    EXPECT_TRUE(hostOf(h.root(), first));

    body->focusSession(second->id().toString(QUuid::WithoutBraces));
    h.settle(300);
    EXPECT_TRUE(body->codeShown()) << "the card leaves the dashboard for the pane area";
    EXPECT_EQ(body->workspace().id(), both[1].id());
    const auto active = store->ledger().activeTab(both[1].id());
    ASSERT_TRUE(active);
    // Beta's active tab held the front pane until now; the ledger must have switched to the tab
    // with the second one.
    EXPECT_EQ(active->focusedSessionID(), second->id());
    QQuickItem* host = hostOf(h.root(), second);
    ASSERT_TRUE(host);
    EXPECT_TRUE(host->property("isVisible").toBool());
    EXPECT_FALSE(hostOf(h.root(), front)->property("isVisible").toBool()) << "the other tab's pane is hidden";

    // An unknown or malformed id changes nothing.
    body->focusSession(QStringLiteral("not-an-id"));
    // The first id can't be parsed; this one is well formed but belongs to no session, so both
    // ways of failing the lookup are covered.
    body->focusSession(QUuid::createUuid().toString());
    EXPECT_EQ(body->workspace().id(), both[1].id());
    EXPECT_EQ(store->ledger().activeTab(both[1].id())->focusedSessionID(), second->id());
}
