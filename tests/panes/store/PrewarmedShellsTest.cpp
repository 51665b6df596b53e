/*
 * Runs the store's pool of prewarmed shells with real processes in two temporary folders.
 * activatePrewarm() starts one shell for a workspace, the first output of that shell starts a
 * second, and activating another workspace ends the old pool. The tests follow this through the
 * factory's list of terminals, the store's pools and the process ids. Output and process exit
 * arrive in their own time, hence the waits, and each test discards the pool at its end so that no
 * shell is left running.
 */
#include "panes/store/SessionStore.h"
#include "panes/store/ShellTerminal.h"
#include "panes/store/StoreTestSupport.h"
#include "terminal/TerminalProcessSupervisor.h"
#include "terminal/TerminalTestSupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace qv;
using qv::test::processGone;
using qv::test::ShellTerminal;
using qv::test::ShellTerminalFactory;
using qv::test::waitFor;
using qv::test::workspaceAt;

namespace {

// Real shells on pseudo-terminals in two workspace folders.
class PrewarmedShells : public testing::Test {
protected:
    void SetUp() override
    {
        // This sits in SetUp() because a fatal assertion returns from its function, which
        // GoogleTest does not allow in a constructor.
        ASSERT_TRUE(a.isValid() && b.isValid());
    }

    // PS1 gives the interactive shell a prompt to print, and that output is what sets off the
    // second shell.
    static QStringList environment() { return {"PATH=/usr/bin:/bin", "PS1=ready$ ", "LANG=C.UTF-8"}; }

    // A folder without a pool gives an empty list. The cast is unchecked and holds because the
    // stores in these tests get their terminals from a ShellTerminalFactory.
    QList<ShellTerminal*> pool(const SessionStore& store, const QTemporaryDir& dir)
    {
        QList<ShellTerminal*> out;
        for (LiveTerminal* shell : store.prewarmedShellsByWorkspace().value(dir.path()))
            out << static_cast<ShellTerminal*>(shell);
        return out;
    }

    QTemporaryDir a, b;
};

} // namespace

TEST_F(PrewarmedShells, OneThenTwoAfterTheFirstPromptAndSwitchingStopsTheOldPool)
{
    auto shells = std::make_shared<ShellTerminalFactory>("/bin/sh", QStringList{"-i"}, environment());
    SessionStore store(std::nullopt, SessionStoreServices{shells, {}, {}});
    const Workspace wa = workspaceAt(a.path());

    store.activatePrewarm(wa);
    store.activatePrewarm(wa);
    ASSERT_EQ(shells->made.size(), 1);
    ASSERT_TRUE(shells->made[0]->spawned());
    // Its prompt starts the second one; the second's prompt starts nothing more.
    ASSERT_TRUE(waitFor([&] { return shells->made.size() == 2; }));
    // Waiting for the second prompt gives it the chance to start a third shell, without which the
    // count of two below would prove little.
    ASSERT_TRUE(waitFor([&] { return shells->made[1]->hasReceivedOutput(); }));
    store.activatePrewarm(wa);
    EXPECT_EQ(shells->made.size(), 2);
    EXPECT_EQ(pool(store, a).size(), 2);

    // The process ids are copied now because switching workspaces drops the terminals that could
    // tell them.
    std::vector<pid_t> aShells;
    for (ShellTerminal* shell : pool(store, a))
        aShells.push_back(shell->shellPid());
    // Both must be alive here, or finding them gone later would say nothing about the switch.
    for (pid_t pid : aShells)
        ASSERT_FALSE(processGone(pid));

    store.activatePrewarm(workspaceAt(b.path()));
    EXPECT_EQ(store.activePrewarmWorkspaceID(), b.path());
    EXPECT_TRUE(pool(store, a).isEmpty());
    ASSERT_EQ(pool(store, b).size(), 1);
    EXPECT_EQ(pool(store, b)[0]->workspaceID(), b.path());
    for (pid_t pid : aShells) {
        EXPECT_TRUE(waitFor([&] { return processGone(pid); })) << pid;
        // Looks beyond the shell itself: no process group of its session may be left either.
        EXPECT_TRUE(TerminalProcessSupervisor::sessionProcessGroups(pid).empty()) << pid;
    }
    EXPECT_FALSE(processGone(pool(store, b)[0]->shellPid()));
    store.discardPrewarmedShells();
}

// A shell that never prints keeps the pool at one: the second waits for the first's output.
TEST_F(PrewarmedShells, SilentShellKeepsThePoolAtOne)
{
    // With exec, sleep takes the shell's place under the same process id, so the id read below
    // belongs to the process that has to go.
    auto silent = std::make_shared<ShellTerminalFactory>("/bin/sh", QStringList{"-c", "exec sleep 600"}, environment());
    SessionStore store(std::nullopt, SessionStoreServices{silent, {}, {}});
    const Workspace wa = workspaceAt(a.path());
    store.activatePrewarm(wa);
    ASSERT_EQ(silent->made.size(), 1);
    const pid_t pid = silent->made[0]->shellPid();
    // Long enough for a prompt to have arrived, had there been one.
    waitFor([] { return false; }, 500);
    // Asking again, by either call, must not get round the wait for output.
    store.activatePrewarm(wa);
    store.prewarm(wa);
    EXPECT_EQ(silent->made.size(), 1);
    EXPECT_EQ(pool(store, a).size(), 1);
    EXPECT_FALSE(processGone(pid));

    // Left alone, the sleep would go on for ten minutes after the test.
    store.discardPrewarmedShells();
    EXPECT_TRUE(waitFor([&] { return processGone(pid); }));
}
