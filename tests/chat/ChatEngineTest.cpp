// Running chat turns: stand-in "claude" and "codex" programs in the launch cache record
// what they were started with and print what a test asks, so these tests see the start
// checks, the exact argv, environment and standard input, the batches that reach the main
// thread, every way a turn ends, and stopping and releasing the engine.
#include "chat/ChatEngine.h"
#include "chat/ChatStore.h"
#include "chat/ChatTurnRequest.h"
#include "chat/ClaudeSettings.h"
#include "terminal/agents/AgentLaunchCache.h"
#include "terminal/agents/ChildProcessHandle.h"

#include "ChatEventPrinters.h"
#include "ChatProcessProbe.h"
#include "support/EventLoopWait.h"
#include "support/FileFixtures.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>

using namespace qv;
using namespace qv::ChatEngineEvents;

namespace {

QString q(const char* text) { return QString::fromUtf8(text); }

// One program for both tools. It writes its argv, initial environment and standard input
// to STANDIN_DIR, then acts out STANDIN_MODE.
const char* const kStandIn = R"PY(#!/usr/bin/python3
import os, signal, sys, time
d = os.environ["STANDIN_DIR"]
open(d + "/cmdline", "wb").write(open("/proc/self/cmdline", "rb").read())
open(d + "/environ", "wb").write(open("/proc/self/environ", "rb").read())
open(d + "/stdin", "wb").write(sys.stdin.buffer.read())
args = sys.argv[1:]
if "--mcp-config" in args and args[args.index("--mcp-config") + 1].startswith("/"):
    config = args[args.index("--mcp-config") + 1]
    open(d + "/mcp-config", "wb").write(open(config, "rb").read())
    open(d + "/mcp-config-mode", "w").write(oct(os.stat(config).st_mode & 0o777))
open(d + "/pid", "w").write(str(os.getpid()))
mode = os.environ.get("STANDIN_MODE", "replay")
out = sys.stdout.buffer
def msg(i):
    return b'{"type":"item.completed","item":{"id":"i%d","type":"agent_message","text":"line %d"}}' % (i, i)
if mode == "replay":
    out.write(open(os.environ["STANDIN_FIXTURE"], "rb").read())
    out.flush()
    sys.stderr.write(os.environ.get("STANDIN_STDERR", ""))
    sys.exit(int(os.environ.get("STANDIN_EXIT", "0")))
elif mode == "trickle":
    for i in range(1, int(os.environ.get("STANDIN_LINES", "5")) + 1):
        out.write(msg(i) + b"\n"); out.flush(); time.sleep(0.1)
elif mode == "burst":
    out.write(b"".join(msg(i) + b"\n" for i in range(1, 100001)))
elif mode == "huge":
    out.write(msg(1) + b"\n" + b'{"type":"error","message":"' + b"x" * (17 << 20) + b'"}\n')
    out.flush(); time.sleep(30)
elif mode == "kill":
    out.write(msg(1) + b"\n"); out.flush()
    os.kill(os.getpid(), signal.SIGKILL)
elif mode == "init":
    out.write(b'{"type":"system","subtype":"init","session_id":"s-1"}\n'); out.flush()
    time.sleep(60)
elif mode == "hang":
    signal.signal(signal.SIGTERM, signal.SIG_IGN)
    out.write(msg(1) + b"\n"); out.flush()
    time.sleep(60)
)PY";

const QString kToken = q("tok-4f1b9a7c2d8e6f30");

PluginGatewayLaunch lease()
{
    return {QUuid::createUuid(), QUrl(q("http://127.0.0.1:48123/mcp")), kToken};
}

class ChatEngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        const QString program = path(q("claude"));
        test::writeFile(program, kStandIn);
        QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile::link(program, path(q("codex")));
        QDir().mkpath(work());
        setEnvironment({});
    }
    void TearDown() override { AgentLaunchCache::shared().store({}, {}); }

    QString path(const QString& name) const { return m_dir.path() + QLatin1Char('/') + name; }
    QString work() const { return path(q("work")); }

    // The launch cache holds both stand-ins with this login environment.
    void setEnvironment(const QStringList& extra)
    {
        AgentLaunchCache::shared().store({{CodingAgent::claude, path(q("claude"))}, {CodingAgent::codex, path(q("codex"))}},
                                         QStringList{q("PATH=/usr/bin:/bin"), q("STANDIN_DIR=") + m_dir.path()} + extra);
    }
    void replay(const QByteArray& output, int exitCode = 0, const QString& standardError = {})
    {
        test::writeFile(path(q("fixture")), output);
        setEnvironment({q("STANDIN_MODE=replay"), q("STANDIN_FIXTURE=") + path(q("fixture")),
                        q("STANDIN_EXIT=") + QString::number(exitCode), q("STANDIN_STDERR=") + standardError});
    }

    ChatTurnRequest request(const QString& prompt = q("hello")) const
    {
        ChatTurnRequest r;
        r.prompt = prompt;
        r.currentDirectory = work();
        return r;
    }

    // Starts a turn that records its batches.
    Expected<Ok, ChatEngineError> start(ChatEngine& engine, const ChatTurnRequest& r)
    {
        return engine.startBatched(r, [this](const ChatEngineEventBatch& batch) { batches.append(batch); });
    }
    bool finished() const { return !batches.isEmpty() && std::holds_alternative<Finished>(batches.last().last()); }
    ChatEngineEventBatch events() const
    {
        ChatEngineEventBatch all;
        for (const ChatEngineEventBatch& batch : batches)
            all += batch;
        return all;
    }
    void runToEnd(ChatEngine& engine, const ChatTurnRequest& r, int timeoutMs = 15000)
    {
        ASSERT_TRUE(start(engine, r).has_value());
        ASSERT_TRUE(test::waitFor([&] { return finished(); }, timeoutMs));
        EXPECT_FALSE(engine.isRunning());
    }

    QStringList recordedArguments() const
    {
        // python3, the program, then its arguments.
        const QList<QByteArray> parts = test::readAll(path(q("cmdline"))).chopped(1).split('\0');
        QStringList out;
        for (qsizetype i = 2; i < parts.size(); ++i)
            out << QString::fromUtf8(parts[i]);
        return out;
    }
    QMap<QString, QString> recordedEnvironment() const
    {
        QStringList entries;
        for (const QByteArray& entry : test::readAll(path(q("environ"))).split('\0'))
            if (!entry.isEmpty())
                entries << QString::fromUtf8(entry);
        return ChatEngine::parseEnvironmentAssignments(entries);
    }
    pid_t recordedPid() const { return pid_t(test::readAll(path(q("pid"))).toInt()); }

    QTemporaryDir m_dir;
    QList<ChatEngineEventBatch> batches;
};

QString errorText(const ChatEngineEventBatch& events)
{
    for (const ChatEngineEvent& event : events)
        if (const auto* error = std::get_if<Error>(&event))
            return error->message;
    return {};
}

// Running or stopped, but not a zombie waiting to be reaped.
using test::alive;

} // namespace

TEST(ChatEngineEnvironment, SplitsAssignmentsAtTheFirstEqualsSign)
{
    const QMap<QString, QString> env = ChatEngine::parseEnvironmentAssignments({q("A=1"), q("B"), q("A=2=3"), q("C=")});
    EXPECT_EQ(env, (QMap<QString, QString>{{q("A"), q("2=3")}, {q("C"), QString()}}));
}

TEST_F(ChatEngineTest, ChecksTheStartInOrderAndStartsNothingWhenOneFails)
{
    ChatTurnRequest withPlugins = request();
    withPlugins.enabledPluginIDs = {q("github")};

    // Unsupported comes before plugins and the launch cache.
    ChatEngine gemini(CodingAgent::gemini);
    EXPECT_EQ(start(gemini, withPlugins).error(), ChatEngineError::unsupported(CodingAgent::gemini));

    AgentLaunchCache::shared().store({}, {});
    ChatEngine codex(CodingAgent::codex);
    EXPECT_EQ(start(codex, withPlugins).error(), ChatEngineError::missingPluginGateway());
    EXPECT_EQ(start(codex, request()).error(), ChatEngineError::notInstalled(CodingAgent::codex));
    EXPECT_FALSE(codex.isRunning());

    // A lease without enabled plugins starts; a second start is refused and changes nothing.
    setEnvironment({q("STANDIN_MODE=hang")});
    ChatTurnRequest leased = request();
    leased.pluginGateway = lease();
    ASSERT_TRUE(start(codex, leased).has_value());
    ASSERT_TRUE(test::waitFor([&] { return recordedPid() > 0; }));
    EXPECT_EQ(start(codex, request()).error(), ChatEngineError::alreadyRunning());
    EXPECT_EQ(start(codex, withPlugins).error(), ChatEngineError::alreadyRunning());
    EXPECT_TRUE(codex.isRunning());
    EXPECT_TRUE(alive(recordedPid()));
    codex.stop();
    EXPECT_FALSE(codex.isRunning());
    codex.stop(); // nothing running: nothing happens
}

