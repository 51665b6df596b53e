// Thread pane turns through the real chat engine: stand-in "claude" and "codex" programs
// replay what the real tools print, record what they were started with, and either honour
// or ignore the terminate signal, so these tests see the prompt as the tool receives it,
// a streamed answer ending, stopping, closing and switching tools, and what a tool that
// cannot start leaves in the transcript.
#include "RealEngineThreadFixture.h"

#include "../../chat/ChatProcessProbe.h"
#include "support/EventLoopWait.h"
#include "support/FileFixtures.h"

#include <QElapsedTimer>
#include <QTimer>

using namespace qv;
using namespace qv::test;

namespace {

// Decodes as UTF-8, so the non-ASCII characters written as escapes in these tests survive the
// conversion.
QString q(const char* text) { return QString::fromUtf8(text); }

// Signals are set up first and the pid is written last of the three records, so once a pid can be
// read, the other two are complete and "ignore" is in force. Standard input is read to its end
// before any reply, so the engine has to close it. "replay" prints the whole reply file; any other
// mode prints its first line and sleeps 30 seconds, which holds the turn open. The reply file is
// chosen by the name the program was started under.
const char* const kStandIn = R"PY(#!/usr/bin/python3
import os, signal, sys, time
d = os.environ["STANDIN_DIR"]
mode = os.environ.get("STANDIN_MODE", "replay")
if mode == "ignore":
    signal.signal(signal.SIGTERM, signal.SIG_IGN)
open(d + "/cmdline", "wb").write(open("/proc/self/cmdline", "rb").read())
open(d + "/stdin", "wb").write(sys.stdin.buffer.read())
open(d + "/pid", "w").write(str(os.getpid()))
tool = os.path.basename(sys.argv[0])
lines = open(os.environ["QV_SOURCE_DIR"] + "/tests/chat/data/" + tool + "-reply.jsonl", "rb").read().splitlines()
out = sys.stdout.buffer
if mode == "replay":
    for line in lines:
        out.write(line + b"\n"); out.flush(); time.sleep(0.005)
else:
    out.write(lines[0] + b"\n"); out.flush()
    time.sleep(30)
)PY";

class ThreadEngineReal : public RealEngineThreadFixture {
protected:
    void SetUp() override
    {
        RealEngineThreadFixture::SetUp();
        ASSERT_FALSE(qEnvironmentVariable("QV_SOURCE_DIR").isEmpty());
        ASSERT_TRUE(QDir().mkpath(dir.path() + q("/bin")));
        const QString program = tool(q("claude"));
        test::writeFile(program, kStandIn);
        QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // One script serves as both tools: started through this link it sees "codex" as its own
        // name and replays that tool's reply.
        QFile::link(program, tool(q("codex")));
        install(q("replay"));
    }
    QString tool(const QString& name) const { return dir.path() + q("/bin/") + name; }
    // Both tools on the login PATH the engine starts them with; `only` leaves the other out.
    void install(const QString& mode, std::optional<CodingAgent> only = std::nullopt)
    {
        // An agent left out of this table counts as not installed, even though its program still
        // lies in the bin folder.
        QHash<CodingAgent, QString> executables;
        for (const CodingAgent agent : {CodingAgent(CodingAgent::claude), CodingAgent(CodingAgent::codex)})
            if (!only || *only == agent)
                executables.insert(agent, tool(agent.rawValue()));
        AgentLaunchCache::shared().store(executables, {q("PATH=") + dir.path() + q("/bin:/usr/bin:/bin"),
                                                       q("STANDIN_DIR=") + dir.path(), q("STANDIN_MODE=") + mode,
                                                       q("QV_SOURCE_DIR=") + qEnvironmentVariable("QV_SOURCE_DIR")});
    }
    QByteArray recorded(const char* name) const { return test::readAll(dir.path() + QLatin1Char('/') + q(name)); }
    QStringList recordedArguments() const
    {
        // Each argument in the kernel's record ends with a NUL, so the last one is cut off before
        // splitting to avoid an empty extra entry. With python3, the program and two arguments
        // there are four parts, and the last two are returned. The record must exist, because
        // chopping an empty array is not allowed.
        const QList<QByteArray> parts = recorded("cmdline").chopped(1).split('\0');
        QStringList out;
        for (qsizetype i = 2; i < parts.size(); ++i) // python3, the program, then its arguments
            out << QString::fromUtf8(parts[i]);
        return out;
    }
    pid_t recordedPid() const { return pid_t(recorded("pid").toInt()); }
    // Without this, a second turn in the same folder could pass on the files of the one before.
    // Files that don't exist are simply skipped.
    void clearRecords() const
    {
        for (const char* name : {"cmdline", "stdin", "pid"})
            QFile::remove(dir.path() + QLatin1Char('/') + q(name));
    }
    // Looks only at the newest event, so `raised` has to be cleared before another turn; otherwise
    // the previous turn's end would satisfy the wait at once.
    bool settled() const
    {
        return !raised.isEmpty() && raised.last().kind.which() == AgentRunEventKind::Case::settled;
    }
};

} // namespace

