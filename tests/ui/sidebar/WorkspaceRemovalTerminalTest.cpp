// Removing a workspace whose panes run real processes on pseudo-terminals: a stand-in agent
// tool that is still running makes the sidebar ask first, and Cancel leaves it running; a
// plain shell alone is no reason to ask.
#include "ui/sidebar/SidebarView.h"

#include "app/HomeOverride.h"
#include "app/workspaces/WorkspaceStore.h"
#include "base/Preferences.h"
#include "panes/store/LiveTerminalSession.h"
#include "panes/store/SessionStore.h"
#include "support/EventLoopWait.h"
#include "terminal/agents/AgentLaunchCache.h"
#include "ui/kit/TerminalChrome.h"
#include "ui/sidebar/SidebarBindings.h"
#include "ui/window/content/ContentView.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <signal.h>

using namespace qv;

namespace {

// Records its process id, then waits to be ended.
constexpr const char* kStandIn = R"(#!/bin/sh
echo $$ > "$QV_TEST_OUT/claude.pid"
exec sleep 300
)";

bool alive(pid_t pid)
{
    return pid > 0 && ::kill(pid, 0) == 0;
}

} // namespace

TEST(WorkspaceRemovalTerminal, ARunningAgentAsksFirstAndCancelLeavesItRunning)
{
    HomeOverride home;
    const QString bin = home.root() + "/bin", out = home.root() + "/out";
    QDir().mkpath(bin);
    QDir().mkpath(out);
    QFile tool(bin + "/claude");
    ASSERT_TRUE(tool.open(QIODevice::WriteOnly));
    tool.write(kStandIn);
    tool.close();
    tool.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    AgentLaunchCache cache;
    cache.store({{CodingAgent::claude, bin + "/claude"}},
                {"PATH=" + bin + ":/usr/bin:/bin", "HOME=" + home.home(), "QV_TEST_OUT=" + out});
    TerminalSessionServices terminalServices = TerminalSessionServices::standard();
    terminalServices.loginShell = [] { return QStringLiteral("/bin/sh"); };
    terminalServices.launchCache = &cache;
    terminalServices.hooks = nullptr;
    terminalServices.chrome = []() -> const TerminalChrome& { return TerminalChrome::dark(); };
    SessionStoreServices services;
    services.terminals = std::make_shared<TerminalSessionFactory>(terminalServices);
    SessionStore panes(std::nullopt, services);

    FolderAccess::release();
    WorkspaceStore workspaces(home.root() + "/data");
    for (const char* name : {"api", "web"})
        QDir().mkpath(home.home() + "/" + QLatin1String(name));
    workspaces.addFolders({home.home() + "/api", home.home() + "/web"});
    const Workspace api = workspaces.workspaces().at(0), web = workspaces.workspaces().at(1);
    Preferences defaults(home.root() + "/preferences.json");
    ContentView::Environment environment;
    environment.defaults = &defaults;
    environment.workspaces = &workspaces;
    ContentView content(environment);
    SidebarBindings bindings;
    bindings.setContent(&content);
    SidebarView view;
    view.setWorkspaceStore(&workspaces);
    view.setBindings(&bindings);
    view.setSessionStore(&panes);

    panes.openTerminalsInNewTab({LaunchEntry{CodingAgent::claude, {}, {}}, LaunchEntry{CodingAgent::shell, {}, {}}}, api);
    panes.openTerminalsInNewTab({LaunchEntry{CodingAgent::shell, {}, {}}}, web);
    pid_t pid = 0;
    ASSERT_TRUE(test::waitFor([&] {
        QFile file(out + "/claude.pid");
        pid = file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toInt() : 0;
        return pid > 0;
    }, 15000));
    EXPECT_EQ(view.list()->rows().at(0).sessionCount, 2);

    view.removeWorkspace(api.id());
    ASSERT_TRUE(view.removal()->isPresented());
    EXPECT_EQ(view.removal()->message(), QStringLiteral("Removing \u201capi\u201d ends Claude Code, still running in its panes."));
    view.removal()->dismiss();
    test::waitFor([] { return false; }, 300);
    EXPECT_TRUE(alive(pid)) << "Cancel leaves the tool running";
    EXPECT_TRUE(workspaces.workspaceAtPath(api.id()));
    EXPECT_EQ(panes.sessions().size(), 3);

    // A plain shell is no live work: the other workspace goes at once.
    view.removeWorkspace(web.id());
    EXPECT_FALSE(view.removal()->isPresented());
    EXPECT_FALSE(workspaces.workspaceAtPath(web.id()));
    EXPECT_EQ(panes.sessions().size(), 2);

    view.removeWorkspace(api.id());
    view.removal()->confirm();
    EXPECT_FALSE(workspaces.workspaceAtPath(api.id()));
    EXPECT_TRUE(panes.sessions().isEmpty());
    EXPECT_TRUE(test::waitFor([&] { return !alive(pid); }, 15000)) << "confirming ends the tool";
    panes.closeAll(true);
}