TEST_F(ChatEngineTest, StartsClaudeCodeWithThePromptOnStandardInputAndTheTokenOnlyInAPrivateFileThatGoesWithTheTurn)
{
    const QString prompt = q("-p \"quoted\" 'single'\nsecond line ünïcødé ✓\\");
    ChatTurnRequest r = request(prompt);
    r.pluginGateway = lease();
    r.resumeCursor = q("3a1b");
    r.systemPrompt = q("-be brief");
    replay({}, 3, q("auth failed for ") + kToken + q("\n"));
    ChatEngine engine(CodingAgent::claude);
    runToEnd(engine, r);

    // The configuration file is named on the command line; it held the bearer while the
    // tool ran, readable by its owner only, and is gone with the turn.
    const QStringList arguments = recordedArguments();
    const QString config = arguments.value(arguments.indexOf(q("--mcp-config")) + 1);
    EXPECT_EQ(arguments, ChatEngine::claudeArguments(r, ChatEngine::claudePermissionMode(r), config));
    EXPECT_TRUE(QFileInfo(config).fileName().startsWith(q("claude-mcp-"))) << config.toStdString();
    EXPECT_EQ(test::readAll(path(q("mcp-config"))), ChatEngine::mcpConfigJSON(*r.pluginGateway, false).toUtf8());
    EXPECT_TRUE(test::readAll(path(q("mcp-config"))).contains(("Bearer " + kToken).toUtf8()));
    EXPECT_EQ(test::readAll(path(q("mcp-config-mode"))), QByteArray("0o600"));
    EXPECT_FALSE(QFile::exists(config));
    EXPECT_EQ(test::readAll(path(q("stdin"))), prompt.toUtf8() + '\n');
    // Neither the token nor the subprocess scrub, which would force Claude Code out of the
    // chat's access mode and leave empty files in the home folder.
    QMap<QString, QString> expected{{q("PATH"), q("/usr/bin:/bin")}, {q("STANDIN_DIR"), m_dir.path()},
                                    {q("STANDIN_MODE"), q("replay")}, {q("STANDIN_FIXTURE"), path(q("fixture"))},
                                    {q("STANDIN_EXIT"), q("3")}, {q("STANDIN_STDERR"), q("auth failed for ") + kToken + q("\n")}};
    EXPECT_EQ(recordedEnvironment(), expected);
    EXPECT_FALSE(test::readAll(path(q("cmdline"))).contains(kToken.toUtf8()));
    EXPECT_FALSE(test::readAll(path(q("stdin"))).contains(kToken.toUtf8()));
    // What the tool wrote to standard error reaches the transcript as it was.
    EXPECT_TRUE(errorText(events()).startsWith(q("auth failed for "))) << errorText(events()).toStdString();
    EXPECT_EQ(events().last(), ChatEngineEvent(Finished{false}));

    // Stopped, or released while it runs, the turn takes its file along too.
    for (const bool release : {false, true}) {
        QFile::remove(path(q("mcp-config")));
        setEnvironment({q("STANDIN_MODE=hang")});
        auto running = std::make_unique<ChatEngine>(CodingAgent::claude);
        ASSERT_TRUE(start(*running, r).has_value());
        ASSERT_TRUE(test::waitFor([&] { return QFile::exists(path(q("mcp-config"))) && recordedPid() > 0; }));
        const QString held = recordedArguments().value(recordedArguments().indexOf(q("--mcp-config")) + 1);
        EXPECT_TRUE(QFile::exists(held));
        if (release)
            running.reset();
        else
            running->stop();
        EXPECT_FALSE(QFile::exists(held)) << (release ? "released" : "stopped");
    }

    // Once the tool has printed its session it has read the file: it goes, the turn runs on.
    setEnvironment({q("STANDIN_MODE=init")});
    batches.clear();
    ChatEngine reading(CodingAgent::claude);
    QFile::remove(path(q("mcp-config")));
    ASSERT_TRUE(start(reading, r).has_value());
    ASSERT_TRUE(test::waitFor([&] { return !events().isEmpty(); }));
    EXPECT_FALSE(QFile::exists(recordedArguments().value(recordedArguments().indexOf(q("--mcp-config")) + 1)));
    EXPECT_TRUE(reading.isRunning());
    EXPECT_TRUE(test::readAll(path(q("mcp-config"))).contains(kToken.toUtf8()));
    reading.stop();
}

