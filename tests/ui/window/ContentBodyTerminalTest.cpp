#include "app/HomeOverride.h"
#include "app/workspaces/WorkspaceStore.h"
#include "base/Preferences.h"
#include "notifications/AgentRunEventBus.h"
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

using namespace qv;
using qv::test::ViewHarness;

namespace {

// The window's body with a real shell pane standing in the code area.
const char* scene = R"(
import QtQuick
import Qv.Kit as Kit
import Qv.TerminalHost
import Qv.Window
ContentView {
    id: content
    property TerminalSession session: null
    theme: Kit.Theme.dark
    codeAreaComponent: TerminalHost {
        objectName: "codeTerminal"
        session: content.session
        isVisible: content.body.codeShown
        fontSize: 13
    }
}
)";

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
    ContentView::Environment state;
    state.defaults = &defaults;
    state.workspaces = &workspaces;
    ContentView content(state);
    ContentViewNavigation nav(content, workspaces, nullptr);
    ContentBody::Environment environment;
    environment.navigation = &nav;
    environment.workspaces = &workspaces;
    ContentBody body(environment);
    QObject::connect(&nav, &ContentViewNavigation::changed, &body, &ContentBody::update);
    nav.applyStoredWorkMode();
    body.update();

    // A login shell that prints a line, then echoes what it is typed.
    const QString shell = home.root() + "/shell";
    qv::test::writeFile(shell, "#!/bin/sh\nprintf 'READY\\n'\nexec cat\n");
    QFile::setPermissions(shell, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    AgentLaunchCache launchCache;
    TerminalSessionServices services = TerminalSessionServices::standard();
    services.loginShell = [shell] { return shell; };
    services.launchCache = &launchCache;
    services.hooks = nullptr;
    Workspace workspace;
    workspace.path = project;
    TerminalSession pane(CodingAgent::shell, workspace, std::nullopt, std::nullopt, 1, QUuid::createUuid(),
                         std::nullopt, std::nullopt, AgentRunEventBus::shared(), 13.0, services);
    ASSERT_TRUE(qv::test::waitFor([&] { return hasLine(&pane, "READY"); }));

    ViewHarness h(QSize(920, 720));
    ASSERT_TRUE(h.load(scene,
                       {{"body", QVariant::fromValue<QObject*>(&body)},
                        {"navigation", QVariant::fromValue<QObject*>(&content)},
                        {"session", QVariant::fromValue<QObject*>(&pane)}},
                       true))
        << h.errors().toStdString();
    h.settle(300);
    auto* host = qobject_cast<QQuickItem*>(h.find("codeTerminal"));
    ASSERT_TRUE(host);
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
        EXPECT_EQ(qobject_cast<QQuickItem*>(h.find("codeTerminal")), host) << "the pane is never rebuilt";
    }

    content.requestWorkMode("code");
    h.settle(300);
    EXPECT_TRUE(body.codeShown());
    EXPECT_EQ(qobject_cast<QQuickItem*>(h.find("codeTerminal")), host);
    EXPECT_TRUE(pane.status().isRunning());
    EXPECT_TRUE(hasLine(&pane, "READY")) << "the scrollback is as it was";
    h.click(inside);
    h.settle(50);
    EXPECT_TRUE(pane.terminalView()->hasActiveFocus()) << "shown again, it takes the click";
    pane.sendText(QStringLiteral("still here\r"));
    EXPECT_TRUE(qv::test::waitFor([&] { return hasLine(&pane, "still here"); }));
    pane.shutdown(true);
}
