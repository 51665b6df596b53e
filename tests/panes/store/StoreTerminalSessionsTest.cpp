#include "panes/NewPaneMenu.h"
#include "panes/store/LiveTerminalSession.h"
#include "panes/store/SessionStoreOpeners.h"
#include "panes/store/SessionStore.h"
#include "panes/store/StoreTestSupport.h"
#include "TerminalFleet.h"
#include "terminal/TerminalProcessSupervisor.h"
#include "terminal/TerminalTestSupport.h"
#include "terminal/agents/AgentLaunchCache.h"
#include "terminal/hooks/AgentTitleListener.h"
#include "telemetry/analytics/Analytics.h"
#include "telemetry/analytics/RecordingAnalyticsBackend.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/prctl.h>
#include <sys/wait.h>

using namespace qv;
using qv::test::processGone;
using qv::test::waitFor;
using qv::test::workspaceAt;

namespace {

// Real terminal sessions in two workspace folders, each pane's process started through a
// shell of the test's choosing, with hooks going to a listener of the test's own.
class StoreTerminalSessions : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(a.isValid() && b.isValid() && scratch.isValid());
        silentShell = scratch.filePath("silent-shell");
        QFile script(silentShell);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\nexec sleep 600\n");
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        listener = std::make_unique<AgentTitleListener>(
            [dir = scratch.filePath("run")]() -> Expected<QString, QString> {
                QDir().mkpath(dir);
                return dir;
            });
    }

    std::shared_ptr<TerminalSessionFactory> factory(const QString& shell, AgentLaunchCache* tools = nullptr)
    {
        TerminalSessionServices services = TerminalSessionServices::standard();
        services.loginShell = [shell] { return shell; };
        services.hooks = listener.get();
        if (tools)
            services.launchCache = tools;
        return std::make_shared<TerminalSessionFactory>(services);
    }

    static QList<TerminalSession*> pool(const SessionStore& store, const QString& key)
    {
        QList<TerminalSession*> out;
        for (LiveTerminal* shell : store.prewarmedShellsByWorkspace().value(key))
            out << &static_cast<LiveTerminalSession*>(shell)->session();
        return out;
    }

    static pid_t shellPid(TerminalSession& session)
    {
        TerminalProcess* process = session.terminalView()->terminal()->process();
        return process ? process->shellPid() : -1;
    }

    QTemporaryDir a, b, scratch;
    QString silentShell;
    std::unique_ptr<AgentTitleListener> listener;
    AgentLaunchCache tools;
};

} // namespace

TEST_F(StoreTerminalSessions, PrewarmingStartsOneShellThenASecondAfterItsPromptAndSwitchingStopsThem)
{
    SessionStore store(std::nullopt, SessionStoreServices{factory("/bin/sh"), {}, {}});
    const Workspace wa = workspaceAt(a.path());

    store.activatePrewarm(wa);
    store.activatePrewarm(wa);
    ASSERT_EQ(pool(store, a.path()).size(), 1);
    ASSERT_TRUE(waitFor([&] { return pool(store, a.path()).size() == 2; }));
    ASSERT_TRUE(waitFor([&] { return pool(store, a.path())[1]->hasReceivedOutput(); }));
    store.activatePrewarm(wa);
    EXPECT_EQ(pool(store, a.path()).size(), 2);
    for (TerminalSession* shell : pool(store, a.path())) {
        EXPECT_EQ(shell->agent(), CodingAgent::shell);
        EXPECT_EQ(shell->workspaceID(), a.path());
    }

    std::vector<pid_t> aShells;
    for (TerminalSession* shell : pool(store, a.path()))
        aShells.push_back(shellPid(*shell));
    for (pid_t pid : aShells)
        ASSERT_GT(pid, 1);

    store.activatePrewarm(workspaceAt(b.path()));
    EXPECT_EQ(store.activePrewarmWorkspaceID(), b.path());
    EXPECT_TRUE(pool(store, a.path()).isEmpty());
    ASSERT_EQ(pool(store, b.path()).size(), 1);
    for (pid_t pid : aShells) {
        EXPECT_TRUE(waitFor([&] { return processGone(pid); })) << pid;
        EXPECT_TRUE(waitFor([&] { return TerminalProcessSupervisor::sessionProcessGroups(pid).empty(); })) << pid;
    }
    const pid_t bShell = shellPid(*pool(store, b.path())[0]);
    EXPECT_FALSE(processGone(bShell));
    store.discardPrewarmedShells();
    EXPECT_TRUE(waitFor([&] { return processGone(bShell); }));
}

