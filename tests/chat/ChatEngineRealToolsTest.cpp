// Whole chat turns of the real Claude Code and Codex, offline against the loopback model
// stand-in: the engine's command lines are ones the tools accept, and what they print
// becomes the transcript. Skipped where the pinned tools or the stand-in are not at hand
// (scripts/setup.sh installs the tools into third_party/agent-tools).
#include "chat/ChatEngine.h"
#include "chat/ChatTurnRequest.h"
#include "terminal/agents/AgentLaunchCache.h"
#include "terminal/agents/LoopbackPort.h"

#include "ChatEventPrinters.h"
#include "support/EventLoopWait.h"
#include "support/FileFixtures.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <unistd.h>

using namespace qv;
using namespace qv::ChatEngineEvents;

namespace {

const QString kReply = QString::fromUtf8("Hello from the mock — ünïcødé ✓");

QString toolsBin()
{
    const QString configured = qEnvironmentVariable("QV_AGENT_TOOLS");
    return configured.isEmpty() ? qEnvironmentVariable("QV_SOURCE_DIR") + QStringLiteral("/third_party/agent-tools/bin")
                                : configured;
}

QString standInScript() { return qEnvironmentVariable("QV_SOURCE_DIR") + QStringLiteral("/../shared/tools/mock-model-api.py"); }

class ChatEngineRealTools : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!QFileInfo(toolsBin() + QStringLiteral("/claude")).isExecutable() || !QFile::exists(standInScript()))
            GTEST_SKIP() << "the pinned agent tools or the model stand-in are not installed";
        m_port = freeLoopbackPort(21000 + int(::getpid() % 4000), 500);
        m_model.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_model.start(QStringLiteral("python3"), {standInScript(), QString::number(m_port), kReply});
        ASSERT_TRUE(test::waitFor([&] {
            QTcpSocket probe;
            probe.connectToHost(QStringLiteral("127.0.0.1"), quint16(m_port));
            return probe.waitForConnected(100);
        }));
        QDir().mkpath(work());
    }
    void TearDown() override
    {
        AgentLaunchCache::shared().store({}, {});
        m_model.kill();
        m_model.waitForFinished();
    }

    QString work() const { return m_home.path() + QStringLiteral("/work"); }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }

    ChatEngineEventBatch runTurn(CodingAgent agent, const QStringList& environment, const QString& prompt)
    {
        AgentLaunchCache::shared().store({{agent, toolsBin() + QLatin1Char('/') + agent.defaultCommand()}},
                                         QStringList{QStringLiteral("PATH=/usr/bin:/bin"), QStringLiteral("HOME=") + m_home.path()}
                                             + environment);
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
    QProcess m_model;
    int m_port = 0;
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
    const ChatEngineEventBatch events = runTurn(
        CodingAgent::claude, {QStringLiteral("ANTHROPIC_BASE_URL=") + url(), QStringLiteral("ANTHROPIC_API_KEY=any")},
        QStringLiteral("-say \"hi\"\nplease"));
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
    QByteArray config = test::readAll(QFileInfo(standInScript()).absolutePath() + QStringLiteral("/codex-config.toml"));
    config.replace("PORT", QByteArray::number(m_port));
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
