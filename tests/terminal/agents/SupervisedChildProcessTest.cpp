/*
 * Checks how child processes are run, read and stopped, first on the framer and error tail alone
 * with chosen bytes, then with real shell scripts. In the supervised tests a Recording collects
 * what the child delivers on its own queue, while the test thread waits on the Recording's
 * condition variable and then compares. Stops are confirmed from outside by searching /proc for a
 * sleep with an unusual duration. The last two tests use children tied to the life of their
 * starter, one of them through a separate program that is killed. The process checks need Linux's
 * /proc.
 */
#include "terminal/agents/ProtocolLineFramer.h"
#include "terminal/agents/StderrTail.h"
#include "terminal/agents/SupervisedChildProcess.h"
#include "terminal/agents/ChildProcessHandle.h"

#include "app/QtPrinters.h"
#include "support/FileFixtures.h"
#include "support/TestEnvironment.h"
#include "terminal/TerminalTestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
// GCC announces AddressSanitizer with a predefined macro, while Clang answers through
// __has_feature. That query needs its own nested #if, because a preprocessor without __has_feature
// could not parse it in the same condition.
#define QV_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QV_ADDRESS_SANITIZER 1
#endif
#endif
#ifndef QV_ADDRESS_SANITIZER
// Defined as 0 rather than left undefined, so the flood test can use it in a plain #if with either
// compiler.
#define QV_ADDRESS_SANITIZER 0
#endif

using namespace qv;
using namespace std::chrono_literals;

namespace {

constexpr qsizetype kFrameLimit = SupervisedChildProcess::kDefaultMaximumFrameBytes;

// Everything a child delivered, in the order it arrived.
struct Recording {
    // Guards batches, exit and linesAfterExit, which the child's queue writes while the test
    // thread waits. Once waitForExit has succeeded, the tests read exit and batches without it.
    // onBatch and keepLines must be set before start(), since onBatch is read outside the lock.
    std::mutex lock;
    std::condition_variable changed;
    QList<QStringList> batches;
    std::optional<SupervisedChildProcess::Exit> exit;
    // Sticky: one batch arriving after the exit report sets it for good, so the order can be
    // checked after the run.
    bool linesAfterExit = false;
    std::function<void(const QStringList&)> onBatch; // runs on the child's queue
    bool keepLines = true;

