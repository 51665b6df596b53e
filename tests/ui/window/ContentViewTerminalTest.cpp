// A new chat with an agent whose tool has no chat mode, all the way to a real terminal:
// the content view opens the agent's tool on a pseudo-terminal in the agent's home folder,
// in a tab of its own, and the tool receives the agent's brief as its first prompt. The
// tool is a stand-in script, found on PATH by the launch probe's cache as the real one
// would be. The panes go through the app's own store of live panes.

#include "ContentRig.h"

#include "agents/pane/AgentPaneModel.h"
#include "app/store/JSONCodec.h"
#include "panes/store/LiveTerminalSession.h"
#include "panes/store/SessionStore.h"
#include "support/EventLoopWait.h"
#include "terminal/agents/AgentAvailability.h"
#include "terminal/agents/AgentLaunchCache.h"
#include "terminal/session/TerminalSession.h"
#include "ui/kit/TerminalChrome.h"
#include "ui/window/content/AgentPaneWiring.h"
#include "ui/window/content/ContentView.h"
#include "ui/window/content/SessionStorePanes.h"
#include "panes/store/LiveTerminal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using namespace qv;

namespace {

// Records where it was started, then reads what is typed into it.
constexpr const char* kStandIn = R"(#!/bin/sh
pwd -P > "$QV_TEST_OUT/gemini.cwd"
stty raw -echo
printf '\033[?2004h'
sleep 0.4
printf 'ready> '
exec cat > "$QV_TEST_OUT/gemini.input"
)";

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A pseudo-terminal store whose gemini is the stand-in above, in a temp folder.
class GeminiPanes : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        QDir().mkpath(bin);
        QDir().mkpath(out);
        QFile tool(bin + "/gemini");
        ASSERT_TRUE(tool.open(QIODevice::WriteOnly));
        tool.write(kStandIn);
        tool.close();
        tool.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        cache.store({{CodingAgent::gemini, bin + "/gemini"}},
                    {"PATH=" + bin + ":/usr/bin:/bin", "HOME=" + QDir::homePath(), "QV_TEST_OUT=" + out});
    }
    SessionStoreServices storeServices()
    {
        TerminalSessionServices services = TerminalSessionServices::standard();
        services.loginShell = [] { return QStringLiteral("/bin/sh"); };
        services.launchCache = &cache;
        services.hooks = nullptr;
        services.chrome = []() -> const TerminalChrome& { return TerminalChrome::dark(); };
        SessionStoreServices made;
        made.terminals = std::make_shared<TerminalSessionFactory>(services);
        return made;
    }

    QTemporaryDir dir;
    const QString bin = dir.filePath("bin");
    const QString out = dir.filePath("out");
    AgentLaunchCache cache;
    SessionStore store{std::nullopt, storeServices()};
    SessionStorePanes panes{store};
};

} // namespace

TEST(ContentViewTerminalTest, NewChatForATerminalOnlyAgentStartsItsToolInItsHomeWithTheBrief)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString bin = dir.filePath("bin");
    const QString out = dir.filePath("out");
    QDir().mkpath(bin);
    QDir().mkpath(out);
    QFile tool(bin + "/gemini");
    ASSERT_TRUE(tool.open(QIODevice::WriteOnly));
    tool.write(kStandIn);
    tool.close();
    tool.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    AgentLaunchCache cache;
    cache.store({{CodingAgent::gemini, bin + "/gemini"}},
                {"PATH=" + bin + ":/usr/bin:/bin", "HOME=" + QDir::homePath(), "QV_TEST_OUT=" + out});
    TerminalSessionServices services = TerminalSessionServices::standard();
    services.loginShell = [] { return QStringLiteral("/bin/sh"); };
    services.launchCache = &cache;
    services.hooks = nullptr;
    services.chrome = []() -> const TerminalChrome& { return TerminalChrome::dark(); };
    SessionStore store(std::nullopt, SessionStoreServices{std::make_shared<TerminalSessionFactory>(services), {}, {}});
    SessionStorePanes panes(store);

    test::ContentRig rig(dir.path());
    ContentView::Environment env = rig.environment();
    env.panes = &panes;
    ContentView content(std::move(env));

    const AgentProfileSummary agent{QUuid::createUuid(), "Gem", CodingAgent::gemini, "\n  Review the parser.  \n"};
    content.newAgentChat(agent);

    ASSERT_EQ(store.sessions().size(), 1);
    EXPECT_TRUE(rig.journal.isEmpty()) << "no chat thread for a terminal-only tool";
    TerminalSession& session = static_cast<LiveTerminalSession*>(store.sessions().front())->session();
    const QString home = dir.filePath("agents/") + uuidText(agent.id);
    EXPECT_EQ(session.workspaceID(), home);
    EXPECT_EQ(session.profileID(), agent.id);
    EXPECT_TRUE(session.title().contains("Gem")) << session.title().toStdString();
    ASSERT_EQ(store.ledger().tabs(home).size(), 1);
    EXPECT_EQ(store.ledger().activeTab(home)->focusedSessionID(), session.id());
    EXPECT_EQ(content.route(), AppRoute::make(AppRoute::agent));
    EXPECT_EQ(content.selectedAgentID(), uuidText(agent.id));

    QByteArray input;
    test::waitFor([&] {
        input = readFile(out + "/gemini.input");
        return input.endsWith('\r');
    }, 15000);
    EXPECT_EQ(readFile(out + "/gemini.cwd").trimmed(), QFileInfo(home).canonicalFilePath().toUtf8());
    EXPECT_EQ(input, "\x1b[200~Review the parser.\x1b[201~\r");
    store.closeAll(true);
}

