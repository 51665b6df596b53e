#include "panes/store/LiveTerminalSession.h"
#include "panes/store/SessionStore.h"
#include "panes/store/StoreTestSupport.h"
#include "session/persistence/SessionPersistenceController.h"
#include "terminal/agents/AgentLaunchCache.h"
#include "terminal/session/AgentResumeTranscripts.h"

#include "support/EventLoopWait.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace qv;
using qv::test::waitFor;
using qv::test::workspaceAt;

namespace {

// Stand-in Claude Code and Codex: each appends its arguments as one line (in one write, so
// tools starting together do not interleave), then idles like a tool waiting for input.
constexpr const char* kToolScript = R"(#!/bin/sh
line=$(printf '%s\037' "$@")
printf '%s\n' "$line" >> "$QV_TEST_OUT/$(basename "$0").argv"
exec sleep 60
)";

// A login shell that runs agent command lines through /bin/sh and, interactively, notes the
// folder it starts in, then reports its folder before every prompt the way shell
// integration does and runs what is typed.
constexpr const char* kShellScript = R"(#!/bin/sh
for a in "$@"; do [ "$a" = -c ] && exec /bin/sh "$@"; done
pwd >> "$QV_TEST_OUT/shell.pwd"
while :; do
  printf '\033]7;file://localhost%s\007$ ' "$PWD"
  IFS= read -r line || exit 0
  eval "$line"
done
)";

// One run of the app's window: real terminal panes on stand-in tools in a store saved by
// the persistence controller to a real folder, with agent transcripts under a temp HOME.
struct AppRun {
    AppRun(const QString& root, AgentLaunchCache& tools)
    {
        TerminalSessionServices services = TerminalSessionServices::standard();
        services.loginShell = [root] { return root + QStringLiteral("/bin/sh-standin"); };
        services.launchCache = &tools;
        terminals = std::make_shared<TerminalSessionFactory>(services);
        store = std::make_unique<SessionStore>(std::nullopt, SessionStoreServices{terminals, {}, {}});
        SessionSnapshotDisk disk;
        disk.url = root + QStringLiteral("/data/session.json");
        controller = std::make_unique<SessionPersistenceController>(
            disk, AgentResumeTranscripts::forHome(root + QStringLiteral("/home")));
    }
    ~AppRun()
    {
        controller->waitForWrites();
        store->closeAll(true);
    }
    void start(const QList<Workspace>& workspaces)
    {
        bool finished = false;
        QObject::connect(controller.get(), &SessionPersistenceController::restoreFinished, [&] { finished = true; });
        controller->restore(*store, [workspaces] { return workspaces; });
        EXPECT_TRUE(waitFor([&] { return finished; }));
        controller->observe(*store);
    }
    TerminalSession& session(const QUuid& id)
    {
        LiveTerminal* terminal = store->terminalSession(id);
        EXPECT_NE(terminal, nullptr);
        return static_cast<LiveTerminalSession*>(terminal)->session();
    }

    std::shared_ptr<TerminalSessionFactory> terminals;
    std::unique_ptr<SessionStore> store;
    std::unique_ptr<SessionPersistenceController> controller;
};

class TerminalRestart : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        QDir root(dir.path());
        for (const char* sub : {"work/sub", "work/gone", "bin", "out", "home", "data"})
            ASSERT_TRUE(root.mkpath(QString::fromLatin1(sub)));
        writeScript("bin/claude", kToolScript);
        writeScript("bin/codex", kToolScript);
        writeScript("bin/sh-standin", kShellScript);
        tools.store({{CodingAgent::claude, path("bin/claude")}, {CodingAgent::codex, path("bin/codex")}},
                    {"QV_TEST_OUT=" + path("out"), "HOME=" + path("home"), "PATH=/usr/bin:/bin"});
    }
    void writeScript(const QString& relative, const char* text)
    {
        QFile f(path(relative));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    QString path(const QString& relative) const { return QDir(dir.path()).filePath(relative); }

    // Opens a pane of the agent in a tab of its own.
    QUuid open(AppRun& run, CodingAgent agent)
    {
        LiveTerminal* pane = run.store->openTerminal(agent, workspace, std::nullopt, std::nullopt, QUuid::createUuid());
        EXPECT_NE(pane, nullptr);
        const QUuid id = pane ? pane->id() : QUuid();
        run.store->mutateLedger([&](TabLedger& ledger) { ledger.addTab(workspace.id(), id); });
        return id;
    }

    // The conversation arguments of each launch of the tool so far (none when it was started
    // without one), once there are `count`.
    QList<QStringList> launchesOf(const QString& tool, int count)
    {
        QList<QStringList> launches;
        EXPECT_TRUE(waitFor([&] {
            launches.clear();
            QFile f(path("out/" + tool + ".argv"));
            if (f.open(QIODevice::ReadOnly))
                for (const QByteArray& line : f.readAll().split('\n'))
                    if (!line.isEmpty()) {
                        QStringList argv = QString::fromUtf8(line).split(QChar(0x1f));
                        argv.removeLast(); // after the last separator
                        // The app's own hook settings come before the conversation.
                        QStringList conversation;
                        for (qsizetype i = 0; i + 1 < argv.size(); ++i)
                            if (argv[i] == u"--session-id" || argv[i] == u"--resume" || argv[i] == u"resume")
                                conversation = argv.mid(i, 2);
                        launches << conversation;
                    }
            return launches.size() >= count;
        })) << tool.toStdString();
        std::sort(launches.begin(), launches.end());
        return launches;
    }

    QStringList startFolders()
    {
        QFile f(path("out/shell.pwd"));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts) : QStringList{};
    }

    QTemporaryDir dir;
    AgentLaunchCache tools;
    Workspace workspace = workspaceAt(QDir(dir.path()).filePath("work"));
};

} // namespace