    // The returned handler holds a bare pointer to this Recording, so the Recording has to outlive
    // the child. The tests get this by declaring it before the child, as locals are destroyed in
    // reverse order.
    SupervisedChildProcess::LinesHandler linesHandler()
    {
        return [this](const QStringList& lines) {
            // Runs before the lock is taken, so a callback that sleeps holds up the child's queue
            // but not a test thread waiting on the Recording.
            if (onBatch)
                onBatch(lines);
            std::lock_guard guard(lock);
            linesAfterExit |= exit.has_value();
            if (keepLines)
                batches.append(lines);
            changed.notify_all();
        };
    }
    SupervisedChildProcess::ExitHandler exitHandler()
    {
        return [this](const SupervisedChildProcess::Exit& e) {
            std::lock_guard guard(lock);
            exit = e;
            changed.notify_all();
        };
    }
    bool waitForExit(std::chrono::milliseconds timeout = 20s)
    {
        // The predicate is tested before the first wait, so an exit that was reported earlier
        // returns true at once and no notification can be missed. A false result means the time
        // ran out, which some tests use to show that nothing was reported.
        std::unique_lock guard(lock);
        return changed.wait_for(guard, timeout, [&] { return exit.has_value(); });
    }
    bool waitForLine(const QString& line, std::chrono::milliseconds timeout = 10s)
    {
        std::unique_lock guard(lock);
        return changed.wait_for(guard, timeout, [&] {
            // QStringList::contains compares whole strings, so "ready" matches a line that is
            // exactly that and not one that merely includes it.
            return std::any_of(batches.cbegin(), batches.cend(), [&](const QStringList& b) { return b.contains(line); });
        });
    }
    // Joins the batches into one list. Where one batch ends and the next begins depends on how the
    // reads fall, so tests compare this list rather than the batches.
    QStringList lines()
    {
        std::lock_guard guard(lock);
        QStringList all;
        for (const QStringList& batch : batches)
            all += batch;
        return all;
    }
};

QMap<QString, QString> plainEnvironment(QMap<QString, QString> extra = {})
{
    // Inserted last, so it replaces a PATH passed in extra. A test that needs another PATH has to
    // build its own map.
    extra.insert("PATH", "/usr/bin:/bin");
    return extra;
}

// Runs the script through /bin/sh -c with handlers bound to r. Leaving input at nullopt means no
// input at all, and a short grace keeps tests of ignored SIGTERMs quick.
std::unique_ptr<SupervisedChildProcess> shellChild(Recording& r, const QString& script, QMap<QString, QString> env = plainEnvironment(),
                                                   std::optional<QByteArray> input = std::nullopt,
                                                   std::chrono::milliseconds grace = SupervisedChildProcess::kKillGrace,
                                                   QString folder = QDir::tempPath())
{
    return std::make_unique<SupervisedChildProcess>("/bin/sh", QStringList{"-c", script}, env, folder, input, kFrameLimit,
                                                    r.linesHandler(), r.exitHandler(), grace);
}

// Looks through the command lines of all processes on the machine, not just our own children, so
// the text must be unique to one test case. The shell running a script matches too if the script
// spells out the text, which means that waiting for false also waits for that shell to go.
bool anyProcessWith(const QByteArray& text)
{
    DIR* proc = ::opendir("/proc");
    bool found = false;
    while (dirent* entry = proc ? ::readdir(proc) : nullptr) {
        // Entries that are not processes, such as "self", give 0 and are skipped.
        const int pid = ::atoi(entry->d_name);
        // The kernel separates arguments with NUL bytes. Turning them into spaces lets "sleep
        // 919.5" match a process whose arguments are "sleep" and "919.5".
        if (pid > 0 && qv::test::readAll(QStringLiteral("/proc/%1/cmdline").arg(pid)).replace('\0', ' ').contains(text)) {
            // A zombie still shows up until its parent reaps it; it holds nothing.
            if (!qv::test::readAll(QStringLiteral("/proc/%1/stat").arg(pid)).contains(") Z "))
                found = true;
        }
    }
    if (proc)
        ::closedir(proc);
    return found;
}

// The second field of statm is the resident size in pages: 2560 pages of 4096 bytes give 10 MiB.
// Returns 0 if the file cannot be read.
qint64 residentBytes()
{
    const QList<QByteArray> fields = qv::test::readAll("/proc/self/statm").split(' ');
    return fields.size() > 1 ? fields[1].toLongLong() * ::sysconf(_SC_PAGESIZE) : 0;
}

} // namespace

// ---- Framing and the error tail, byte by byte ----

TEST(ProtocolLineFramer, CutsLinesKeepingCarriageReturnsAndDroppingEmptyAndInvalidFrames)
{
    ProtocolLineFramer framer(64);
    auto batch = framer.ingest("one\n\n\ntwo\r\n\xff\xfe\nthr");
    EXPECT_EQ(batch.frames, (QStringList{"one", "two\r"}));
    // Counts only the bytes of delivered frames: 3 for "one" and 4 for "two\r". Newlines, the
    // invalid frame and the pending "thr" add nothing.
    EXPECT_EQ(batch.bytes, 7);
    batch = framer.ingest("ee\n");
    EXPECT_EQ(batch.frames, QStringList{"three"});
    batch = framer.ingest("unterminated");
    EXPECT_TRUE(batch.frames.isEmpty());
    // Starts as true so that the check below proves finish() wrote false. The second finish()
    // returns nullopt because the first one already took the rest.
    bool oversized = true;
    EXPECT_EQ(framer.finish(&oversized), QString("unterminated"));
    EXPECT_FALSE(oversized);
    EXPECT_EQ(framer.finish(&oversized), std::nullopt);
}