TEST_F(ChatEngineTest, StartsCodexWithThePromptLastAndNothingOnStandardInput)
{
    struct Case {
        const char* name;
        bool leased;
    };
    for (const Case& c : {Case{"without a lease", false}, Case{"with a lease", true}}) {
        batches.clear();
        const QString prompt = q("--help \"me\"\n✓");
        ChatTurnRequest r = request(prompt);
        if (c.leased)
            r.pluginGateway = lease();
        replay(R"({"type":"turn.completed"})" "\n");
        ChatEngine engine(CodingAgent::codex);
        runToEnd(engine, r);
        EXPECT_EQ(recordedArguments(), ChatEngine::codexArguments(r)) << c.name;
        EXPECT_EQ(recordedArguments().last(), prompt) << c.name;
        EXPECT_TRUE(test::readAll(path(q("stdin"))).isEmpty()) << c.name;
        const QMap<QString, QString> env = recordedEnvironment();
        EXPECT_EQ(env.value(q("QUORVANTEL_MCP_SESSION_TOKEN")), c.leased ? kToken : QString()) << c.name;
        EXPECT_EQ(env.contains(q("QUORVANTEL_MCP_SESSION_TOKEN")), c.leased) << c.name;
        EXPECT_FALSE(env.contains(q("CLAUDE_CODE_SUBPROCESS_ENV_SCRUB"))) << c.name;
    }
}

TEST_F(ChatEngineTest, AnOversizedPromptGoesToStandardInputAndOtherOversizedArgumentsAreRefused)
{
    // The prompt is Codex's last argument; with its zero byte it must stay under 128 KiB.
    const qsizetype fits = ChildProcessHandle::kMaxArgumentBytes - 1;
    replay(R"({"type":"turn.completed"})" "\n");
    ChatEngine codex(CodingAgent::codex);
    runToEnd(codex, request(QString(fits, QLatin1Char('a'))));
    EXPECT_EQ(recordedArguments().last().size(), fits);

    // One byte more and the prompt goes to standard input as "-", which codex exec reads.
    batches.clear();
    const QString longPrompt = QString(fits - 1, QLatin1Char('a')) + q("é");
    runToEnd(codex, request(longPrompt));
    EXPECT_EQ(recordedArguments().last(), q("-"));
    EXPECT_EQ(test::readAll(path(q("stdin"))), longPrompt.toUtf8());
    EXPECT_EQ(events().last(), ChatEngineEvent(Finished{true}));
    QFile::remove(path(q("pid")));

    ChatTurnRequest claude = request();
    claude.systemPrompt = QString(fits + 1, QLatin1Char('s'));
    ChatEngine engine(CodingAgent::claude);
    EXPECT_EQ(start(engine, claude).error().localizedDescription(),
              q("Couldn't start Claude Code: the system prompt is too long for the command line (over 128 KiB)."));

    // Each part fits, the whole does not.
    setEnvironment({q("BIG1=") + QString(fits - 5, QLatin1Char('x')), q("BIG2=") + QString(fits - 5, QLatin1Char('x'))});
    const qsizetype limit = ChildProcessHandle::commandLineLimit();
    QStringList big;
    for (qsizetype used = 0; used <= limit; used += fits - 5)
        big << QString(fits - 5, QLatin1Char('d'));
    ChatTurnRequest many = request();
    many.additionalDirectories = big;
    EXPECT_EQ(start(codex, many).error().localizedDescription(),
              q("Couldn't start Codex: the command line and environment are too long (over %1 KiB).").arg(limit / 1024));
    EXPECT_FALSE(QFile::exists(path(q("pid"))));

    // Claude Code reads its prompt from standard input, where no such limit holds.
    batches.clear();
    replay(R"({"type":"result","subtype":"success","is_error":false,"result":"done"})" "\n");
    runToEnd(engine, request(QString(300 * 1024, QLatin1Char('p'))));
    EXPECT_EQ(test::readAll(path(q("stdin"))).size(), 300 * 1024 + 1);
}

