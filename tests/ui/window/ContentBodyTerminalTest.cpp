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
#include "ui/window/layout/ContentBody.h"
#include "ui/window/content/ContentView.h"
#include "ui/window/layout/ContentViewNavigation.h"

#include <QDir>
#include <QFile>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>
#include <gtest/gtest.h>

Q_IMPORT_QML_PLUGIN(Qv_WindowPlugin)
Q_IMPORT_QML_PLUGIN(Qv_KitPlugin)
Q_IMPORT_QML_PLUGIN(Qv_PanesPlugin)
Q_IMPORT_QML_PLUGIN(Qv_TerminalHostPlugin)
Q_IMPORT_QML_PLUGIN(Qv_PaneAreaPlugin)
Q_IMPORT_QML_PLUGIN(Qv_PaneCanvasPlugin)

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
    QList<QQuickItem*> pending{root};
    while (!pending.isEmpty()) {
        QQuickItem* item = pending.takeFirst();
        if (item->objectName() == QLatin1String("terminalHost") && item->property("session").value<QObject*>() == pane)
            return item;
        pending += item->childItems();
    }
    return nullptr;
}

bool hasLine(TerminalSession* pane, const char* text)
{
    return qv::test::findLine(pane->terminalView()->terminal()->screen(), [&](const QString& line) {
               return line.contains(QLatin1String(text));
           }) != INT32_MIN;
}

} // namespace

TEST(ContentBodyTerminal, AHiddenCodeAreaKeepsItsShellAndScrollbackAndTakesNoClicks)
{
    HomeOverride home;
    FolderAccess::release();
    const QString project = home.home() + "/project";
    QDir().mkpath(project);
    Preferences defaults(home.root() + "/defaults.json");
    defaults.setText("qvone.workMode", "code");
    WorkspaceStore workspaces(home.root() + "/data");
    workspaces.add(project);
    // A login shell that prints a line, then echoes what it is typed.
    const QString shell = home.root() + "/shell";
    qv::test::writeFile(shell, "#!/bin/sh\nprintf 'READY\\n'\nexec cat\n");
    QFile::setPermissions(shell, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    AgentLaunchCache launchCache;
    TerminalSessionServices services = TerminalSessionServices::standard();
    services.loginShell = [shell] { return shell; };
    services.launchCache = &launchCache;
    services.hooks = nullptr;
    SessionStoreServices storeServices;
    storeServices.terminals = std::make_shared<TerminalSessionFactory>(services);
    SessionStore store(std::nullopt, storeServices);

    ContentView::Environment state;
    state.defaults = &defaults;
    state.workspaces = &workspaces;
    ContentView content(state);
    ContentViewNavigation nav(content, workspaces, &store);
    ContentBody::Environment environment;
    environment.navigation = &nav;
    environment.workspaces = &workspaces;
    environment.panes = &store;
    ContentBody body(environment);
    QObject::connect(&nav, &ContentViewNavigation::changed, &body, &ContentBody::update);
    nav.applyStoredWorkMode();
    body.update();
    ASSERT_TRUE(body.hasWorkspace());
    const Workspace workspace = body.workspace();

    LiveTerminal* live = store.openTerminal(CodingAgent::shell, workspace, std::nullopt);
    ASSERT_TRUE(live);
    store.mutateLedger([&](TabLedger& l) { l.addTab(workspace.id(), live->id()); });
    TerminalSession* paneSession = &static_cast<LiveTerminalSession*>(live)->session();
    TerminalSession& pane = *paneSession;
    ASSERT_TRUE(qv::test::waitFor([&] { return hasLine(&pane, "READY"); }));

    ViewHarness h(QSize(920, 720));
    ASSERT_TRUE(h.load(scene,
                       {{"body", QVariant::fromValue<QObject*>(&body)},
                        {"navigation", QVariant::fromValue<QObject*>(&content)}},
                       true))
        << h.errors().toStdString();
    h.settle(300);
    QQuickItem* host = hostOf(h.root(), &pane);
    ASSERT_TRUE(host) << "the code area shows the workspace's pane canvas";
    h.saveShot(QStringLiteral("content-code-area-shell"));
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
        EXPECT_EQ(hostOf(h.root(), &pane), host) << "the pane is never rebuilt";
    }

    content.requestWorkMode("code");
    h.settle(300);
    EXPECT_TRUE(body.codeShown());
    EXPECT_EQ(hostOf(h.root(), &pane), host);
    EXPECT_TRUE(pane.status().isRunning());
    EXPECT_TRUE(hasLine(&pane, "READY")) << "the scrollback is as it was";
    h.click(inside);
    h.settle(50);
    EXPECT_TRUE(pane.terminalView()->hasActiveFocus()) << "shown again, it takes the click";
    pane.sendText(QStringLiteral("still here\r"));
    EXPECT_TRUE(qv::test::waitFor([&] { return hasLine(&pane, "still here"); }));
    store.closeAll(true);
}