TEST(ProtocolLineFramer, FramesLongerThanTheMaximumFail)
{
    struct Case {
        const char* name;
        QByteArray input;
        bool fails;
        QStringList frames;
    };
    // With a maximum of 8, the limit applies to the frame without its newline. Nine bytes with no
    // newline fail already in ingest(), so an endless line cannot pile up while its end is
    // awaited.
    const Case cases[] = {
        {"exactly the maximum", QByteArray(8, 'a') + "\n", false, {QString(8, 'a')}},
        {"one byte more", QByteArray(9, 'a') + "\n", true, {}},
        {"frames before the long one survive", "ok\n" + QByteArray(9, 'a') + "\nlater\n", true, {"ok"}},
        {"an unterminated rest too long", QByteArray(9, 'a'), true, {}},
        {"an unterminated rest of the maximum", QByteArray(8, 'a'), false, {}},
    };
    for (const Case& c : cases) {
        ProtocolLineFramer framer(8);
        const auto batch = framer.ingest(c.input);
        EXPECT_EQ(batch.oversized, c.fails) << c.name;
        EXPECT_EQ(batch.frames, c.frames) << c.name;
        EXPECT_EQ(framer.hasFailed(), c.fails) << c.name;
        if (c.fails) {
            // Failure is final: a well-formed short line fed in afterwards yields no frame.
            EXPECT_TRUE(framer.ingest("more\n").frames.isEmpty()) << c.name;
        }
    }
    ProtocolLineFramer atExit(4);
    atExit.ingest("abcd");
    atExit.ingest("e"); // the rest outgrows the maximum as it arrives
    EXPECT_TRUE(atExit.hasFailed());
}

TEST(StderrTail, CleansRedactsAndKeepsTheLast4000Characters)
{
    // Each append stands for one read, cut at an awkward place: inside both secrets, between the
    // two bytes of "é" (C3 A9), and inside the colour sequence ESC[38;5;1m. Cleaning each piece by
    // itself would leave fragments of all of them in the text.
    StderrTail tail({"abcdefgh1234", "s3cr3t-v4lue"});
    tail.append("\x1b[31merror\x1b[0m: token abcd");
    tail.append("efgh1234 and s3cr3t");
    tail.append("-v4lue caf\xc3");
    tail.append("\xa9 \x1b[3");
    tail.append("8;5;1mred\n");
    EXPECT_EQ(tail.text(), "error: token [REDACTED] and [REDACTED] café red\n");

    StderrTail longTail;
    longTail.append(QByteArray(3000, 'a'));
    longTail.append(QByteArray(1500, 'b'));
    EXPECT_EQ(longTail.text().size(), 4000);
    // 4500 characters went in, so the oldest 500 are dropped and 2500 of the 3000 "a" remain
    // before the first "b".
    EXPECT_TRUE(longTail.text().startsWith(QString(2500, 'a') + "b"));
}

// A report printed early survives however much follows it; a line split between reads, or
// left unended at the exit, is still one line.
TEST(StderrTail, KeepsMarkedLinesApartFromTheTail)
{
    StderrTail tail({"s3cr3t-v4lue"});
    tail.markLines({"server unavailable"});
    // The marker is split between two reads here, and the line holds an escape sequence and a
    // secret. The marked line has to come out joined, cleaned and redacted.
    tail.append("WARN \x1b[2mMCP server unav");
    tail.append("ailable name=\"a\" key=s3cr3t-v4lue\nother line\n");
    // Far more than the 4000 characters the tail keeps, so the first report can survive only in
    // the separate list of marked lines.
    tail.append(QByteArray(10000, 'x') + "\n");
    tail.append("server unavailable name=\"b\"");
    EXPECT_FALSE(tail.text().contains("unavailable name=\"a\""));
    EXPECT_EQ(tail.markedLines(), (QStringList{"WARN MCP server unavailable name=\"a\" key=[REDACTED]",
                                               "server unavailable name=\"b\""}));

    StderrTail unmarked;
    unmarked.append("server unavailable\n");
    EXPECT_TRUE(unmarked.markedLines().isEmpty());
}

