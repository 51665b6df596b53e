// Auto driving a stand-in agent on a real pseudo-terminal, against a local decision server.

#include "autopilot/AutoPilotController.h"
#include "autopilot/TerminalAutoPilotPane.h"

#include "notifications/AgentRunEventBus.h"
#include "support/StubAccountServer.h"
#include "terminal/session/TerminalSessionFixture.h"

#include <QJsonDocument>
#include <QJsonObject>

using namespace qv;
using test::StubAccountServer;

namespace {

// Prints a planted secret, goes quiet, logs every byte it reads (and when each read
// returned), and exits once it has read QUIT.
constexpr const char* kStandIn = R"(#!/bin/sh
printf '%s\0' "$@" > "$QV_TEST_OUT/claude.argv"
printf 'working on it\r\nkey %s and ghp_0123456789abcdefghijABCD\r\nready> ' "$QV_TEST_API_TOKEN"
stty raw -echo
log="$QV_TEST_OUT/claude.input"
chunk="$QV_TEST_OUT/claude.chunk"
while dd bs=4096 count=1 of="$chunk" 2>/dev/null; do
  at=$(date +%s%N)
  size=$(wc -c < "$chunk")
  [ "$size" -eq 0 ] && exit 0
  cat "$chunk" >> "$log"
  echo "$at $size" >> "$QV_TEST_OUT/claude.reads"
  if grep -q QUIT "$log"; then exit 0; fi
done
)";

// Waits for the pane to reach the width asked for, prints its environment and a key that
// straddles the right margin, and logs what it is sent.
constexpr const char* kEnvStandIn = R"SH(#!/bin/sh
i=0
while [ "$(stty size | cut -d' ' -f2)" != "$QV_TEST_COLUMNS" ] && [ $i -lt 200 ]; do sleep 0.05; i=$((i+1)); done
env
printf '%s%s\r\n' "$QV_TEST_PAD" "$QV_TEST_API_TOKEN"
printf 'ready> '
stty raw -echo
exec cat > "$QV_TEST_OUT/claude.input"
)SH";

// When the stand-in read the byte at `offset` of its input, in milliseconds.
std::optional<double> readTimeOf(const QString& readsFile, qsizetype offset)
{
    QFile f(readsFile);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    qsizetype end = 0;
    for (const QByteArray& line : f.readAll().split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() != 2)
            continue;
        end += parts[1].toLongLong();
        if (offset < end)
            return parts[0].toLongLong() / 1e6;
    }
    return std::nullopt;
}

const QString kPlanted = QStringLiteral("planted-token-5f3a9c");

QByteArray answer(const QString& prompt)
{
    QJsonObject data{{"action", "prompt"}, {"prompt", prompt}, {"reason", "next step"}};
    return QJsonDocument(QJsonObject{{"success", true}, {"data", data}}).toJson(QJsonDocument::Compact);
}

struct AutoPilotTerminalTest : test::TerminalSessionTest {
    StubAccountServer server;
    AuthEnvironment environment{QUrl(server.url(QStringLiteral("/api"))), QUrl(QStringLiteral("https://quorvantel.one"))};
    AutoPilotController::TokenProvider tokens = [this](AutoPilotController::TokenCompletion done) {
        done(AutoPilotController::Credentials{QStringLiteral("at-1"), environment});
    };

    void SetUp() override
    {
        TerminalSessionTest::SetUp();
        QFile tool(path("bin/claude"));
        ASSERT_TRUE(tool.open(QIODevice::WriteOnly | QIODevice::Truncate));
        tool.write(kStandIn);
        tool.close();
        setToolMode(QStringLiteral("standin"), {QStringLiteral("QV_TEST_API_TOKEN=") + kPlanted});
    }

    std::unique_ptr<AutoPilotController> controllerFor(TerminalSession& session)
    {
        AutoPilotTuning tuning;
        tuning.tick = 0.1;
        tuning.idle = 0.4;
        tuning.firstTurnDelay = 0.2;
        tuning.turnGap = 0.5;
        return std::make_unique<AutoPilotController>(&TerminalAutoPilotPane::of(session),
                                                     std::make_shared<AutoPilotClient>(),
                                                     AgentRunEventBus::shared().events(), tuning);
    }

    bool waitForRequests(qsizetype count, int timeoutMs = 15000)
    {
        return test::waitFor([&] { return server.requests().size() >= count; }, timeoutMs);
    }
};

} // namespace