TEST_F(ThreadEngineReal, AStreamedAnswerEndsCompletedAndThePromptArrivesByteExact)
{
    // Holds what a shell or an option parser would alter: a leading dash, both kinds of quotes, a
    // variable, backticks, line breaks, a tab and a non-ASCII dash.
    const QString prompt = q("-\"quoted\" 'single' $HOME `tick`\nsecond line\n\ttabbed \u2014 done");
    for (const CodingAgent agent : {CodingAgent(CodingAgent::claude), CodingAgent(CodingAgent::codex)}) {
        SCOPED_TRACE(agent.rawValue().toStdString());
        raised.clear();
        clearRecords();
        auto session = make(std::nullopt, agent);
        // The outer spaces and line break must be trimmed off on sending, while the line breaks
        // and tab inside the prompt stay: the checks below expect `prompt` alone.
        session->setDraft(q("  ") + prompt + q("\n"));
        session->send();
        ASSERT_TRUE(test::waitFor([&] { return settled(); }, 15000));
        EXPECT_EQ(raised.last().kind, AgentRunEventKind::settled(AgentRunOutcome::completed));
        EXPECT_EQ(session->status(), ChatThreadStatus::idle);
        const ChatItem& reply = session->thread().items().last();
        EXPECT_EQ(reply.kind, ChatItem::Kind::assistant);
        EXPECT_TRUE(reply.text.startsWith(q("Hello from the mock \u2014 \u00fcn\u00efc\u00f8d\u00e9 \u2713")));
        EXPECT_FALSE(reply.streaming);
        EXPECT_TRUE(session->thread().resumeCursor());

        const QString system = ThreadSession::systemPrompt(q("Atlas"), workspace.id());
        if (agent == CodingAgent::claude) {
            EXPECT_EQ(recorded("stdin"), prompt.toUtf8() + '\n'); // one line of standard input
            const QStringList args = recordedArguments();
            // If the option were absent, indexOf would give -1 and this would compare the first
            // argument, which fails the test without reading out of range.
            EXPECT_EQ(args.value(args.indexOf(q("--append-system-prompt")) + 1), system);
        } else {
            // Here the system text and the prompt travel together as the last argument, split by a
            // ruled line, and nothing is sent on standard input.
            EXPECT_EQ(recordedArguments().last(), system + q("\n\n---\n\n") + prompt);
            EXPECT_TRUE(recorded("stdin").isEmpty());
        }
    }
}

TEST_F(ThreadEngineReal, AStopEndsTheTurnAsStoppedByYouAndLeavesNoProcess)
{
    struct Case {
        const char* mode;
        // Least time the stop may take. The "ignore" program outlives the terminate signal, so its
        // turn can end only after a grace period and a stronger signal; "honour" leaves the
        // signal's default action, so no minimum applies.
        int atLeastMs;
    };
    for (const Case& c : {Case{"honour", 0}, Case{"ignore", 1400}}) {
        SCOPED_TRACE(c.mode);
        raised.clear();
        clearRecords();
        install(q(c.mode));
        auto session = make();
        sendTurn(*session, q("long job"));
        // The cursor shows that the first output line has been taken in and the pid that the
        // program is up, so the stop lands in the middle of a turn.
        ASSERT_TRUE(test::waitFor([&] { return session->thread().resumeCursor().has_value() && recordedPid() > 0; }));
        const pid_t child = recordedPid();
        QElapsedTimer timer;
        timer.start();
        session->stop();
        ASSERT_TRUE(test::waitFor([&] { return settled(); }, 8000));
        EXPECT_GE(timer.elapsed(), c.atLeastMs);
        EXPECT_EQ(raised.last().kind, AgentRunEventKind::settled(AgentRunOutcome::cancelled));
        EXPECT_EQ(session->status(), ChatThreadStatus::idle);
        EXPECT_EQ(session->thread().items().last().text, q("Stopped by you"));
        EXPECT_EQ(session->thread().items().last().kind, ChatItem::Kind::note);
        // Polled because the settled event may come before the process has gone.
        EXPECT_TRUE(test::waitFor([&] { return !alive(child); }, 3000));
    }
}