TEST(SupervisedChildProcess, RedactionsComeFromSecretNamesWithLongValues)
{
    const QMap<QString, QString> env{{"GH_TOKEN", "abcdefgh"}, {"api_key", "short77"}, {"db_password", "correct horse"},
                                     {"HOME", "/home/averylongname"}, {"X_AUTH", "12345678"}};
    // A secret needs at least eight characters: "short77" has seven and is left out, "abcdefgh"
    // has eight and is kept. HOME is long enough but its name does not suggest a secret. The
    // expected order is that of the map's keys, where capitals sort before small letters.
    EXPECT_EQ(SupervisedChildProcess::redactionsFor(env), (QStringList{"abcdefgh", "12345678", "correct horse"}));
}

// ---- Real children ----

TEST(SupervisedChildProcess, DeliversLinesThenTheUnterminatedRestBeforeExit)
{
    Recording r;
    auto child = shellChild(r, "printf 'one\\n\\n\\n\\033[1mtwo\\r\\n'; sleep 0.1; printf 'last'");
    ASSERT_TRUE(child->start());
    ASSERT_TRUE(r.waitForExit());
    EXPECT_EQ(r.lines(), (QStringList{"one", "\x1b[1mtwo\r", "last"}));
    EXPECT_FALSE(r.linesAfterExit);
    EXPECT_EQ(r.exit->code, 0);
    EXPECT_EQ(r.exit->stderrTail, "");
}

TEST(SupervisedChildProcess, SilentExitReportsTheStatusOnly)
{
    Recording r;
    auto child = shellChild(r, "exit 3");
    ASSERT_TRUE(child->start());
    ASSERT_TRUE(r.waitForExit());
    EXPECT_TRUE(r.batches.isEmpty());
    EXPECT_EQ(r.exit->code, 3);
    EXPECT_EQ(r.exit->stderrTail, "");
    // Both kinds of stop must be harmless once the child has exited and been reported.
    child->terminate(false); // after the exit: nothing
    child->terminate(true);
}

TEST(SupervisedChildProcess, RunsWithExactlyTheGivenEnvironmentFolderAndInput)
{
    const QString folder = QDir(qv::test::sandboxRoot()).filePath("child folder");
    QDir().mkpath(folder);
    Recording r;
    // Passes its own map instead of plainEnvironment(), so that env prints everything the child
    // was given. head takes only the first of the two input lines.
    auto child = shellChild(r, "/usr/bin/env; pwd; head -n 1", {{"ONLY", "this one"}, {"PATH", "/usr/bin:/bin"}},
                            QByteArray("typed input\nsecond\n"), SupervisedChildProcess::kKillGrace, folder);
    ASSERT_TRUE(child->start());
    ASSERT_TRUE(r.waitForExit());
    QStringList lines = r.lines();
    // The shell sets these three itself. Without them four lines remain: two variables, the folder
    // and the input line.
    lines.removeIf([](const QString& l) { return l.startsWith("PWD=") || l.startsWith("SHLVL=") || l.startsWith("_="); });
    ASSERT_EQ(lines.size(), 4);
    std::sort(lines.begin(), lines.begin() + 2); // the shell lists its variables in its own order
    EXPECT_EQ(lines, (QStringList{"ONLY=this one", "PATH=/usr/bin:/bin", folder, "typed input"}));

    // Without input the child reads the null device and does not wait.
    Recording r2;
    auto reader = shellChild(r2, "cat; echo done");
    ASSERT_TRUE(reader->start());
    ASSERT_TRUE(r2.waitForExit(5s));
    EXPECT_EQ(r2.lines(), QStringList{"done"});
}

