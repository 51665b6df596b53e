// A new chat with an agent whose tool has no chat mode, all the way to a real terminal:
// the content view opens the agent's tool on a pseudo-terminal in the agent's home folder,
// in a tab of its own, and the tool receives the agent's brief as its first prompt. The
// tool is a stand-in script, found on PATH by the launch probe's cache as the real one
// would be. The pane store here only makes real terminal sessions and keeps the tab
// ledger; the app's own store of live panes takes its place once it exists.

#include "ContentRig.h"

#include "app/store/JSONCodec.h"
#include "notifications/AgentRunEventBus.h"
#include "support/EventLoopWait.h"
#include "terminal/agents/AgentLaunchCache.h"
#include "terminal/session/TerminalSession.h"
#include "ui/kit/TerminalChrome.h"
#include "ui/window/content/ContentView.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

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

class TerminalSessionPaneStore final : public PaneStoreInterface {
public:
    explicit TerminalSessionPaneStore(TerminalSessionServices services) : m_services(std::move(services)) {}
    ~TerminalSessionPaneStore() override
    {
        for (auto& session : sessions)
            session->shutdown(true);
    }

    std::optional<TerminalPaneSummary> openTerminal(CodingAgent agent, const Workspace& workspace,
                                                    const std::optional<QString>& prompt) override
    {
        sessions.push_back(std::make_unique<TerminalSession>(agent, workspace, prompt, std::nullopt, 1,
                                                             QUuid::createUuid(), std::nullopt, std::nullopt,
                                                             AgentRunEventBus::shared(), 13, m_services));
        return summary(*sessions.back());
    }
    void openWebSurface(const QUuid&, const Workspace&) override {}
    void setProfileID(const QUuid& id, const QUuid& profile) override { session(id)->setProfileID(profile); }
    void setCustomTitle(const QUuid& id, const QString& title) override { session(id)->setCustomTitle(title); }
    void addTab(const QString& workspacePath, const QUuid& id) override { ledger.addTab(workspacePath, id); }
    void insertSession(const QString& workspacePath, SplitAxis axis, const QUuid& id) override
    {
        ledger.insertSession(workspacePath, axis, id);
    }
    void focus(const QUuid& id) override { ledger.focus(id); }
    void clearHandoffDraft() override {}
    void trackPaneOpened(PaneKind, std::optional<CodingAgent>) override {}

    TerminalSession* session(const QUuid& id)
    {
        for (auto& s : sessions)
            if (s->id() == id)
                return s.get();
        return nullptr;
    }
    static TerminalPaneSummary summary(const TerminalSession& s)
    {
        return TerminalPaneSummary{s.id(), s.agent(), s.workspaceID(), s.profileID()};
    }

    std::vector<std::unique_ptr<TerminalSession>> sessions;
    TabLedger ledger;

private:
    TerminalSessionServices m_services;
};

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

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
    TerminalSessionPaneStore panes(services);

    test::ContentRig rig(dir.path());
    ContentView::Environment env = rig.environment();
    env.panes = &panes;
    ContentView content(std::move(env));

    const AgentProfileSummary agent{QUuid::createUuid(), "Gem", CodingAgent::gemini, "\n  Review the parser.  \n"};
    content.newAgentChat(agent);

    ASSERT_EQ(panes.sessions.size(), 1u);
    EXPECT_TRUE(rig.journal.isEmpty()) << "no chat thread for a terminal-only tool";
    TerminalSession& session = *panes.sessions.front();
    const QString home = dir.filePath("agents/") + uuidText(agent.id);
    EXPECT_EQ(session.workspaceID(), home);
    EXPECT_EQ(session.profileID(), agent.id);
    EXPECT_TRUE(session.title().contains("Gem")) << session.title().toStdString();
    ASSERT_EQ(panes.ledger.tabs(home).size(), 1);
    EXPECT_EQ(panes.ledger.activeTab(home)->focusedSessionID(), session.id());
    EXPECT_EQ(content.route(), AppRoute::make(AppRoute::agent));
    EXPECT_EQ(content.selectedAgentID(), uuidText(agent.id));

    QByteArray input;
    test::waitFor([&] {
        input = readFile(out + "/gemini.input");
        return input.endsWith('\r');
    }, 15000);
    EXPECT_EQ(readFile(out + "/gemini.cwd").trimmed(), QFileInfo(home).canonicalFilePath().toUtf8());
    EXPECT_EQ(input, "\x1b[200~Review the parser.\x1b[201~\r");
}