TEST_F(ChatEngineTest, EndsEveryKindOfTurnThroughTheParsersClosingEvents)
{
    struct Case {
        const char* name;
        CodingAgent agent;
        std::function<void()> prepare;
        QString error;      // the turn's error text; empty for none
        int upserts; // items that arrived before the end
    };
    const QList<Case> cases{
        {"exit 2 with standard error", CodingAgent::claude, [&] { replay({}, 2, q("warming up\nError: bad flag\n")); },
         q("warming up Error: bad flag"), 0},
        // A line that is not UTF-8 is no protocol line; the lines around it still count.
        {"invalid UTF-8, empty lines and no final newline", CodingAgent::codex,
         [&] {
             replay("\n\n{\"type\":\"item.completed\",\"item\":{\"id\":\"a\",\"type\":\"agent_message\",\"text\":\"\xff\"}}\n\n"
                    R"({"type":"item.completed","item":{"id":"b","type":"agent_message","text":"ok"}})" "\n"
                    R"({"type":"turn.completed"})");
         },
         {}, 1},
        {"killed by a signal", CodingAgent::codex, [&] { setEnvironment({q("STANDIN_MODE=kill")}); },
         q("Codex exited with code 137"), 1},
        {"a line over 16 MiB", CodingAgent::codex, [&] { setEnvironment({q("STANDIN_MODE=huge")}); },
         q("Provider emitted an oversized protocol frame."), 1},
    };
    for (const Case& c : cases) {
        batches.clear();
        c.prepare();
        ChatEngine engine(c.agent);
        runToEnd(engine, request());
        const ChatEngineEventBatch all = events();
        EXPECT_EQ(errorText(all), c.error) << c.name;
        EXPECT_EQ(all.last(), ChatEngineEvent(Finished{c.error.isEmpty()})) << c.name;
        EXPECT_EQ(std::count_if(all.begin(), all.end(), [](const ChatEngineEvent& e) { return std::holds_alternative<Upsert>(e); }),
                  c.upserts)
            << c.name;
    }
}

TEST_F(ChatEngineTest, DeliversATrickleAsItArrivesAndABurstInFewBatches)
{
    setEnvironment({q("STANDIN_MODE=trickle")});
    ChatEngine engine(CodingAgent::codex);
    int deliveredWhileRunning = 0;
    ASSERT_TRUE(engine.startBatched(request(), [&](const ChatEngineEventBatch& batch) {
        batches.append(batch);
        deliveredWhileRunning += engine.isRunning() ? int(batch.size()) : 0;
    }).has_value());
    ASSERT_TRUE(test::waitFor([&] { return finished(); }));
    // Lines 100 ms apart arrive as they are printed, not with the exit.
    EXPECT_GE(deliveredWhileRunning, 3);
    EXPECT_GE(batches.size(), 4);
    EXPECT_EQ(events().size(), 6);

    batches.clear();
    setEnvironment({q("STANDIN_MODE=burst")});
    QElapsedTimer timer;
    timer.start();
    runToEnd(engine, request(), 60000);
    const qint64 elapsed = timer.elapsed();
    const ChatEngineEventBatch all = events();
    ASSERT_EQ(all.size(), 100001);
    EXPECT_EQ(std::get<Upsert>(all[99999]).item.text, q("line 100000"));
    // 8.9 MB of lines: a hop per 16 ms or per MiB waiting, never one per line.
    EXPECT_LT(batches.size(), elapsed / 16 + 9 + 10) << elapsed << " ms";
    qsizetype largest = 0;
    for (const ChatEngineEventBatch& batch : batches)
        largest = std::max(largest, batch.size());
    EXPECT_LT(largest, 12500); // a MiB holds under 12,000 of these lines
}