TEST(SupervisedChildProcess, LargeInputReachesAReaderAndNeverStallsAChildThatIgnoresIt)
{
    // 3 MiB is far more than a pipe holds by default, so the input cannot be handed over in one go
    // before the child starts reading.
    const QByteArray input(3 * 1024 * 1024, 'i');
    Recording reader;
    auto counting = shellChild(reader, "wc -c", plainEnvironment(), input);
    ASSERT_TRUE(counting->start());
    ASSERT_TRUE(reader.waitForExit());
    EXPECT_EQ(reader.lines(), QStringList{"3145728"});

    // This child closes its input unread and keeps talking: its output still flows.
    Recording ignorer;
    auto talking = shellChild(ignorer, "exec 0<&-; i=0; while [ $i -lt 3 ]; do echo line $i; sleep 0.05; i=$((i+1)); done",
                              plainEnvironment(), input);
    ASSERT_TRUE(talking->start());
    ASSERT_TRUE(ignorer.waitForExit());
    EXPECT_EQ(ignorer.lines(), (QStringList{"line 0", "line 1", "line 2"}));
    EXPECT_EQ(ignorer.exit->code, 0);
}

TEST(SupervisedChildProcess, ChildKeepsOnlyTheStandardDescriptors)
{
    const int leaked = ::open("/dev/null", O_RDONLY); // deliberately not close-on-exec
    ASSERT_GE(leaked, 3);
    Recording r;
    // The shell looks up its own descriptors through $$. The second check on descriptor 2 shows
    // that the lookup works, so "clean" cannot come from an unreadable /proc.
    auto child = shellChild(r, QStringLiteral("if [ -e /proc/$$/fd/%1 ]; then echo leaked; else echo clean; fi; "
                                              "[ -e /proc/$$/fd/2 ] && echo has-stderr")
                                   .arg(leaked));
    ASSERT_TRUE(child->start());
    ASSERT_TRUE(r.waitForExit());
    ::close(leaked);
    EXPECT_EQ(r.lines(), (QStringList{"clean", "has-stderr"}));
}

TEST(SupervisedChildProcess, LaunchFailureLeavesTheObjectInert)
{
    Recording r;
    SupervisedChildProcess missing("/nonexistent/tool", {}, plainEnvironment(), QDir::tempPath(), std::nullopt, kFrameLimit,
                                   r.linesHandler(), r.exitHandler());
    const auto started = missing.start();
    ASSERT_FALSE(started);
    EXPECT_TRUE(started.error().contains("/nonexistent/tool"));
    missing.terminate(true);

    auto badFolder = shellChild(r, "echo hi", plainEnvironment(), std::nullopt, SupervisedChildProcess::kKillGrace,
                                "/nonexistent/folder");
    EXPECT_FALSE(badFolder->start());
    // Covers both failed starts above, as they share one Recording: neither may report an exit.
    EXPECT_FALSE(r.waitForExit(200ms));
}

TEST(SupervisedChildProcess, FrameOfExactlyTheMaximumPassesAndOneByteMoreEndsTheRun)
{
    for (qsizetype size : {kFrameLimit, kFrameLimit + 1}) {
        SCOPED_TRACE(size);
        Recording r;
        // The frame is made of NUL bytes turned into "x", ended by a newline. The final sleep
        // keeps the child alive, so the run ends only if something stops it.
        auto child = shellChild(r, QStringLiteral("printf 'first\\n'; head -c %1 /dev/zero | tr '\\000' x; printf '\\n'; "
                                                  "echo 'error text' >&2; sleep 5")
                                       .arg(size),
                                plainEnvironment(), std::nullopt, 300ms);
        ASSERT_TRUE(child->start());
        if (size == kFrameLimit) {
            ASSERT_TRUE(r.waitForLine("first"));
            // Wait for the big frame, then stop the sleeping child.
            std::unique_lock guard(r.lock);
            ASSERT_TRUE(r.changed.wait_for(guard, 20s, [&] {
                return std::any_of(r.batches.cbegin(), r.batches.cend(), [&](const QStringList& b) {
                    return std::any_of(b.cbegin(), b.cend(), [&](const QString& l) { return l.size() == size; });
                });
            }));
            // waitForExit() locks the same mutex, which is not recursive, and the exit handler
            // needs it too. Keeping it held here would deadlock.
            guard.unlock();
            child->terminate(true);
            ASSERT_TRUE(r.waitForExit());
            EXPECT_GT(r.exit->code, 128) << "ended by a signal";
            EXPECT_FALSE(r.exit->stderrTail.contains("oversized"));
        } else {
            ASSERT_TRUE(r.waitForExit());
            EXPECT_EQ(r.lines(), QStringList{"first"});
            EXPECT_TRUE(r.exit->stderrTail.startsWith(SupervisedChildProcess::kOversizedFrameMessage))
                << qPrintable(r.exit->stderrTail);
            // 128 + 15 = 143 shows that the child died from the first, polite signal, well before
            // its five-second sleep was over.
            EXPECT_EQ(r.exit->code, 128 + SIGTERM) << "stopped, not left to sleep";
        }
    }
}