TEST_F(StoreTerminalSessions, SilentShellKeepsThePoolAtOne)
{
    SessionStore store(std::nullopt, SessionStoreServices{factory(silentShell), {}, {}});
    const Workspace wa = workspaceAt(a.path());
    store.activatePrewarm(wa);
    ASSERT_EQ(pool(store, a.path()).size(), 1);
    const pid_t pid = shellPid(*pool(store, a.path())[0]);
    ASSERT_GT(pid, 1);
    waitFor([] { return false; }, 500); // long enough for a prompt, had there been one
    store.activatePrewarm(wa);
    store.prewarm(wa);
    EXPECT_EQ(pool(store, a.path()).size(), 1);
    EXPECT_FALSE(pool(store, a.path())[0]->hasReceivedOutput());
    EXPECT_FALSE(processGone(pid));
    store.discardPrewarmedShells();
    EXPECT_TRUE(waitFor([&] { return processGone(pid); }));
}

// Removing a terminal pane ends its process groups and drops its hook registration and
// hook-settings file.
TEST_F(StoreTerminalSessions, RemovalStopsTheProcessAndForgetsTheHooks)
{
    // The agent's tool keeps running until the pane goes: one that quit would leave a shell,
    // which has no hooks.
    tools.store({{CodingAgent::claude, silentShell}}, {QStringLiteral("PATH=/usr/bin:/bin")});
    auto terminals = factory("/bin/sh", &tools);
    SessionStore store(std::nullopt, SessionStoreServices{terminals, {}, {}});
    LiveTerminalLaunch launch;
    launch.agent = CodingAgent::claude;
    launch.workspace = workspaceAt(a.path());
    launch.id = QUuid::createUuid();
    LiveTerminal* agentPane = store.appendTerminal(terminals->make(launch));
    launch.agent = CodingAgent::shell;
    launch.id = QUuid::createUuid();
    LiveTerminal* shellPane = store.appendTerminal(terminals->make(launch));
    TerminalSession& shell = static_cast<LiveTerminalSession*>(shellPane)->session();
    ASSERT_TRUE(waitFor([&] { return shell.hasReceivedOutput(); }));
    const pid_t pid = shellPid(shell);

    const QUuid agentID = agentPane->id();
    ASSERT_TRUE(listener->isRegistered(agentID));
    const QStringList hookFiles = QDir(listener->hookFolder()).entryList(QDir::Files);
    ASSERT_FALSE(hookFiles.filter(agentID.toString(QUuid::WithoutBraces).toUpper()).isEmpty()) << hookFiles.join(' ').toStdString();

    store.closeWorkspace(workspaceAt(a.path()));
    EXPECT_TRUE(store.sessions().isEmpty());
    EXPECT_FALSE(listener->isRegistered(agentID));
    EXPECT_TRUE(QDir(listener->hookFolder()).entryList(QDir::Files).filter(agentID.toString(QUuid::WithoutBraces).toUpper()).isEmpty());
    EXPECT_TRUE(waitFor([&] { return processGone(pid); }));
}

// A prewarmed shell is numbered after the workspace's live shell panes; agent panes and
// other workspaces' shells do not count.
TEST_F(StoreTerminalSessions, PrewarmedShellIsNumberedAfterTheLiveShellPanes)
{
    auto terminals = factory(silentShell);
    SessionStore store(std::nullopt, SessionStoreServices{terminals, {}, {}});
    const struct {
        CodingAgent agent;
        const QTemporaryDir& folder;
    } panes[] = {{CodingAgent::shell, a}, {CodingAgent::gemini, a}, {CodingAgent::shell, b}, {CodingAgent::shell, a}};
    for (const auto& pane : panes) {
        LiveTerminalLaunch launch;
        launch.agent = pane.agent;
        launch.workspace = workspaceAt(pane.folder.path());
        launch.id = QUuid::createUuid();
        store.appendTerminal(terminals->make(launch));
    }
    store.activatePrewarm(workspaceAt(a.path()));
    ASSERT_EQ(pool(store, a.path()).size(), 1);
    EXPECT_EQ(pool(store, a.path())[0]->baseTitle(), CodingAgent(CodingAgent::shell).displayName() + " 3");

    store.removeSessions([](const PaneOccupant&) { return true; });
    store.discardPrewarmedShells();
}