TEST_F(ChatEngineTest, StopKillsAtOnceAndTheStoppedRunNeverReachesTheNextTurn)
{
    setEnvironment({q("STANDIN_MODE=hang")});
    ChatEngine engine(CodingAgent::codex);
    ASSERT_TRUE(start(engine, request()).has_value());
    ASSERT_TRUE(test::waitFor([&] { return !batches.isEmpty(); }));
    const pid_t stopped = recordedPid();
    QElapsedTimer timer;
    timer.start();
    engine.stop();
    EXPECT_FALSE(engine.isRunning());
    ASSERT_TRUE(test::waitFor([&] { return !alive(stopped); }, 5000));
    EXPECT_LT(timer.elapsed(), 1000); // SIGTERM is ignored: this was the SIGKILL

    // The same engine runs the next turn; the stopped one's exit and output stay away.
    batches.clear();
    replay(R"({"type":"turn.completed","usage":{"input_tokens":3,"output_tokens":4}})" "\n");
    runToEnd(engine, request());
    EXPECT_EQ(events(), (ChatEngineEventBatch{UsageTotal{{3, 4, 0}}, Finished{true}}));
    test::waitFor([] { return false; }, 100);
    EXPECT_EQ(events().size(), 2);
}

// Terminating keeps the run: the child's end still arrives as the turn's closing events,
// so the owner learns the turn is over the same way as when the tool ends on its own.
TEST_F(ChatEngineTest, TerminateSignalsTheChildAndTheTurnStillEndsWithItsClosingEvents)
{
    struct Case {
        const char* mode;
        bool immediately;
        int atLeastMs, belowMs;
    };
    for (const Case& c : {Case{"trickle", false, 0, 1000}, Case{"hang", false, 1400, 5000}, Case{"hang", true, 0, 1000}}) {
        SCOPED_TRACE(c.mode);
        batches.clear();
        setEnvironment({q("STANDIN_MODE=") + q(c.mode)});
        ChatEngine engine(CodingAgent::codex);
        ASSERT_TRUE(start(engine, request()).has_value());
        ASSERT_TRUE(test::waitFor([&] { return !batches.isEmpty(); }));
        QElapsedTimer timer;
        timer.start();
        engine.terminate(c.immediately);
        EXPECT_TRUE(engine.isRunning()); // until the exit has been handled
        ASSERT_TRUE(test::waitFor([&] { return finished(); }, 8000));
        EXPECT_GE(timer.elapsed(), c.atLeastMs);
        EXPECT_LT(timer.elapsed(), c.belowMs);
        EXPECT_FALSE(engine.isRunning());
        EXPECT_EQ(std::get<Finished>(events().last()), Finished{false});
        engine.terminate(false); // nothing runs: nothing happens
    }
}

TEST_F(ChatEngineTest, AReleasedEngineDeliversNothingAndKillsItsChildAfterTheGracePeriod)
{
    setEnvironment({q("STANDIN_MODE=hang")});
    auto engine = std::make_unique<ChatEngine>(CodingAgent::claude);
    ASSERT_TRUE(start(*engine, request()).has_value());
    ASSERT_TRUE(test::waitFor([&] { return recordedPid() > 0; }));
    const pid_t child = recordedPid();
    QElapsedTimer timer;
    timer.start();
    engine.reset();
    test::waitFor([] { return false; }, 700);
    EXPECT_TRUE(alive(child)); // SIGTERM ignored, SIGKILL not yet due
    ASSERT_TRUE(test::waitFor([&] { return !alive(child); }, 5000));
    EXPECT_GE(timer.elapsed(), 1400);
    test::waitFor([] { return false; }, 100);
    EXPECT_TRUE(batches.isEmpty());
}