TEST(SupervisedChildProcess, SecretsAndCharactersSplitAcrossReadsStayWhole)
{
    Recording r;
    // The pauses make the halves of the secret and of "é" arrive in separate reads. "short77"
    // stays readable because it is too short to be redacted, and the escape sequence on standard
    // output is kept, since only the error tail is cleaned.
    auto child = shellChild(r,
                            "printf '\\033[31mfailed\\033[0m with abcd' >&2; sleep 0.2; printf 'efgh1234, short77 ' >&2; "
                            "printf 'caf\\303' >&2; sleep 0.2; printf '\\251\\n' >&2; printf '\\033[31mout\\n'",
                            plainEnvironment({{"GH_TOKEN", "abcdefgh1234"}, {"API_KEY", "short77"}}));
    ASSERT_TRUE(child->start());
    ASSERT_TRUE(r.waitForExit());
    EXPECT_EQ(r.exit->stderrTail, "failed with [REDACTED], short77 café\n");
    EXPECT_EQ(r.lines(), QStringList{"\x1b[31mout"});
}

TEST(SupervisedChildProcess, StopsAChildThatIgnoresSigtermWithItsChildren)
{
    struct Case {
        bool immediately;
        std::chrono::milliseconds grace;
        const char* marker;
    };
    // The first case must wait out its grace of 400 ms, checked with some slack as 350. The second
    // has a grace of 10 s but must end within 2 s, which proves that an immediate stop skips the
    // grace. An ignored SIGTERM stays ignored across exec, so the sleep resists it as well.
    for (const Case& c : {Case{false, 400ms, "919.25"}, Case{true, 10s, "919.5"}}) {
        SCOPED_TRACE(c.immediately ? "immediately" : "after the grace period");
        Recording r;
        auto child = shellChild(r, QStringLiteral("trap '' TERM; sleep %1 & echo ready; wait; wait").arg(c.marker),
                                plainEnvironment(), std::nullopt, c.grace);
        ASSERT_TRUE(child->start());
        ASSERT_TRUE(r.waitForLine("ready"));
        QElapsedTimer timer;
        timer.start();
        child->terminate(c.immediately);
        ASSERT_TRUE(r.waitForExit());
        if (!c.immediately) {
            EXPECT_GE(timer.elapsed(), 350);
        } else {
            EXPECT_LT(timer.elapsed(), 2000);
        }
        EXPECT_EQ(r.exit->code, 128 + SIGKILL);
        EXPECT_TRUE(qv::test::waitFor([&] { return !anyProcessWith(QByteArray("sleep ") + c.marker); }, 3000));
    }
}