TEST_F(ThreadEngineReal, ClosingMidTurnLeavesNoProcessAndNoSettledEvent)
{
    install(q("ignore"));
    auto session = make();
    sendTurn(*session, q("long job"));
    ASSERT_TRUE(test::waitFor([&] { return recordedPid() > 0; }));
    const pid_t child = recordedPid();
    // The session is destroyed right after closing, while its program still ignores the terminate
    // signal, so the forced end can't depend on the session being alive.
    session->close();
    session.reset();
    EXPECT_TRUE(test::waitFor([&] { return !alive(child); }, 3000));
    // The condition never holds, so this just lets 100 ms pass, giving a late settled event the
    // chance to arrive and fail the next check.
    test::waitFor([] { return false; }, 100);
    EXPECT_FALSE(settled());
}

TEST_F(ThreadEngineReal, AFreshThreadThenASwitchToCodexStartsANewEngineWithNoCursor)
{
    auto session = make();
    sendTurn(*session, q("first"));
    ASSERT_TRUE(test::waitFor([&] { return settled(); }, 15000));
    // Makes the last check mean something: there was a cursor that could have leaked into the
    // codex turn.
    ASSERT_TRUE(session->thread().resumeCursor());
    ThreadPaneEngine* claude = session->engineLease()->engine();
    ASSERT_NE(claude, nullptr);

    raised.clear();
    session->startNewThread();
    session->switchProvider(CodingAgent::codex);
    clearRecords();
    sendTurn(*session, q("second"));
    ASSERT_TRUE(test::waitFor([&] { return settled(); }, 15000));
    EXPECT_EQ(raised.last().kind, AgentRunEventKind::settled(AgentRunOutcome::completed));
    ASSERT_NE(session->engineLease()->engine(), nullptr);
    EXPECT_EQ(session->engineLease()->engine()->agent(), CodingAgent(CodingAgent::codex));
    // Higher than the first conversation's generation, so a late retirement of that one leaves
    // this engine alone.
    EXPECT_EQ(session->engineLease()->generation(), 3u);
    const QStringList args = recordedArguments();
    EXPECT_TRUE(args.contains(q("exec")));
    // A fresh `exec` without `resume` shows that the claude conversation's cursor was not passed
    // on.
    EXPECT_FALSE(args.contains(q("resume")));
}

TEST_F(ThreadEngineReal, ATurnThatCannotStartLeavesTheUsersItemAndItsReason)
{
    struct Case {
        const char* name;
        CodingAgent agent;
        // Also the expected length of the user's item, as the prompt is that many one-byte
        // letters: 10 gives ten times "p".
        qsizetype promptBytes;
        QString message;
    };
    const QList<Case> cases{
        {"tool missing", CodingAgent::claude, 10, q("isn't on this computer's PATH")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        raised.clear();
        clearRecords();
        // For a claude case only codex is installed, so the tool under test is the missing one.
        // For another agent both are.
        install(q("replay"), c.agent == CodingAgent::claude ? std::optional<CodingAgent>(CodingAgent::codex) : std::nullopt);
        auto session = make(std::nullopt, c.agent);
        sendTurn(*session, QString(c.promptBytes, QLatin1Char('p')));
        // Checked without a wait: the failure must already be raised when sendTurn returns.
        ASSERT_TRUE(settled());
        EXPECT_EQ(raised.last().kind, AgentRunEventKind::settled(AgentRunOutcome::failed));
        const QList<ChatItem>& items = session->thread().items();
        ASSERT_EQ(items.size(), 2);
        EXPECT_EQ(items[0].kind, ChatItem::Kind::user);
        EXPECT_EQ(items[0].text.size(), c.promptBytes);
        EXPECT_EQ(items[1].kind, ChatItem::Kind::error);
        EXPECT_TRUE(items[1].text.contains(c.message, Qt::CaseInsensitive)) << qPrintable(items[1].text);
        // Unlike a stopped turn, which goes back to idle, a failed start leaves the thread in its
        // error state.
        EXPECT_EQ(session->status(), ChatThreadStatus::error);
        EXPECT_TRUE(recorded("pid").isEmpty()); // nothing was started
    }
}