// The store's hooks on a real session: a continuity change is announced as a change of the
// store, and focus moves the tab's focus to the pane.
TEST_F(StoreTerminalSessions, SessionChangesReachTheStore)
{
    auto terminals = factory(silentShell);
    SessionStore store(std::nullopt, SessionStoreServices{terminals, {}, {}});
    LiveTerminalLaunch launch;
    launch.workspace = workspaceAt(a.path());
    launch.id = QUuid::createUuid();
    LiveTerminal* pane = store.appendTerminal(terminals->make(launch));
    store.installTerminalHooks(*pane);
    const QUuid other = QUuid::createUuid();
    store.mutateLedger([&](TabLedger& ledger) {
        ledger.addTab(a.path(), other);
        ledger.insertSession(a.path(), SplitAxis::vertical, pane->id());
        ledger.focus(other);
    });
    TerminalSession& session = static_cast<LiveTerminalSession*>(pane)->session();

    QSignalSpy announcements(&store, &SessionStore::willChange);
    session.setContinuity(TerminalContinuity{CodingAgent::claude, QUuid::createUuid()});
    session.setContinuity(session.continuity()); // unchanged: the session reports nothing
    EXPECT_EQ(announcements.count(), 1);
    ASSERT_TRUE(session.onFocus);
    session.onFocus(session);
    EXPECT_EQ(store.focusedPaneID(workspaceAt(a.path())), pane->id());
    EXPECT_EQ(announcements.count(), 2);
    // Shutting the session down reports nothing of its own: the removal's six writes only.
    store.removeSessions([](const PaneOccupant&) { return true; });
    EXPECT_EQ(announcements.count(), 8);
}

TEST(LiveTerminalSessionGhost, LivenessFollowsTheActivity)
{
    using Liveness = PaneDragGhost::Liveness;
    const struct {
        SessionActivity activity;
        Liveness liveness;
    } cases[] = {
        {SessionActivity::of(SessionActivity::working), Liveness::running},
        {SessionActivity::of(SessionActivity::needsInput), Liveness::running},
        {SessionActivity::of(SessionActivity::idle), Liveness::idle},
        {SessionActivity::makeExited(0), Liveness::idle},
        {SessionActivity::makeExited(1), Liveness::failed},
        {SessionActivity::makeExited(137), Liveness::failed},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LiveTerminalSession::liveness(c.activity), c.liveness) << int(c.activity.kind) << " " << c.activity.code;
}

namespace {

// Every process of the given sessions, zombies included.
std::vector<pid_t> processesInSessions(const std::vector<pid_t>& sessions, bool liveOnly)
{
    std::vector<pid_t> found;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool isPid = false;
        const pid_t pid = entry.toInt(&isPid);
        if (!isPid)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() < 4 || (liveOnly && fields[0] == "Z"))
            continue;
        if (std::find(sessions.begin(), sessions.end(), pid_t(fields[3].toInt())) != sessions.end())
            found.push_back(pid);
    }
    return found;
}

} // namespace

// 32 panes and a full pool, half of them with a job only SIGKILL ends, one pane closed
// gracefully just before: a quit through the termination path leaves no process of theirs
// alive and no zombie. This test adopts the jobs orphaned by the quit, so that it can see
// them reaped.
TEST(StoreQuit, QuittingLeavesNoProcessOfAnyPaneBehind)
{
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    QProcess probe;
    probe.start(qEnvironmentVariable("QV_TEST_BIN_DIR") + QStringLiteral("/panes_quit_probe"), {QStringLiteral("32")});
    ASSERT_TRUE(probe.waitForFinished(120000)) << probe.readAllStandardError().right(2000).toStdString();
    const QString out = QString::fromUtf8(probe.readAllStandardOutput());
    EXPECT_EQ(probe.exitCode(), 0) << probe.readAllStandardError().right(2000).toStdString();

    std::vector<pid_t> sessions;
    int zombies = -1;
    for (const QString& line : out.split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("sessions:")))
            for (const QString& word : line.mid(9).split(QLatin1Char(' '), Qt::SkipEmptyParts))
                sessions.push_back(word.toInt());
        if (line.startsWith(QLatin1String("zombies:")))
            zombies = line.mid(8).trimmed().toInt();
    }
    ASSERT_EQ(sessions.size(), 34u) << out.toStdString();
    EXPECT_EQ(zombies, 0) << "every pane's shell was reaped before the exit";
    // SIGKILL went out before the probe exited; the kernel may take a moment to finish them.
    EXPECT_TRUE(waitFor([&] { return processesInSessions(sessions, true).empty(); }, 3000));
    EXPECT_TRUE(waitFor([&] {
        int status = 0;
        while (waitpid(-1, &status, WNOHANG) > 0) {
        }
        return processesInSessions(sessions, false).empty();
    }, 3000));
    prctl(PR_SET_CHILD_SUBREAPER, 0);
}