// The child ends on SIGTERM at once, but what it started does not: in its own group, left
// behind by a double fork, or in a group of its own within the child's session. Nothing of
// it may outlive the stop.
TEST(SupervisedChildProcess, AStopEndsWhatTheChildLeftInItsSession)
{
    struct Case {
        const char* name;
        const char* script;
        const char* marker;
    };
    // Each script leaves a process that ignores SIGTERM in a place where signalling only the child
    // would miss it. In the double fork the middle subshell exits at once, so the sleep is no
    // longer a descendant of the child. In the last case setpgrp moves it out of the child's
    // group, so signalling that group would miss it too.
    const Case cases[] = {
        {"background job in the child's group", "(trap '' TERM; exec sleep 918.1) & echo ready; wait", "sleep 918.1"},
        {"double fork", "( (trap '' TERM HUP; exec sleep 918.2) & ) ; echo ready; exec sleep 919.2", "sleep 918.2"},
        {"group of its own", "perl -e 'setpgrp(0, 0); $SIG{TERM} = \"IGNORE\"; exec \"sleep\", \"918.3\"' & sleep 0.2; echo ready; wait",
            "sleep 918.3"},
    };
    for (const bool immediately : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (immediately ? ", immediately" : ", after the grace"));
            Recording r;
            auto child = shellChild(r, QString::fromLatin1(c.script), plainEnvironment(), std::nullopt, 300ms);
            ASSERT_TRUE(child->start());
            ASSERT_TRUE(r.waitForLine("ready"));
            // Matters most for the perl case: its script never contains "sleep 918.3" as one piece
            // of text, so a match means that the exec has happened.
            ASSERT_TRUE(qv::test::waitFor([&] { return anyProcessWith(c.marker); }));
            child->terminate(immediately);
            ASSERT_TRUE(r.waitForExit());
            EXPECT_TRUE(qv::test::waitFor([&] { return !anyProcessWith(c.marker); }, 3000)) << "left running";
        }
    }
}

TEST(SupervisedChildProcess, ReleasingTheObjectStopsTheChildWithoutReporting)
{
    Recording r;
    auto child = shellChild(r, "trap '' TERM; echo ready; sleep 919.75; wait", plainEnvironment(), std::nullopt, 300ms);
    ASSERT_TRUE(child->start());
    ASSERT_TRUE(r.waitForLine("ready"));
    // Destroying the object is the stop here. The sleep must vanish although the shell ignores
    // SIGTERM, and the Recording must stay without an exit.
    child.reset();
    EXPECT_TRUE(qv::test::waitFor([] { return !anyProcessWith("sleep 919.75"); }, 5000));
    EXPECT_FALSE(r.waitForExit(300ms));
}

TEST(SupervisedChildProcess, AFloodFasterThanTheOwnerKeepsMemoryBounded)
{
    Recording r;
    // Otherwise the Recording itself would keep every line and its growth would hide what is being
    // measured.
    r.keepLines = false;
    std::atomic<qint64> delivered{0}, peak{0};
    const qint64 before = residentBytes();
    r.onBatch = [&](const QStringList& lines) {
        qint64 bytes = 0;
        for (const QString& line : lines)
            bytes += line.size() + 1;
        // Each line's newline is counted again, so the total matches what the child wrote. Both
        // totals are atomic because the test thread reads them while the child's queue updates
        // them.
        delivered += bytes;
        peak = std::max<qint64>(peak, residentBytes() - before);
        std::this_thread::sleep_for(15ms); // a slow owner
    };
    auto child = shellChild(r, "yes 0123456789012345678901234567890123456789012345678901234567890123456789");
    ASSERT_TRUE(child->start());
    QElapsedTimer timer;
    timer.start();
    while (delivered < 96 * 1024 * 1024 && timer.elapsed() < 60000)
        std::this_thread::sleep_for(20ms);
    child->terminate(true);
    ASSERT_TRUE(r.waitForExit());
    EXPECT_GE(delivered.load(), 96 * 1024 * 1024);
#if QV_ADDRESS_SANITIZER
    // AddressSanitizer holds freed memory in its quarantine, so the resident size says
    // nothing about what is alive; the uninstrumented run checks the bound.
    (void)peak;
#else
    // At least 96 MiB has passed through by now, so a reader that queued everything for the slow
    // owner would have grown well beyond this bound.
    EXPECT_LT(peak.load(), 96 * 1024 * 1024) << "resident memory grew by " << peak.load() / 1024 / 1024 << " MiB";
#endif
}

