/*
 * Starts real shells on a pseudo-terminal through LocalProcessTerminal and checks what reaches the
 * screen, the delegate and the child itself. A test starts a script, then waits with waitFor until
 * a line appears or Recorder holds an exit, because output and exits arrive later than the call
 * that causes them. Scripts that must be inspected while running end in a read or a wait, which
 * keeps the process alive. Where a Recorder is used with a terminal on the stack, it is declared
 * first so that it outlives it.
 */
#include "terminal/LocalProcessTerminal.h"
#include "terminal/TerminalDelegate.h"
#include "terminal/TerminalTestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <functional>
#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace qv;

namespace {

using qv::test::findLineStartingWith;
using qv::test::processGone;
using qv::test::waitFor;

struct Recorder : TerminalDelegate {
    std::vector<std::pair<int, int>> sizes;
    std::vector<QString> titles;
    std::vector<std::optional<QString>> directories;
    // The raw status from wait, to be taken apart with WIFEXITED and its relatives, and not an
    // exit code.
    std::vector<std::optional<int>> exits;
    void terminalSizeChanged(int c, int r) override { sizes.emplace_back(c, r); }
    void terminalTitleChanged(const QString& t) override { titles.push_back(t); }
    void terminalDirectoryChanged(const std::optional<QString>& d) override { directories.push_back(d); }
    void terminalProcessExited(std::optional<int> s) override { exits.push_back(s); }
};

QStringList shellEnvironment()
{
    // A fixed environment keeps the prompt, the locale and the program search path the same on
    // every machine.
    return {"PATH=/usr/bin:/bin", "TERM=xterm-256color", "PS1=$ ", "LANG=C.UTF-8"};
}

bool screenHasLine(const LocalProcessTerminal& t, const QString& text)
{
    // INT32_MIN means not found; -1 can't serve, since negative rows are valid history lines.
    return test::findLine(t.screen(), [&](const QString& line) { return line == text; }) != INT32_MIN;
}

std::string dump(const LocalProcessTerminal& t)
{
    return test::dump(t.screen());
}

TEST(TerminalProcess, ShellEchoesTypedInputAndFollowsResize)
{
    Recorder delegate;
    LocalProcessTerminal t({80, 24, "xterm-256color", 200});
    t.setDelegate(&delegate);
    ASSERT_TRUE(t.startProcess("/bin/sh", {}, shellEnvironment()));
    // The prompt is "$ " but lineText leaves out the trailing blank. Typing starts only after it
    // shows, when the shell is ready to read.
    ASSERT_TRUE(waitFor([&] { return t.screen().lineText(0) == "$"; })) << dump(t);
    // The tty echoes the typed line with its quotes, while the shell's output has none, so a line
    // "hello" can only come from the command having run.
    t.send(QString("echo hel''lo\r"));
    EXPECT_TRUE(waitFor([&] { return screenHasLine(t, "hello"); })) << dump(t);

    t.resize(100, 30);
    EXPECT_EQ(delegate.sizes, (std::vector<std::pair<int, int>>{{100, 30}}));
    t.send(QString("stty size\r"));
    // stty prints rows before columns, so a terminal of 100 columns and 30 rows reads "30 100".
    EXPECT_TRUE(waitFor([&] { return screenHasLine(t, "30 100"); }));

    t.send(QString("exit 0\r"));
    ASSERT_TRUE(waitFor([&] { return !delegate.exits.empty(); }));
    ASSERT_TRUE(delegate.exits[0].has_value());
    EXPECT_TRUE(WIFEXITED(*delegate.exits[0]));
    EXPECT_FALSE(t.process()->isRunning());
}

TEST(TerminalProcess, TitleDirectoryAndEveryByteReachTheOwner)
{
    Recorder delegate;
    // 300000 characters fill 3750 rows of 80, so a history of 5000 still holds the printed path
    // when the test looks for it.
    LocalProcessTerminal t({80, 24, "xterm-256color", 5000});
    t.setDelegate(&delegate);
    QByteArray seen;
    t.setDataReceivedHook([&](const char* b, size_t n) { seen.append(b, qsizetype(n)); });
    QTemporaryDir dir;
    // tr turns the zero bytes into a mark that can be counted, and the large amount is likely to
    // leave output unread when the child exits.
    ASSERT_TRUE(t.startProcess("/bin/sh",
        {"-c", "printf '\\033]2;build: 3 left\\007'; printf '\\033]7;file://h%s\\007' \"$PWD\"; pwd; head -c 300000 /dev/zero | tr '\\0' '#'"},
        shellEnvironment(), dir.path()));
    ASSERT_TRUE(waitFor([&] { return !delegate.exits.empty(); }));
    EXPECT_EQ(delegate.titles, (std::vector<QString>{"build: 3 left"}));
    // The shell is given no PWD and works out its real folder, so links in the temporary path must
    // be resolved before comparing.
    const QString canonical = QDir(dir.path()).canonicalPath();
    ASSERT_EQ(delegate.directories.size(), 1u);
    EXPECT_EQ(delegate.directories[0], std::optional<QString>("file://h" + canonical));
    EXPECT_TRUE(screenHasLine(t, canonical)) << dump(t);
    // Everything printed before the exit was read and parsed, none of it dropped. The mark
    // is a byte no temporary folder name holds, since the path is printed too.
    EXPECT_EQ(seen.count('#'), 300000);
}

struct ExitCase {
    const char* name;
    const char* script;
    // Chooses how code is read: as the exit code when true, as the signal number when false.
    bool exited;
    int code; // exit code, or the signal
};

class ExitStatus : public ::testing::TestWithParam<ExitCase> {};

TEST_P(ExitStatus, ReportsWaitStatus)
{
    const ExitCase& c = GetParam();
    Recorder delegate;
    LocalProcessTerminal t;
    t.setDelegate(&delegate);
    ASSERT_TRUE(t.startProcess("/bin/sh", {"-c", c.script}, shellEnvironment()));
    ASSERT_TRUE(waitFor([&] { return !delegate.exits.empty(); }));
    // Waiting ends at the first report; the count then shows that the exit was not announced
    // twice.
    ASSERT_EQ(delegate.exits.size(), 1u);
    ASSERT_TRUE(delegate.exits[0].has_value());
    const int status = *delegate.exits[0];
    if (c.exited) {
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), c.code);
    } else {
        ASSERT_TRUE(WIFSIGNALED(status));
        EXPECT_EQ(WTERMSIG(status), c.code);
    }
}