// 32 panes whose shells end on the hang-up: the quit ends every pane's process group, and
// reaps each shell, within 100 ms.
TEST(StoreQuit, QuittingEndsEveryPanesGroupWithinATenthOfASecond)
{
    QProcess probe;
    probe.start(qEnvironmentVariable("QV_TEST_BIN_DIR") + QStringLiteral("/panes_quit_probe"),
                {QStringLiteral("32"), QStringLiteral("plain")});
    ASSERT_TRUE(probe.waitForFinished(120000)) << probe.readAllStandardError().right(2000).toStdString();
    const QString out = QString::fromUtf8(probe.readAllStandardOutput());
    EXPECT_EQ(probe.exitCode(), 0) << probe.readAllStandardError().right(2000).toStdString();
    std::vector<pid_t> sessions;
    int quitMs = -1;
    for (const QString& line : out.split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("sessions:")))
            for (const QString& word : line.mid(9).split(QLatin1Char(' '), Qt::SkipEmptyParts))
                sessions.push_back(word.toInt());
        if (line.startsWith(QLatin1String("quit-ms:")))
            quitMs = line.mid(8).trimmed().toInt();
    }
    ASSERT_EQ(sessions.size(), 34u) << out.toStdString();
    ASSERT_GE(quitMs, 0) << out.toStdString();
    EXPECT_LE(quitMs, 100) << "the termination hooks took " << quitMs << " ms";
    EXPECT_TRUE(processesInSessions(sessions, true).empty()) << "a pane's process outlived the quit";
}

// A window released without a quit: its panes close with the grace, so a pane's job in a
// group of its own that ignores SIGHUP and SIGTERM lives on through it (alive at 1.4 s) and
// ends with the SIGKILL at 1.5 s; the release itself waits for none of it.
TEST(StoreRelease, AReleasedWindowsPanesLiveThroughTheGraceAndEndAfterIt)
{
    test::TerminalFleet fleet;
    ASSERT_TRUE(fleet.open(2));
    LiveTerminal* stubborn = fleet.stubbornPane();
    ASSERT_TRUE(stubborn);
    const std::vector<pid_t> session{test::TerminalFleet::shellPid(stubborn)};
    ASSERT_GE(processesInSessions(session, true).size(), 2u) << "the shell and its job";

    QElapsedTimer clock;
    clock.start();
    fleet.store->closeAll(false);
    EXPECT_LT(clock.elapsed(), 200) << "the release returns before the grace";
    waitFor([&] { return clock.elapsed() >= 1400; }, 3000);
    EXPECT_FALSE(processesInSessions(session, true).empty()) << "the grace keeps the job";
    ASSERT_TRUE(waitFor([&] { return processesInSessions(session, true).empty(); }, 5000));
    EXPECT_LE(clock.elapsed(), 1600) << "the SIGKILL after the grace ended them at " << clock.elapsed() << " ms";
}

