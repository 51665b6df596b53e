// Whole chat turns of the real Claude Code and Codex, offline against the loopback model
// stand-in: the engine's command lines are ones the tools accept, and what they print
// becomes the transcript. Skipped where the pinned tools or the stand-in are not at hand
// (scripts/setup.sh installs the tools into third_party/agent-tools).
#include "chat/ChatEngine.h"
#include "chat/ChatTurnRequest.h"
#include "chat/ClaudeStreamParser.h"

#include "ChatEventPrinters.h"
#include "RealAgentTools.h"
#include "support/EventLoopWait.h"
#include "support/FileFixtures.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace qv;
using namespace qv::ChatEngineEvents;

namespace {

const QString kReply = QString::fromUtf8("Hello from the mock — ünïcødé ✓");

class ChatEngineRealTools : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!test::realAgentToolsAvailable())
            GTEST_SKIP() << "the pinned agent tools or the model stand-in are not installed";
        ASSERT_TRUE(m_model.start(kReply));
        QDir().mkpath(work());
    }
    void TearDown() override { AgentLaunchCache::shared().store({}, {}); }

    QString work() const { return m_home.path() + QStringLiteral("/work"); }

    ChatEngineEventBatch runTurn(CodingAgent agent, const QStringList& environment, const QString& prompt)
    {
        test::launchRealAgentTool(agent, m_home.path(), environment);
        ChatTurnRequest request;
        request.prompt = prompt;
        request.currentDirectory = work();
        ChatEngine engine(agent);
        ChatEngineEventBatch events;
        bool done = false;
        const auto started = engine.start(request, [&](const ChatEngineEvent& event) {
            events.append(event);
            done |= std::holds_alternative<Finished>(event);
        });
        EXPECT_TRUE(started.has_value()) << (started ? "" : qPrintable(started.error().localizedDescription()));
        EXPECT_TRUE(test::waitFor([&] { return done; }, 90000));
        return events;
    }

    QTemporaryDir m_home;
    test::ModelStandIn m_model;
};

// The reply's item, after however many in-progress versions of it.
std::optional<ChatItem> lastAssistantItem(const ChatEngineEventBatch& events)
{
    std::optional<ChatItem> out;
    for (const ChatEngineEvent& event : events)
        if (const auto* upsert = std::get_if<Upsert>(&event); upsert && upsert->item.kind == ChatItem::Kind::assistant)
            out = upsert->item;
    return out;
}

bool hasCursor(const ChatEngineEventBatch& events)
{
    return std::any_of(events.begin(), events.end(), [](const ChatEngineEvent& e) { return std::holds_alternative<Cursor>(e); });
}

} // namespace

TEST_F(ChatEngineRealTools, ClaudeCodeAnswersATurn)
{
    const ChatEngineEventBatch events = runTurn(CodingAgent::claude, m_model.claudeEnvironment(), QStringLiteral("-say \"hi\"\nplease"));
    EXPECT_TRUE(hasCursor(events));
    const std::optional<ChatItem> reply = lastAssistantItem(events);
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->text.trimmed(), kReply);
    EXPECT_EQ(events.last(), ChatEngineEvent(Finished{true}));
}

TEST_F(ChatEngineRealTools, CodexAnswersATurn)
{
    // Codex wants its home outside the system's temporary folder.
    QTemporaryDir codexHome(test::binDir() + QStringLiteral("/codex-home-XXXXXX"));
    ASSERT_TRUE(codexHome.isValid());
    QByteArray config = test::readAll(QFileInfo(test::modelStandInScript()).absolutePath() + QStringLiteral("/codex-config.toml"));
    config.replace("PORT", QByteArray::number(m_model.port()));
    test::writeFile(codexHome.path() + QStringLiteral("/config.toml"), config);
    const ChatEngineEventBatch events =
        runTurn(CodingAgent::codex, {QStringLiteral("CODEX_HOME=") + codexHome.path(), QStringLiteral("MOCK_API_KEY=any")},
                QStringLiteral("--version \"hi\"\nplease"));
    EXPECT_TRUE(hasCursor(events));
    const std::optional<ChatItem> reply = lastAssistantItem(events);
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->text, kReply);
    EXPECT_EQ(events.last(), ChatEngineEvent(Finished{true}));
}

// The access mode a chat shows is the one Claude Code runs in. As a user other than root
// (the case CI cannot be), each mode's command line starts the real tool in that mode, with
// no note that it was refused; as root the tool itself refuses to skip permissions.
TEST_F(ChatEngineRealTools, ClaudeCodeRunsInTheModeTheChatShows)
{
    if (::geteuid() != 0 || !QFileInfo::exists(QStringLiteral("/usr/bin/setpriv")))
        GTEST_SKIP() << "needs root to run the tool as nobody";
    QTemporaryDir nobodysHome(QStringLiteral("/tmp/qv-nobody-XXXXXX"));
    ASSERT_TRUE(nobodysHome.isValid());
    QFile::setPermissions(nobodysHome.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther
                                                  | QFile::WriteOther | QFile::ExeOther);
    const struct {
        ChatRunMode mode;
        bool plan;
    } cases[] = {{ChatRunMode::acceptEdits, false}, {ChatRunMode::fullAccess, false}, {ChatRunMode::readOnly, false},
                 {ChatRunMode::acceptEdits, true}};
    for (const auto& c : cases) {
        ChatTurnRequest request;
        request.prompt = QStringLiteral("hi");
        request.currentDirectory = nobodysHome.path();
        request.mode = c.mode;
        request.plan = c.plan;
        const QString mode = ChatEngine::claudePermissionMode(request);
        QProcess tool;
        QProcessEnvironment env;
        env.insert(QStringLiteral("HOME"), nobodysHome.path());
        env.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
        for (const QString& entry : m_model.claudeEnvironment())
            env.insert(entry.section(QLatin1Char('='), 0, 0), entry.section(QLatin1Char('='), 1));
        tool.setProcessEnvironment(env);
        tool.setWorkingDirectory(nobodysHome.path());
        tool.start(QStringLiteral("/usr/bin/setpriv"),
                   QStringList{QStringLiteral("--reuid=nobody"), QStringLiteral("--regid=nogroup"), QStringLiteral("--clear-groups"),
                               test::agentToolsBin() + QStringLiteral("/claude")}
                       + ChatEngine::claudeArguments(request, mode, ClaudeDenyPlaces{}));
        ASSERT_TRUE(tool.waitForStarted());
        tool.write("hi\n");
        tool.closeWriteChannel();
        ASSERT_TRUE(tool.waitForFinished(90000)) << mode.toStdString();
        ClaudeStreamParser parser;
        parser.expect(mode, {});
        ChatEngineEventBatch events;
        for (const QByteArray& line : tool.readAllStandardOutput().split('\n'))
            events += parser.parseLine(line);
        const std::optional<ChatItem> reply = lastAssistantItem(events);
        ASSERT_TRUE(reply.has_value()) << mode.toStdString() << ": " << tool.readAllStandardError().toStdString();
        const bool refused = std::any_of(events.begin(), events.end(), [](const ChatEngineEvent& e) {
            const auto* upsert = std::get_if<Upsert>(&e);
            return upsert && upsert->item.kind == ChatItem::Kind::note;
        });
        EXPECT_FALSE(refused) << mode.toStdString();
    }
}