// The agent screen over the same real path: a terminal-only agent's screen stays idle until
// its Launch opens the tool at home with the brief as typed input, follows the running
// session in its working count, and turns idle again when the home's last tab closes.
TEST_F(GeminiPanes, AgentScreenLaunchesATerminalOnlyAgentAtHomeAndTurnsIdleWhenItsTabCloses)
{
    test::ContentRig rig(dir.path());
    const QString brief = QString::fromUtf8("Triage the \xe2\x80\x9c" "flaky\xe2\x80\x9d" " tests; then report.");
    const AgentProfileSummary agent{QUuid::createUuid(), "Gem", CodingAgent::gemini, "\n\t" + brief + "  \n"};
    rig.profiles.add(agent);
    ContentView::Environment env = rig.environment();
    env.panes = &panes;
    ContentView content(std::move(env));
    content.setSelectedAgentID(uuidText(agent.id));

    AgentAvailability unprobed;
    AgentPaneModel::Environment paneEnv;
    paneEnv.homesBase = rig.minds.base();
    paneEnv.sessions = &store;
    paneEnv.availability = &unprobed;
    AgentPaneModel pane(paneEnv);
    wireAgentPane(pane, content, &rig.profiles);

    ASSERT_EQ(pane.agentName(), "Gem");
    EXPECT_EQ(pane.chatsContent(), "terminal");
    EXPECT_FALSE(pane.hasHomeTabs()) << "idle";
    EXPECT_TRUE(pane.showsLaunchButton());

    pane.launch();
    ASSERT_EQ(store.sessions().size(), 1);
    const QString home = dir.filePath("agents/") + uuidText(agent.id);
    EXPECT_EQ(pane.homeWorkspace().id(), home);
    EXPECT_TRUE(pane.hasHomeTabs()) << "the home's pane area";
    EXPECT_EQ(pane.workingCount(), 1);

    QByteArray input;
    test::waitFor([&] {
        input = readFile(out + "/gemini.input");
        return input.endsWith('\r');
    }, 15000);
    EXPECT_EQ(readFile(out + "/gemini.cwd").trimmed(), QFileInfo(home).canonicalFilePath().toUtf8());
    EXPECT_EQ(input, "\x1b[200~" + brief.toUtf8() + "\x1b[201~\r") << "the trimmed brief, byte for byte";

    // The switch is the window's section.
    pane.segments().click(int(AgentSection::memory));
    EXPECT_EQ(content.agentSection(), AgentSection::memory);
    EXPECT_FALSE(pane.showsLaunchButton());
    content.setAgentSection(AgentSection::chats);
    EXPECT_EQ(pane.section(), AgentSection::chats);

    store.closePane(store.sessions().front()->id());
    EXPECT_FALSE(pane.hasHomeTabs()) << "idle again";
    store.closeAll(true);
}

// The agent screen's delete only asks; once confirmed the agent goes and the terminal it
// launched keeps running, still bound to it.
TEST_F(GeminiPanes, DeletingAnAgentLeavesItsTerminalRunning)
{
    test::ContentRig rig(dir.path());
    const AgentProfileSummary agent{QUuid::createUuid(), "Gem", CodingAgent::gemini, "Watch the logs."};
    rig.profiles.add(agent);
    ContentView::Environment env = rig.environment();
    env.panes = &panes;
    ContentView content(std::move(env));
    content.setSelectedAgentID(uuidText(agent.id));
    AgentAvailability unprobed;
    AgentPaneModel::Environment paneEnv;
    paneEnv.homesBase = rig.minds.base();
    paneEnv.sessions = &store;
    paneEnv.availability = &unprobed;
    AgentPaneModel pane(paneEnv);
    wireAgentPane(pane, content, &rig.profiles);

    pane.launch();
    ASSERT_EQ(store.sessions().size(), 1);
    LiveTerminal* terminal = store.sessions().front();
    ASSERT_TRUE(test::waitFor([&] { return QFileInfo::exists(out + "/gemini.cwd"); }, 15000));

    pane.requestDelete();
    ASSERT_TRUE(content.deletionPending());
    EXPECT_EQ(content.deletionTitle(), QStringLiteral("Delete \"Gem\"?"));
    EXPECT_TRUE(rig.profiles.list.size() == 1) << "asking deletes nothing";
    content.confirmAgentDeletion();
    EXPECT_TRUE(rig.profiles.list.isEmpty());
    EXPECT_EQ(rig.minds.trashed, QList<QUuid>({agent.id}));
    EXPECT_EQ(content.selectedAgentID(), QString());

    ASSERT_EQ(store.sessions().size(), 1);
    EXPECT_EQ(store.sessions().front(), terminal);
    EXPECT_EQ(runningAgentName(*terminal), std::optional<QString>(QStringLiteral("Gemini CLI")));
    store.closeAll(true);
}