// Two Claude Code panes, one Codex pane and two shells are saved and the app starts again.
// Claude Code resumes with `--resume <id>` while its transcript is there and starts a new
// conversation under a fresh id once it is gone; Codex resumes with `resume <id>`; a shell
// comes back in the folder it had moved to, or in the workspace folder once that is gone.
TEST_F(TerminalRestart, AgentsResumeTheirConversationsAndShellsTheirFolders)
{
    const auto text = [](const QUuid& id) { return id.toString(QUuid::WithoutBraces); };
    const QUuid codexID = QUuid::createUuid();
    QUuid kept, lost, codex, inSub, inGone;
    QUuid keptConversation, lostConversation;
    {
        AppRun first(dir.path(), tools);
        first.start({workspace});
        kept = open(first, CodingAgent::claude);
        lost = open(first, CodingAgent::claude);
        codex = open(first, CodingAgent::codex);
        inSub = open(first, CodingAgent::shell);
        inGone = open(first, CodingAgent::shell);

        // A new Claude Code pane starts a conversation under an id of ours.
        ASSERT_TRUE(first.session(kept).continuity() && first.session(lost).continuity());
        keptConversation = first.session(kept).continuity()->nativeSessionID;
        lostConversation = first.session(lost).continuity()->nativeSessionID;
        QList<QStringList> expected{{"--session-id", text(keptConversation)}, {"--session-id", text(lostConversation)}};
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(launchesOf("claude", 2), expected);
        // Codex starts bare and reports its own id later, through its hooks.
        EXPECT_EQ(launchesOf("codex", 1), QList<QStringList>{QStringList{}});
        first.session(codex).setContinuity(TerminalContinuity{CodingAgent::codex, codexID});

        ASSERT_TRUE(waitFor([&] { return startFolders().size() == 2; }));
        first.session(inSub).sendText(QStringLiteral("cd sub\n"));
        first.session(inGone).sendText(QStringLiteral("cd gone\n"));
        ASSERT_TRUE(waitFor([&] {
            return first.session(inSub).currentDirectory() == path("work/sub")
                && first.session(inGone).currentDirectory() == path("work/gone");
        }));
        first.controller->flushNow(*first.store);
        ASSERT_EQ(first.controller->lastErrorText(), QString());
    }
    ASSERT_TRUE(QFileInfo::exists(path("data/session.json")));

    const auto touch = [](const QString& file) {
        QDir().mkpath(QFileInfo(file).absolutePath());
        QFile f(file);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly)) << file.toStdString();
    };
    touch(path("home/.claude/projects/-work/" + text(keptConversation) + ".jsonl"));
    touch(path("home/.codex/sessions/2026/01/02/rollout-2026-01-02T10-00-00-" + text(codexID) + ".jsonl"));
    ASSERT_TRUE(QDir(path("work/gone")).removeRecursively());
    ASSERT_TRUE(QDir(path("out")).removeRecursively() && QDir().mkpath(path("out")));

    AppRun second(dir.path(), tools);
    second.start({workspace});
    QList<QUuid> restored;
    for (const PaneTab& tab : second.store->ledger().tabs())
        restored += tab.root().sessionIDs();
    ASSERT_EQ(restored, (QList<QUuid>{kept, lost, codex, inSub, inGone}));

    // The transcript still there is resumed; the one gone gets a new conversation.
    ASSERT_TRUE(second.session(lost).continuity());
    const QUuid renewed = second.session(lost).continuity()->nativeSessionID;
    EXPECT_NE(renewed, lostConversation);
    QList<QStringList> expected{{"--resume", text(keptConversation)}, {"--session-id", text(renewed)}};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(launchesOf("claude", 2), expected);
    EXPECT_EQ(launchesOf("codex", 1), (QList<QStringList>{{"resume", text(codexID)}}));

    ASSERT_TRUE(waitFor([&] { return startFolders().size() == 2; }));
    QStringList folders = startFolders();
    folders.sort();
    EXPECT_EQ(folders, (QStringList{path("work"), path("work/sub")}));
}