// The last two scripts signal $$, the shell itself, so the status says it was ended by a signal
// and is not the 128-plus-number code a shell returns for its children.
INSTANTIATE_TEST_SUITE_P(Cases, ExitStatus,
    ::testing::Values(ExitCase{"success", "exit 0", true, 0}, ExitCase{"failure", "exit 3", true, 3},
        ExitCase{"killed", "kill -KILL $$", false, SIGKILL}, ExitCase{"terminated", "kill -TERM $$", false, SIGTERM}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TerminalProcess, EndingTheTerminalEndsAChildThatIgnoresHangUp)
{
    auto t = std::make_unique<LocalProcessTerminal>();
    Recorder delegate;
    t->setDelegate(&delegate);
    // Ignored signals stay ignored in programs the shell starts, so neither the shell nor sleep
    // ends on HUP or TERM. The final wait keeps the shell in place while its child runs.
    ASSERT_TRUE(t->startProcess("/bin/sh",
        {"-c", "trap '' HUP TERM; sleep 300 & echo child:$!; wait"}, shellEnvironment()));
    QString line;
    ASSERT_TRUE(waitFor([&] { return !(line = findLineStartingWith(*t, "child:")).isEmpty(); }));
    // Skips the six characters of "child:" to reach the process number.
    const pid_t child = line.mid(6).toInt();
    const pid_t shell = t->process()->shellPid();
    ASSERT_GT(child, 1);
    EXPECT_EQ(getpgid(shell), shell) << "the shell leads its own process group";
    EXPECT_EQ(getsid(shell), shell) << "and its own session";
    // A shell running a script has no job control, so its background child stays in the shell's
    // group and can be reached through it.
    EXPECT_EQ(getpgid(child), shell);

    // Destroying the terminal is what must end both processes. The delegate is still alive here,
    // so a late exit report would be recorded and fail the last check.
    t.reset();
    EXPECT_TRUE(waitFor([&] { return processGone(child); }));
    EXPECT_TRUE(waitFor([&] { return processGone(shell); }));
    EXPECT_TRUE(delegate.exits.empty()) << "an ended terminal reports no exit";
}

TEST(TerminalProcess, ChildrenHoldOnlyTheStandardDescriptors)
{
    // A descriptor this process leaks on purpose (no close-on-exec) must not reach the child.
    const int leaked = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(leaked, 3);
    LocalProcessTerminal t;
    // The read keeps the shell waiting, so its entry under /proc is still there when its
    // descriptors are listed.
    ASSERT_TRUE(t.startProcess("/bin/sh", {"-c", "echo ready; read line"}, shellEnvironment()));
    ASSERT_TRUE(waitFor([&] { return screenHasLine(t, "ready"); })) << dump(t);
    ::close(leaked);
    // The entries are links to terminal devices, which QDir lists only when System is among the
    // filters.
    const QStringList fds = QDir(QStringLiteral("/proc/%1/fd").arg(t.process()->shellPid()))
                                .entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System, QDir::Name);
    EXPECT_EQ(fds, (QStringList{"0", "1", "2"}));
    const int flags = fcntl(t.process()->masterFd(), F_GETFD);
    ASSERT_GE(flags, 0);
    // This side belongs to the application: close-on-exec keeps it out of programs started later,
    // and non-blocking means a read with no data returns at once.
    EXPECT_TRUE(flags & FD_CLOEXEC);
    EXPECT_TRUE(fcntl(t.process()->masterFd(), F_GETFL) & O_NONBLOCK);
}