TEST_F(ChatEngineTest, StartsFreshWithANoteWhenTheSavedCursorCannotBeUsed)
{
    for (CodingAgent agent : {CodingAgent::claude, CodingAgent::codex}) {
        batches.clear();
        replay({});
        ChatTurnRequest r = request();
        r.resumeCursor = q("--dangerously-skip-permissions");
        ChatEngine engine(agent);
        runToEnd(engine, r);
        const ChatEngineEventBatch all = events();
        ASSERT_EQ(all.size(), 2) << agent.rawValue().toStdString();
        EXPECT_EQ(std::get<Upsert>(all[0]).item.kind, ChatItem::Kind::note);
        EXPECT_FALSE(recordedArguments().contains(q("--dangerously-skip-permissions")));
        EXPECT_FALSE(recordedArguments().contains(q("resume")));
        EXPECT_FALSE(recordedArguments().contains(q("--resume")));
    }
}

// An agent's engine changes while its tool ignores SIGTERM: the turn ends at once with the
// reason, the old child is killed 1.5 s later, and a turn sent meanwhile on the new tool
// runs to its own end whatever the old child does on its way out.
TEST_F(ChatEngineTest, AnEngineChangeEndsTheOldChildWithoutTouchingTheNextTurn)
{
    ChatStore::Options options;
    options.dataFolder = path(q("data"));
    ChatStore store(QUrl::fromLocalFile(path(q("chats.json"))), std::move(options));
    const QUuid agent = QUuid::createUuid();
    ChatThread made(CodingAgent::claude);
    made.setProfileID(agent);
    store.insertThread(made);
    const QUuid id = made.id();
    QList<AgentRunEvent> runEvents;
    const AgentRunEventSubscription subscription
        = store.agentRunEvents().subscribe([&](const AgentRunEvent& e) { runEvents.append(e); });

    setEnvironment({q("STANDIN_MODE=hang")});
    ASSERT_TRUE(store.startTurnEngine(id, request()).has_value());
    store.recordTurnRun(id, QUuid::createUuid(), q("Scout"));
    ASSERT_TRUE(test::waitFor([&] { return recordedPid() > 0; }));
    const pid_t old = recordedPid();

    QElapsedTimer since;
    since.start();
    store.stopTurnsOnEngineChange(agent, CodingAgent::codex);
    const ChatThread& stopped = *store.threadWithID(id);
    EXPECT_EQ(stopped.status(), ChatThreadStatus::error);
    EXPECT_EQ(stopped.items().constLast().text, ChatStore::kEngineChangedText);
    EXPECT_EQ(stopped.provider(), CodingAgent::codex);
    const qsizetype itemsBefore = stopped.items().size();

    setEnvironment({q("STANDIN_MODE=trickle"), q("STANDIN_LINES=25")});
    ASSERT_TRUE(store.startTurnEngine(id, request(q("next"))).has_value());
    ASSERT_TRUE(test::waitFor([&] { return !alive(old); }, 5000));
    EXPECT_GE(since.elapsed(), 1400) << "SIGTERM was ignored, so only the kill ends it";
    EXPECT_LT(since.elapsed(), 3000);
    EXPECT_TRUE(store.isTurnActive(id)) << "the old child's end is not the new turn's";

    ASSERT_TRUE(test::waitFor([&] { return !store.isTurnActive(id); }, 10000));
    const ChatThread& after = *store.threadWithID(id);
    EXPECT_NE(after.status(), ChatThreadStatus::error);
    const QList<ChatItem> added = after.items().mid(itemsBefore);
    EXPECT_EQ(std::count_if(added.cbegin(), added.cend(), [](const ChatItem& i) { return i.kind == ChatItem::Kind::assistant; }),
              25);
    EXPECT_TRUE(std::none_of(added.cbegin(), added.cend(), [](const ChatItem& i) { return i.kind == ChatItem::Kind::error; }));
    EXPECT_TRUE(std::none_of(runEvents.cbegin(), runEvents.cend(), [](const AgentRunEvent& e) {
        return e.kind.which() == AgentRunEventKind::Case::settled && e.kind.outcome() != AgentRunOutcome::completed;
    })) << "the stopped turn settles nothing";
}
