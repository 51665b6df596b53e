// End to end: stand-ins for Claude Code and Codex, launched with the arguments the listener
// returns, run the hooks it wrote; real curl posts to the listener, and the notes reach the
// pane and its run events the bus.
#include "HookStandIns.h"
#include "HookTestSupport.h"

#include <QProcess>
#include <QProcessEnvironment>

namespace qv {
namespace {

using namespace qv::test;

class AgentHookCurl : public ::testing::Test {
protected:
    void SetUp() override
    {
        bin = f.root.filePath(QStringLiteral("bin"));
        QDir().mkpath(bin);
        for (const auto& [name, text] : {std::pair{"claude", kClaudeStandIn}, {"codex", kCodexStandIn}, {"curl", kCurlShim}}) {
            const QString path = bin + QLatin1Char('/') + QLatin1String(name);
            writeFile(path, text);
            QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        subscription = AgentRunEventBus::shared().events().subscribe([this](const AgentRunEvent& e) { events << e; });
    }

    // Launches the tool as a terminal pane would, through the catalogue's launch line.
    void runTool(CodingAgent agent, const QStringList& arguments, const QList<QByteArray>& payloads)
    {
        const QString payloadFile = f.root.filePath(QStringLiteral("payloads"));
        writeFile(payloadFile, payloads.join('\n') + '\n');
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PATH"), bin + QLatin1Char(':') + env.value(QStringLiteral("PATH")));
        env.insert(QStringLiteral("HOOK_PAYLOADS"), payloadFile);
        env.insert(QStringLiteral("CURL_ARGV_LOG"), argvLog());
        QProcess tool;
        tool.setProcessEnvironment(env);
        LaunchOptions options;
        options.extraArguments = arguments;
        tool.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), agent.launchCommand(options)});
        ASSERT_TRUE(tool.waitForFinished(30'000));
        EXPECT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().constData();
    }

    QString argvLog() const { return f.root.filePath(QStringLiteral("curl-argv")); }

    ListenerFixture f;
    QString bin;
    QList<AgentRunEvent> events;
    AgentRunEventSubscription subscription;
};

TEST_F(AgentHookCurl, ClaudeHooksReachThePaneAndTheBus)
{
    FakeHookSession session(CodingAgent::claude);
    const auto arguments = f.listener.prepare(session);
    ASSERT_TRUE(arguments);
    const QByteArray conversation = "0f8fad5b-d9cb-469f-a165-70867728950e";
    runTool(CodingAgent::claude, *arguments,
            {R"({"hook_event_name":"UserPromptSubmit","session_id":")" + conversation + R"(","prompt":"Write the tests"})",
             R"({"hook_event_name":"PermissionRequest","tool_name":"Bash"})",
             R"({"hook_event_name":"Notification","notification_type":"elicitation_dialog"})",
             R"({"hook_event_name":"Stop","background_tasks":[]})",
             R"({"hook_event_name":"UserPromptSubmit","prompt":"/clear"})"});

    const QStringList expected{"session " + QString::fromLatin1(conversation), "prompt", "title Write the tests",
                               "needs toolApproval", "needs question", "settled completed -", "prompt"};
    ASSERT_TRUE(waitFor([&] { return session.notes.size() >= expected.size(); }));
    EXPECT_EQ(session.notes, expected);

    ASSERT_EQ(events.size(), 4);
    const NotificationTarget target{AgentRunSource::codeTerminal, session.hookPaneID()};
    EXPECT_EQ(events[0].kind, AgentRunEventKind::needsInput({AgentInputRequestKind::toolApproval}));
    EXPECT_EQ(events[1].kind, AgentRunEventKind::needsInput({AgentInputRequestKind::question}));
    EXPECT_EQ(events[2].kind, AgentRunEventKind::settled(AgentRunOutcome::completed));
    EXPECT_EQ(events[3].kind, AgentRunEventKind::inputResolved());
    for (const AgentRunEvent& e : events) {
        EXPECT_EQ(e.target, target);
        EXPECT_EQ(e.runID, events[0].runID);
        EXPECT_EQ(e.agentName, CodingAgent(CodingAgent::claude).displayName());
    }

    // curl ran once per hook, and the token was never on its command line.
    const QList<QByteArray> argv = readAll(argvLog()).trimmed().split('\n');
    EXPECT_EQ(argv.size(), 5);
    const QByteArray token = f.token(session.hookPaneID());
    for (const QByteArray& line : argv) {
        EXPECT_TRUE(line.contains("-H @" + QFile::encodeName(f.listener.hookFolder()))) << line.constData();
        EXPECT_FALSE(line.contains(token)) << line.constData();
    }
}

TEST_F(AgentHookCurl, CodexNotifyReachesThePaneAndTheBus)
{
    FakeHookSession session(CodingAgent::codex);
    const auto arguments = f.listener.prepare(session);
    ASSERT_TRUE(arguments);
    const QByteArray thread = "7c9e6679-7425-40de-944b-e07fc1f90ae7";
    runTool(CodingAgent::codex, *arguments,
            {R"({"type":"agent-turn-complete","thread-id":")" + thread + R"(","turn-id":"turn-1","last-assistant-message":"Done. It's \"fixed\"."})"});

    const QStringList expected{"session " + QString::fromLatin1(thread), "settled completed turn-1"};
    ASSERT_TRUE(waitFor([&] { return session.notes.size() >= expected.size(); }));
    EXPECT_EQ(session.notes, expected);
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events[0].kind, AgentRunEventKind::settled(AgentRunOutcome::completed));
    EXPECT_EQ(events[0].agentName, CodingAgent(CodingAgent::codex).displayName());

    // The script calls curl by its full path; the token lives only in the header file.
    const QByteArray token = f.token(session.hookPaneID());
    for (const QString& name : QDir(f.listener.hookFolder()).entryList(QDir::Files)) {
        if (!name.endsWith(QStringLiteral(".header"))) {
            EXPECT_FALSE(readAll(f.listener.hookFolder() + QLatin1Char('/') + name).contains(token)) << qPrintable(name);
        }
    }
}

} // namespace
} // namespace qv