// The new-pane menu on the real store: "Terminal" and an agent row each start one real pty
// beside the pane whose menu was used, and record one "pane_opened".
TEST_F(StoreTerminalSessions, NewPaneMenuOpensRealTerminalsBesideItsPane)
{
    auto backend = std::make_shared<RecordingAnalyticsBackend>();
    Analytics::OverrideScope scope(backend);
    tools.store({{CodingAgent::gemini, silentShell}}, {QStringLiteral("PATH=/usr/bin:/bin")});
    auto terminals = factory("/bin/sh", &tools);
    SessionStore store(std::nullopt, SessionStoreServices{terminals, {}, {}});
    SessionStoreOpeners openers(store);
    const Workspace workspace = workspaceAt(a.path());

    LiveTerminal* anchor = store.openTerminal(CodingAgent::shell, workspace);
    ASSERT_NE(anchor, nullptr);
    store.mutateLedger([&](TabLedger& ledger) { ledger.addTab(workspace.id(), anchor->id()); });
    // A second tab, active, so that the menu has to bring the anchor's tab back first.
    LiveTerminal* elsewhere = store.openTerminal(CodingAgent::shell, workspace);
    store.mutateLedger([&](TabLedger& ledger) { ledger.addTab(workspace.id(), elsewhere->id()); });

    const NewPaneMenu menu{workspace, &openers, anchor->id(), {}, {}};
    menu.openTerminal(CodingAgent::shell, SplitAxis::vertical);
    menu.openTerminal(CodingAgent::gemini, SplitAxis::vertical);

    ASSERT_EQ(store.sessions().size(), 4);
    QList<TerminalSession*> opened;
    for (LiveTerminal* terminal : store.sessions().mid(2)) {
        EXPECT_TRUE(store.isPaneInSplit(terminal->id()));
        opened << &static_cast<LiveTerminalSession*>(terminal)->session();
    }
    EXPECT_TRUE(store.isPaneInSplit(anchor->id()));
    EXPECT_FALSE(store.isPaneInSplit(elsewhere->id()));
    EXPECT_EQ(store.focusedPaneID(workspace), store.sessions().last()->id());
    for (TerminalSession* session : opened)
        EXPECT_TRUE(waitFor([&] { return shellPid(*session) > 0; }));
    EXPECT_EQ(opened[1]->agent(), CodingAgent(CodingAgent::gemini));

    QStringList events;
    for (const auto& call : backend->captures())
        events << call.event + ":" + *call.properties.value("agent").stringValue();
    EXPECT_EQ(events, (QStringList{"pane_opened:shell", "pane_opened:gemini"}));

    store.removeSessions([](const PaneOccupant&) { return true; });
}

// A hand-off reads what the terminal shows: the screen with its scrollback, the alternate
// screen alone while a full-screen program holds it, and the normal screen again after.
TEST_F(StoreTerminalSessions, HandoffCapturesTheActiveBufferOfARealTerminal)
{
    const QString script = scratch.filePath("screens");
    const QString go1 = scratch.filePath("go1"), go2 = scratch.filePath("go2");
    QFile file(script);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QStringLiteral("#!/bin/sh\n"
                              "printf 'alpha\\n\\n\\n\\n   beta  \\n'\n"
                              "while [ ! -e '%1' ]; do sleep 0.02; done\n"
                              "printf '\\033[?1049h\\033[HFULLSCREEN'\n"
                              "while [ ! -e '%2' ]; do sleep 0.02; done\n"
                              "printf '\\033[?1049lafter\\n'\n"
                              "exec sleep 600\n")
                   .arg(go1, go2)
                   .toUtf8());
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    SessionStore store(std::nullopt, SessionStoreServices{factory(script), {}, {}});
    const Workspace workspace = workspaceAt(a.path());
    LiveTerminal* pane = store.openTerminal(CodingAgent::shell, workspace, std::nullopt, std::nullopt, QUuid::createUuid());
    ASSERT_NE(pane, nullptr);
    auto capture = [&] { return HandoffDraft::fromTerminal(*pane, workspace).transcript; };

    ASSERT_TRUE(waitFor([&] { return capture().contains(QLatin1String("beta")); })) << capture().toStdString();
    EXPECT_EQ(capture(), QStringLiteral("alpha\n\nbeta"));

    QFile(go1).open(QIODevice::WriteOnly);
    ASSERT_TRUE(waitFor([&] { return capture().contains(QLatin1String("FULLSCREEN")); })) << capture().toStdString();
    EXPECT_EQ(capture(), QStringLiteral("FULLSCREEN"));

    QFile(go2).open(QIODevice::WriteOnly);
    ASSERT_TRUE(waitFor([&] { return capture().contains(QLatin1String("after")); })) << capture().toStdString();
    EXPECT_EQ(capture(), QStringLiteral("alpha\n\nbeta\nafter"));
    store.closeAll(true);
}
