// End to end in real panes: stand-ins for Claude Code and Codex, launched by terminal
// sessions with the hook arguments of a real listener, run their hooks; real curl posts to
// the listener, and the pane's title, activity, resume id and run events follow.
#include "terminal/hooks/HookStandIns.h"
#include "terminal/session/TerminalSessionFixture.h"

#include <QFileInfo>

using namespace qv;
using namespace qv::test;

namespace {

class TerminalSessionHookTest : public TerminalSessionTest {
protected:
    void SetUp() override
    {
        TerminalSessionTest::SetUp();
        ASSERT_TRUE(m_runtime.isValid());
        m_listener = std::make_unique<AgentTitleListener>([this]() -> Expected<QString, QString> { return m_runtime.path(); });
        m_hooks = m_listener.get();
        for (const auto& [name, text] : {std::pair{"claude", kClaudeStandIn}, {"codex", kCodexStandIn}, {"curl", kCurlShim}}) {
            QFile f(path(QStringLiteral("bin/") + QLatin1String(name)));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(text);
            f.close();
            f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        // The pane's environment starts from the app's, so the curl shim goes on the app's PATH.
        m_oldPath = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(path("bin")) + ':' + m_oldPath);
        m_subscription = AgentRunEventBus::shared().events().subscribe([this](const AgentRunEvent& e) { m_events << e; });
    }

    void TearDown() override
    {
        TerminalSessionTest::TearDown(); // the panes go before their listener
        m_hooks = nullptr;
        m_listener.reset();
        qputenv("PATH", m_oldPath);
    }

    // The stand-ins run these hook payloads, in order, then wait for the user to quit them.
    void usePayloads(const QList<QByteArray>& payloads)
    {
        const QString file = path("payloads");
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(payloads.join('\n') + '\n');
        f.close();
        setToolMode(QStringLiteral("hooks"),
                    {"HOOK_PAYLOADS=" + file, "CURL_ARGV_LOG=" + path("out/curl-argv"), QStringLiteral("HOOK_THEN_WAIT=1")});
    }

    QString hookFile(const QUuid& paneID, const char* suffix) const
    {
        return m_listener->hookFolder() + QLatin1Char('/') + paneID.toString(QUuid::WithoutBraces).toUpper()
               + QLatin1String(suffix);
    }

    // Quitting the tool leaves a shell; its hooks and their files go.
    void quitTool(TerminalSession& session)
    {
        const QString header = hookFile(session.id(), ".header");
        EXPECT_TRUE(QFileInfo::exists(header));
        session.sendText(QStringLiteral("\r"));
        ASSERT_TRUE(test::waitFor([&] { return session.agent() == CodingAgent::shell; }));
        EXPECT_FALSE(m_listener->isRegistered(session.id()));
        EXPECT_FALSE(QFileInfo::exists(header));
        EXPECT_EQ(session.title(), QStringLiteral("Terminal"));
    }

    QTemporaryDir m_runtime;
    std::unique_ptr<AgentTitleListener> m_listener;
    QByteArray m_oldPath;
    QList<AgentRunEvent> m_events;
    AgentRunEventSubscription m_subscription;
};

} // namespace

TEST_F(TerminalSessionHookTest, ClaudeCodeHooksDriveThePane)
{
    const QUuid conversation("{0f8fad5b-d9cb-469f-a165-70867728950e}");
    usePayloads({R"({"hook_event_name":"UserPromptSubmit","session_id":")" + conversation.toByteArray(QUuid::WithoutBraces)
                     + R"(","prompt":"Write the parser tests"})",
                 R"({"hook_event_name":"PermissionRequest","tool_name":"Bash"})",
                 R"({"hook_event_name":"Stop"})"});
    TerminalSession& session = open(CodingAgent::claude);
    QList<SessionActivity> activities;
    session.onActivityChanged = [&] { activities << session.activity(); };
    const QByteArray token = [&] {
        QFile f(hookFile(session.id(), ".header"));
        return f.open(QIODevice::ReadOnly) ? f.readAll().split(' ').last().trimmed() : QByteArray();
    }();
    ASSERT_EQ(token.size(), 64);

    ASSERT_TRUE(test::waitFor([&] { return m_events.size() >= 2; }, 20000));
    ASSERT_EQ(m_events.size(), 2);
    EXPECT_EQ(m_events[0].kind, AgentRunEventKind::needsInput({AgentInputRequestKind::toolApproval}));
    EXPECT_EQ(m_events[1].kind, AgentRunEventKind::settled(AgentRunOutcome::completed));
    EXPECT_EQ(m_events[0].runID, m_events[1].runID);
    for (const AgentRunEvent& e : m_events) {
        EXPECT_EQ(e.target, (NotificationTarget{AgentRunSource::codeTerminal, session.id()}));
        EXPECT_EQ(e.agentName, QStringLiteral("Claude Code"));
    }
    EXPECT_EQ(session.title(), QStringLiteral("Write the parser tests"));
    EXPECT_EQ(session.continuity(), (TerminalContinuity{CodingAgent::claude, conversation}));

    // Working from the prompt, waiting on the approval, then idle a second after the turn.
    ASSERT_TRUE(test::waitFor([&] { return session.activity().kind == SessionActivity::idle; }, 5000));
    ASSERT_GE(activities.size(), 3);
    EXPECT_EQ(activities[0].kind, SessionActivity::working);
    EXPECT_EQ(activities[1].kind, SessionActivity::needsInput);
    EXPECT_EQ(activities.last().kind, SessionActivity::idle);

    // curl ran once per hook, and the token was never on its command line.
    QFile log(path("out/curl-argv"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QList<QByteArray> argv = log.readAll().trimmed().split('\n');
    EXPECT_EQ(argv.size(), 3);
    for (const QByteArray& line : argv) {
        EXPECT_TRUE(line.contains("-H @" + QFile::encodeName(m_listener->hookFolder()))) << line.constData();
        EXPECT_FALSE(line.contains(token)) << line.constData();
    }

    quitTool(session);
}

TEST_F(TerminalSessionHookTest, CodexTurnsAreReportedOnce)
{
    const QUuid thread("{7c9e6679-7425-40de-944b-e07fc1f90ae7}");
    const QByteArray complete = R"({"type":"agent-turn-complete","thread-id":")" + thread.toByteArray(QUuid::WithoutBraces)
                                + R"(","turn-id":"TURN","last-assistant-message":"Done."})";
    usePayloads({QByteArray(complete).replace("TURN", "turn-1"), QByteArray(complete).replace("TURN", "turn-1"),
                 QByteArray(complete).replace("TURN", "turn-2")});
    TerminalSession& session = open(CodingAgent::codex);

    ASSERT_TRUE(test::waitFor([&] { return m_events.size() >= 2; }, 20000));
    test::waitFor([&] { return m_events.size() > 2; }, 500);
    ASSERT_EQ(m_events.size(), 2);
    for (const AgentRunEvent& e : m_events) {
        EXPECT_EQ(e.kind, AgentRunEventKind::settled(AgentRunOutcome::completed));
        EXPECT_EQ(e.agentName, QStringLiteral("Codex"));
    }
    EXPECT_NE(m_events[0].runID, m_events[1].runID);
    EXPECT_EQ(session.continuity(), (TerminalContinuity{CodingAgent::codex, thread}));

    quitTool(session);
}