TEST(TerminalProcess, TheChildStartsWithEverySignalLetInAndAtItsDefault)
{
    // The app ignores some signals and blocks others on some threads; none of that may reach
    // a shell, which would then ignore Ctrl+C or never see a window resize. The starting
    // thread's own mask is as it was afterwards.
    struct sigaction ignore {}, previousPipe {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &previousPipe);
    sigset_t blocked, before, after;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGUSR1);
    // The old mask is saved here, with SIGUSR1 now blocked on top, so the child is started by a
    // thread that blocks it.
    pthread_sigmask(SIG_BLOCK, &blocked, &before);
    LocalProcessTerminal t;
    // The result is kept and not asserted yet, so that the mask and the SIGPIPE handler are put
    // back before any check can leave the test.
    const bool started = bool(t.startProcess("/bin/sh", {"-c", "grep -E '^Sig(Blk|Ign)' /proc/self/status; read line"},
        shellEnvironment()));
    // Puts the old mask back and, in the same call, reads the one that was in force. SIGUSR1 must
    // still be in it, or starting the child has changed this thread.
    pthread_sigmask(SIG_SETMASK, &before, &after);
    sigaction(SIGPIPE, &previousPipe, nullptr);
    ASSERT_TRUE(started);
    EXPECT_TRUE(sigismember(&after, SIGUSR1)) << "the mask the thread had when it started the child";
    // The kernel lists SigBlk before SigIgn, so once the second line is on the screen the first is
    // there too.
    ASSERT_TRUE(waitFor([&] { return !findLineStartingWith(t, "SigIgn:").isEmpty(); })) << dump(t);
    // Each hex digit stands for four signals, so all zeros means none is blocked. simplified()
    // turns the tab after the colon into a space.
    EXPECT_EQ(findLineStartingWith(t, "SigBlk:").simplified(), "SigBlk: 0000000000000000");
    EXPECT_EQ(findLineStartingWith(t, "SigIgn:").simplified(), "SigIgn: 0000000000000000");
}

TEST(TerminalProcess, TheChildsTermIsTheTerminalsName)
{
    TerminalOptions options;
    options.terminalName = "xterm-direct";
    LocalProcessTerminal t(options);
    // The environment passed in says xterm-256color; the terminal's own name has to win over it.
    ASSERT_TRUE(t.startProcess("/bin/sh", {"-c", "echo \"term=$TERM\"; read line"}, shellEnvironment()));
    ASSERT_TRUE(waitFor([&] { return !findLineStartingWith(t, "term=").isEmpty(); })) << dump(t);
    EXPECT_EQ(findLineStartingWith(t, "term="), "term=xterm-direct");
}

TEST(TerminalProcess, RefusesWhatCannotStart)
{
    LocalProcessTerminal t;
    // A failed start returns an error whose text names what could not be used, rather than a child
    // that exits at once.
    auto missing = t.startProcess("/no/such/program", {}, {});
    ASSERT_FALSE(missing);
    EXPECT_TRUE(missing.error().contains("/no/such/program"));
    auto folder = t.startProcess("/bin/sh", {}, {}, "/no/such/folder");
    ASSERT_FALSE(folder);
    EXPECT_TRUE(folder.error().contains("/no/such/folder"));
    EXPECT_EQ(t.process(), nullptr);

    // The two refusals leave the terminal usable: the same object can still start a process.
    ASSERT_TRUE(t.startProcess("/bin/sh", {}, shellEnvironment()));
    EXPECT_FALSE(t.startProcess("/bin/sh", {}, shellEnvironment())) << "one process at a time";
}

TEST(TerminalProcess, PasteIsBracketedWhenTheProgramAsks)
{
    LocalProcessTerminal t;
    // The terminal's own echo shows control characters as ^X, so the brackets become visible.
    ASSERT_TRUE(t.startProcess("/bin/sh", {"-c", "printf '\\033[?2004h'; echo armed; cat >/dev/null"}, shellEnvironment()));
    // The mode is switched on before "armed" is printed, so seeing that line means the terminal
    // has already parsed the request. Pasting earlier could go out without brackets.
    ASSERT_TRUE(waitFor([&] { return screenHasLine(t, "armed"); })) << dump(t);
    t.paste("pasted\n");
    // The pasted line break ends the echoed line, so the closing bracket falls on a later line and
    // this one can be matched exactly.
    EXPECT_TRUE(waitFor([&] { return screenHasLine(t, "^[[200~pasted"); })) << dump(t);
}

} // namespace