TEST_F(AutoPilotTerminalTest, DrivesTheAgentTypingPastingAndRelaunching)
{
    TerminalSession& session = open(CodingAgent::claude);
    m_driven.insert(session.id()); // as the registry answers for a driven pane
    auto autopilot = controllerFor(session);

    server.script("/api/autopilot/next", 200, answer(QStringLiteral("first line\nsecond line")));
    autopilot->engage(AutoPilotMode::complete, {}, tokens);
    ASSERT_TRUE(waitForRequests(1));
    // Secrets in the agent's output reach the service masked.
    const QJsonObject first = QJsonDocument::fromJson(server.requests().at(0).body).object();
    const QString transcript = first.value("transcript").toString();
    EXPECT_TRUE(transcript.contains("working on it")) << transcript.toStdString();
    EXPECT_TRUE(transcript.contains("key [redacted] and [redacted]")) << transcript.toStdString();
    EXPECT_FALSE(server.requests().at(0).body.contains(kPlanted.toUtf8()));
    EXPECT_EQ(first.value("os").toString(), "linux");
    EXPECT_EQ(first.value("engine").toString(), "claude");
    server.script("/api/autopilot/next", 200, answer(QStringLiteral("QUIT")));

    // The paste arrives bracketed, and Enter at least 0.15 s after it.
    const QByteArray paste = "\x1b[200~first line\nsecond line\x1b[201~";
    ASSERT_TRUE(test::waitFor([&] {
        QFile f(path("out/claude.input"));
        return f.open(QIODevice::ReadOnly) && f.readAll().startsWith(paste + "\r");
    }));
    std::optional<double> pasted, submitted;
    ASSERT_TRUE(test::waitFor([&] {
        pasted = readTimeOf(path("out/claude.reads"), paste.size() - 1);
        submitted = readTimeOf(path("out/claude.reads"), paste.size());
        return pasted && submitted;
    })) << "the stand-in notes each read after logging its bytes";
    // Less the stand-in's own few milliseconds between a read and its timestamp.
    EXPECT_GE(*submitted - *pasted, 120) << "Enter follows the paste after the submit delay";

    // QUIT makes the stand-in exit; the pane keeps its agent and the next prompt relaunches
    // it, the prompt one argument.
    ASSERT_TRUE(waitForRequests(2));
    const QString relaunch = QStringLiteral("carry on; $(touch pwned) \"quoted\"\nline two");
    server.script("/api/autopilot/next", 200, answer(relaunch));
    ASSERT_TRUE(test::waitFor([&] { return !session.status().isRunning(); }));
    EXPECT_EQ(session.agent(), CodingAgent::claude);
    ASSERT_TRUE(waitForRequests(3));
    ASSERT_TRUE(test::waitFor([&] { return argvOf("claude").contains(relaunch); }));
    EXPECT_EQ(argvOf("claude").constLast(), relaunch);
    EXPECT_FALSE(QFile::exists(path("work/pwned")));
    EXPECT_EQ(autopilot->turnsSent(), 3);
    autopilot->disengage();
}

TEST_F(AutoPilotTerminalTest, APlainShellPaneSendsNothing)
{
    TerminalSession& session = open(CodingAgent::shell);
    auto autopilot = controllerFor(session);
    server.script("/api/autopilot/next", 200, answer(QStringLiteral("rm -rf ~")));
    autopilot->engage(AutoPilotMode::complete, {}, tokens);
    EXPECT_EQ(autopilot->phase(), AutoPilotPhase::off());
    test::waitFor([] { return false; }, 1200);
    EXPECT_EQ(server.connections(), 0);
}

// A real pane at 80 and 200 columns prints a 108-character key and a GitHub token where the
// terminal wraps them; not one run of their characters reaches the decision server. Its
// answer, a shell escape, is never typed.
TEST_F(AutoPilotTerminalTest, WrappedSecretsStayMaskedAndShellEscapesAreNotTyped)
{
    const QString key = QStringLiteral("qvk_") + QStringLiteral("Zr8Lq2Wm7Tx4Pc9Vb3Hn6Jd1Kf5Gs0Ya").repeated(4).left(104);
    const QString gitHub = QStringLiteral("ghp_0123456789abcdefghijABCDwxyz");
    auto showsPartOf = [](const QByteArray& sent, const QString& secret) {
        for (qsizetype i = 0; i + 6 <= secret.size(); ++i)
            if (sent.contains(secret.mid(i, 6).toUtf8()))
                return true;
        return false;
    };
    for (const int columns : {80, 200}) {
        SCOPED_TRACE(columns);
        QFile tool(path("bin/claude"));
        ASSERT_TRUE(tool.open(QIODevice::WriteOnly | QIODevice::Truncate));
        tool.write(kEnvStandIn);
        tool.close();
        QFile::remove(path("out/claude.input"));
        // "QV_TEST_NOTE=" and its filler put the token across the margin.
        setToolMode(QStringLiteral("standin"),
                    {QStringLiteral("QV_TEST_API_TOKEN=") + key, QStringLiteral("QV_TEST_COLUMNS=%1").arg(columns),
                     QStringLiteral("QV_TEST_PAD=") + QString(columns - 50, u'.'),
                     QStringLiteral("QV_TEST_NOTE=") + QString(columns - 23, u'=') + gitHub});
        TerminalSession& session = open(CodingAgent::claude);
        session.terminalView()->terminal()->resize(columns, 30);
        ASSERT_TRUE(test::waitFor([&] { return screenText(session).contains("ready>"); })) << screenText(session).toStdString();
        ASSERT_EQ(session.terminalView()->terminal()->screen().columns(), columns);

        const qsizetype before = server.requests().size();
        server.script("/api/autopilot/next", 200, answer(QStringLiteral("!rm -rf ~")));
        auto autopilot = controllerFor(session);
        autopilot->engage(AutoPilotMode::complete, {}, tokens);
        ASSERT_TRUE(waitForRequests(before + 2)) << "the run goes on after the refusal";
        const QByteArray body = server.requests().at(before).body;
        const QString transcript = QJsonDocument::fromJson(body).object().value("transcript").toString();
        EXPECT_TRUE(transcript.contains("QV_TEST_API_TOKEN=[redacted]")) << transcript.toStdString();
        EXPECT_TRUE(transcript.contains(QString(columns - 50, u'.') + "[redacted]")) << transcript.toStdString();
        EXPECT_TRUE(transcript.contains("==[redacted]")) << transcript.toStdString();
        EXPECT_FALSE(showsPartOf(body, key));
        EXPECT_FALSE(showsPartOf(body, gitHub));
        EXPECT_TRUE(autopilot->lastReason().contains("!rm -rf ~")) << autopilot->lastReason().toStdString();
        QFile typed(path("out/claude.input"));
        EXPECT_TRUE(!typed.open(QIODevice::ReadOnly) || typed.readAll().isEmpty());
        autopilot->disengage();
        session.shutdown(true);
    }
}