namespace {

// False for a pid with no stat file and for a zombie, which has ended but was not yet reaped. The
// state letter follows the closing parenthesis of the process name.
bool alive(pid_t pid)
{
    const QByteArray stat = qv::test::readAll(QStringLiteral("/proc/%1/stat").arg(pid));
    return !stat.isEmpty() && !stat.contains(") Z ");
}

// The app killed with SIGKILL, so nothing of it runs to clean up: the tool it started, and
// what the tool started in its group, end at once all the same. So does a tool that was
// still being started when the app died, which the guard notices itself.
TEST(SupervisedChildProcess, AChildThatEndsWithUsGoesWithItsGroupWhenWeAreKilled)
{
    const QString dir = QDir::tempPath() + QStringLiteral("/guarded-%1").arg(::getpid());
    QDir().mkpath(dir);
    // $! is the pid of the background sleep and $$ that of the shell. Writing them to files lets
    // the test follow both, although neither is its own child.
    const QString script = QStringLiteral("sleep 300 & echo $! > %1/background; echo $$ > %1/tool; wait").arg(dir);
    QProcess app;
    app.start(QStringLiteral(QV_GUARDED_SPAWNER), {script});
    ASSERT_TRUE(app.waitForStarted(5000));
    ASSERT_TRUE(app.waitForReadyRead(5000));
    // The spawner prints the pid of its direct child, which is the guard and not the shell that
    // runs the script.
    const pid_t guard = app.readLine().trimmed().toInt();
    ASSERT_GT(guard, 0);
    QElapsedTimer waited;
    waited.start();
    while (!(QFile::exists(dir + QStringLiteral("/background")) && QFile::exists(dir + QStringLiteral("/tool")))
           && waited.elapsed() < 5000)
        QThread::msleep(20);
    const pid_t tool = qv::test::readAll(dir + QStringLiteral("/tool")).trimmed().toInt();
    const pid_t background = qv::test::readAll(dir + QStringLiteral("/background")).trimmed().toInt();
    ASSERT_GT(tool, 0);
    ASSERT_GT(background, 0);
    // A shell without job control leaves background jobs in its own group, so the group id found
    // here is the guard's pid.
    EXPECT_EQ(::getpgid(background), guard) << "the tool's own children share the guarded group";
    EXPECT_TRUE(alive(tool) && alive(background));

    ::kill(pid_t(app.processId()), SIGKILL);
    ASSERT_TRUE(app.waitForFinished(5000));
    waited.restart();
    // The three are not children of this test and cannot be waited for, so it polls until they are
    // gone or five seconds have passed.
    while ((alive(guard) || alive(tool) || alive(background)) && waited.elapsed() < 5000)
        QThread::msleep(20);
    EXPECT_FALSE(alive(tool)) << "the tool outlived the app";
    EXPECT_FALSE(alive(background)) << "what the tool started outlived the app";
    EXPECT_FALSE(alive(guard));
    QDir(dir).removeRecursively();
}

// Under the guard the child reads exactly as one started directly: its exit code, its death
// by a signal as 128 + the signal, and a program that cannot run as an error.
TEST(SupervisedChildProcess, AGuardedChildReportsTheSameStatusAsItsTool)
{
    const struct {
        const char* script;
        int status;
    } cases[] = {{"exit 0", 0}, {"exit 42", 42}, {"kill -TERM $$", 128 + SIGTERM}, {"kill -KILL $$", 128 + SIGKILL}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        auto child = ChildProcessHandle::spawn(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QString::fromUtf8(c.script)},
                                               {QStringLiteral("PATH=/usr/bin:/bin")}, {}, {}, {},
                                               ChildLifetime::endsWithUs);
        ASSERT_TRUE(child) << child.error().toStdString();
        EXPECT_EQ((*child)->reap(true), c.status);
    }
    // The program is missing, so spawn() itself must return the error, rather than a handle whose
    // child fails later.
    const auto missing = ChildProcessHandle::spawn(QStringLiteral("/nonexistent/tool"), {}, {}, {}, {}, {},
                                                   ChildLifetime::endsWithUs);
    ASSERT_FALSE(missing);
    EXPECT_TRUE(missing.error().contains(QStringLiteral("No such file or directory"))) << missing.error().toStdString();
}

} // namespace
