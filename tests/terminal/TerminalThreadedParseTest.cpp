#include "terminal/LocalProcessTerminal.h"
#include "terminal/TerminalDelegate.h"
#include "terminal/TerminalParseThread.h"
#include "terminal/TerminalReader.h"
#include "terminal/TerminalSelection.h"
#include "terminal/TerminalTestSupport.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <tuple>

#include <fcntl.h>
#include <unistd.h>

using namespace qv;
using qv::test::waitFor;

namespace {

// Everything a terminal tells its owner, in order.
struct Events : TerminalDelegate, TerminalScreenObserver {
    QStringList log;
    QByteArray replies;
    void terminalTitleChanged(const QString& t) override { log << "title " + t; }
    void terminalDirectoryChanged(const std::optional<QString>& d) override { log << "dir " + d.value_or("-"); }
    void terminalProcessExited(std::optional<int>) override { log << "exit"; }
    void screenOutput(const char* b, size_t n) override { replies.append(b, qsizetype(n)); }
    void screenTitleChanged(const QString& t) override { terminalTitleChanged(t); }
    void screenDirectoryChanged(const QString& p) override { terminalDirectoryChanged(p); }
    void screenBell() override { log << "bell"; }
};

struct Snapshot {
    QStringList lines; // scrollback and screen
    int cursorRow = 0, cursorColumn = 0;
    bool alternate = false;
    QString title;
    bool operator==(const Snapshot&) const = default;
};

Snapshot snapshot(const TerminalScreen& s)
{
    TerminalScreen::Lock lock(s);
    Snapshot shot{{}, s.cursorRow(), s.cursorColumn(), s.isAlternateScreen(), s.title()};
    for (int r = -s.grid().scrollbackCount(); r < s.rows(); ++r)
        shot.lines << s.lineText(r);
    return shot;
}

QByteArray repeated(const QByteArray& unit, int times)
{
    QByteArray out;
    for (int i = 0; i < times; ++i)
        out += unit;
    return out;
}

// Output with everything that crosses back to the owner mixed into a flood: titles, folders,
// bells and requests the terminal answers (device attributes, cursor position, DECRQSS),
// some of them split across the reads of a pipe, wide characters and the alternate screen.
QByteArray busyOutput(int seed)
{
    QByteArray out;
    for (int i = 0; i < 3000; ++i) {
        out += "\x1b[3" + QByteArray::number((i + seed) % 8) + "mline " + QByteArray::number(i) + " 漢字 \x1b[38;2;1;"
            + QByteArray::number(i % 256) + ";3m" + repeated("x", (i * 7 + seed) % 90) + "\x1b[0m\r\n";
        if (i % 97 == 0)
            out += "\x1b]2;title " + QByteArray::number(i) + "\x07";
        if (i % 211 == 0)
            out += "\x1b]7;file://host/tmp/dir" + QByteArray::number(i) + "\x1b\\";
        if (i % 53 == 0)
            out += "\x07\x1b[c\x1b[6n";
        if (i % 389 == 0)
            out += "\x1bP$q\"p\x1b\\\x1b[?1049h\x1b[2J\x1b[5;5Hfull screen\x1b[?1049l";
    }
    return out;
}

TEST(ThreadedParse, MatchesASingleThreadedFeedByteForByte)
{
    QTemporaryDir dir;
    for (int seed : {0, 5}) {
        const QByteArray input = busyOutput(seed);
        const QString file = dir.filePath(QString("in%1").arg(seed));
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(input);
        f.close();

        // The reference: the whole output fed at once on this thread.
        Events whole;
        TerminalScreen reference(100, 30, 2000, &whole);
        reference.feed(input);

        // The child prints the file raw, then keeps what the terminal answered in a file.
        Events threaded;
        LocalProcessTerminal t({100, 30, "xterm-256color", 2000});
        ASSERT_TRUE(t.parsesOffThread());
        t.setDelegate(&threaded);
        QObject::connect(&t, &LocalProcessTerminal::bell, [&] { threaded.log << "bell"; });
        bool parsedOnThisThread = false;
        t.setDataReceivedHook([&](const char*, size_t) {
            parsedOnThisThread |= QThread::currentThread() == QCoreApplication::instance()->thread();
        });
        const QString replies = dir.filePath(QString("replies%1").arg(seed));
        ASSERT_TRUE(t.startProcess("/bin/sh",
            {"-c", "stty raw -echo min 0 time 20; cat \"$1\"; cat > \"$2\"", "sh", file, replies},
            {"PATH=/usr/bin:/bin", "LANG=C.UTF-8"}));
        ASSERT_TRUE(waitFor([&] { return threaded.log.contains("exit"); }, 30000));

        threaded.log.removeAll("exit");
        EXPECT_EQ(threaded.log, whole.log) << "seed " << seed;
        EXPECT_EQ(snapshot(t.screen()), snapshot(reference)) << "seed " << seed;
        // What the GUI side reads without the lock ends where the screen does.
        const TerminalScreen::Glance g = t.screen().glance(), r = reference.glance();
        EXPECT_EQ(std::tuple(g.alternate, g.mouseMode, g.columns, g.rows, g.scrollbackCount, g.linesScrolled),
            std::tuple(r.alternate, r.mouseMode, r.columns, r.rows, r.scrollbackCount, r.linesScrolled))
            << "seed " << seed;
        QFile answered(replies);
        ASSERT_TRUE(answered.open(QIODevice::ReadOnly));
        EXPECT_EQ(answered.readAll(), whole.replies) << "seed " << seed;
        EXPECT_FALSE(parsedOnThisThread);
    }
}

TEST(ThreadedParse, ResizesSelectionsAndHistoryReadsDuringAFloodSeeWholeLines)
{
    // Numbered lines of a fixed shape: any line read back must be one of them, whole. Plain
    // text, since a resize cuts short an escape sequence that a read left unfinished.
    QTemporaryDir dir;
    const QString file = dir.filePath("numbers");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    constexpr int kLines = 200000;
    qint64 size = 0;
    for (int i = 0; i < kLines; ++i)
        size += f.write(QString("%1 %2|\r\n").arg(i, 7, 10, QChar('0')).arg(QString(40, QChar('a' + i % 26))).toUtf8());
    f.close();

    LocalProcessTerminal t({90, 30, "xterm-256color", 3000});
    size_t parsed = 0;
    t.setOutputParsedHook([&](size_t n) { parsed += n; });
    bool exited = false;
    QObject::connect(&t, &LocalProcessTerminal::processExited, [&] { exited = true; });
    // Without output processing the terminal gets the file's bytes unchanged.
    ASSERT_TRUE(t.startProcess("/bin/sh", {"-c", "stty -opost; exec cat \"$1\"", "sh", file}, {"PATH=/usr/bin:/bin"}));

    static const QRegularExpression whole("^(\\d{7}) ([a-z])\\2{39}\\|$");
    TerminalSelection selection;
    int reads = 0, resizes = 0;
    std::vector<QString> torn;
    while (!exited) {
        {
            TerminalScreen::Lock lock(t.screen());
            const TerminalScreen& s = t.screen();
            for (int r = -std::min(s.grid().scrollbackCount(), 40); r < 0; ++r, ++reads) {
                const QString line = s.lineText(r);
                const auto m = whole.match(line);
                if (!m.hasMatch() || QChar('a' + m.captured(1).toInt() % 26) != m.captured(2)[0])
                    torn.push_back(line);
            }
            if (s.grid().scrollbackCount() > 2) {
                selection.start(s, TerminalSelection::pointAt(s, -2, 0), TerminalSelection::Mode::Line);
                selection.extend(s, TerminalSelection::pointAt(s, -1, 60));
                const QStringList picked = selection.text(s).split('\n');
                for (const QString& line : picked)
                    if (!whole.match(line).hasMatch())
                        torn.push_back("selected: " + line);
            }
        }
        ++resizes;
        t.resize(resizes % 2 ? 120 : 90, resizes % 3 ? 30 : 40);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    EXPECT_TRUE(torn.empty()) << torn.size() << " torn lines, first: " << torn.front().toStdString();
    EXPECT_GT(reads, 1000);
    EXPECT_GT(resizes, 20);
    EXPECT_EQ(qint64(parsed), size) << "every byte parsed once";
    const QString last = QString("%1 ").arg(kLines - 1, 7, 10, QChar('0'));
    EXPECT_NE(test::findLine(t.screen(), [&](const QString& l) { return l.startsWith(last); }), INT32_MIN) << test::dump(t.screen());
}

// A restart while the last process's output is still parsing: the parse thread holds the
// screen and a mode switch there changes its size. The new process must start at the size
// the screen holds once it is let go, never one read in the middle of the change.
TEST(ThreadedParse, ARestartTakesTheSizeTheScreenHoldsAfterAChangeUnderWay)
{
    QTemporaryDir dir;
    LocalProcessTerminal t({100, 30, "xterm-256color", 100});
    bool exited = false;
    QObject::connect(&t, &LocalProcessTerminal::processExited, [&] { exited = true; });
    ASSERT_TRUE(t.startProcess("/bin/true", {}, {"PATH=/usr/bin:/bin"}));
    ASSERT_TRUE(waitFor([&] { return exited; }, 10000));

    std::atomic<bool> holding = false;
    std::thread parser([&] {
        TerminalScreen::Lock lock(t.screen());
        holding = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        t.screen().resize(132, 41);
    });
    while (!holding)
        std::this_thread::yield();
    const QString size = dir.filePath("size");
    exited = false;
    ASSERT_TRUE(t.startProcess("/bin/sh", {"-c", "stty size > \"$1\"", "sh", size}, {"PATH=/usr/bin:/bin"}));
    parser.join();
    ASSERT_TRUE(waitFor([&] { return exited; }, 10000));
    QFile written(size);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll().trimmed(), "41 132");
}

} // namespace

TEST(ThreadedParse, ADrawingThreadWaitsForTheScreenOnlyAsLongAsItSays)
{
    // The parse thread holds the screen (as one taken off the processor in mid-slice would):
    // a bounded wait gives up in about its time, a longer one or an unbounded one gets the
    // screen once it is let go, and a free screen is taken at once.
    TerminalScreen screen(80, 24, 100);
    using namespace std::chrono;
    struct Case {
        const char* name;
        milliseconds held; // 0: not held at all
        int64_t waitNs;
        bool owns;
        milliseconds atMost;
    } cases[] = {
        {"free", 0ms, 0, true, 50ms},
        {"held past the wait", 400ms, 2'000'000, false, 200ms},
        {"let go within the wait", 30ms, 5'000'000'000, true, 300ms},
        {"no bound", 30ms, -1, true, 300ms},
    };
    for (const Case& c : cases) {
        std::atomic<bool> holding{false};
        std::thread holder;
        if (c.held > 0ms) {
            holder = std::thread([&] {
                TerminalScreen::Lock lock(screen);
                holding = true;
                std::this_thread::sleep_for(c.held);
            });
            while (!holding)
                std::this_thread::yield();
        }
        const auto start = steady_clock::now();
        {
            TerminalScreen::TryLock lock(screen, c.waitNs);
            EXPECT_EQ(lock.owns(), c.owns) << c.name;
            EXPECT_LT(steady_clock::now() - start, c.atMost) << c.name;
        }
        if (holder.joinable())
            holder.join();
        // Whatever happened, the screen is free again.
        TerminalScreen::TryLock after(screen, 0);
        EXPECT_TRUE(after.owns()) << c.name;
    }
}

namespace {

long residentKilobytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLong() * (sysconf(_SC_PAGESIZE) / 1024) : -1;
}

} // namespace

// What a flood left free in the heaps (here: blocks the parser freed between ones it kept,
// which the allocator cannot give back by itself) is returned to the system once output
// pauses, without waiting for more output.
TEST(TerminalParseThread, AFloodThatEndsGivesItsFreedMemoryBack)
{
#if defined(__SANITIZE_ADDRESS__) || (defined(__has_feature) && __has_feature(address_sanitizer))
    GTEST_SKIP() << "AddressSanitizer's allocator keeps freed memory in quarantine, out of the C library's reach";
#endif
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ::fcntl(fds[0], F_SETFL, O_NONBLOCK); // as a terminal's master is read
    constexpr size_t kBlocks = 16384, kBlock = 4096, kKeepEvery = 64;
    std::vector<void*> kept;
    std::atomic<size_t> parsed{0};
    std::atomic<long> peak{0};
    TerminalParseThread thread(
        [&](const char*, size_t n) {
            if (parsed.fetch_add(n) == 0) {
                std::vector<void*> blocks(kBlocks);
                for (void*& b : blocks)
                    std::memset(b = std::malloc(kBlock), 1, kBlock);
                for (size_t i = 0; i < kBlocks; ++i)
                    (i % kKeepEvery == kKeepEvery - 1 ? kept.push_back(blocks[i]) : std::free(blocks[i]));
                peak = residentKilobytes();
            }
        },
        [] {});
    auto reader = std::make_shared<TerminalReader>(fds[0], [&thread] { thread.wake(); });
    thread.attach(reader);
    const QByteArray flood(int(TerminalParseThread::kTrimAfterBytes + 1024), 'x');
    for (qsizetype at = 0; at < flood.size();) {
        const ssize_t n = ::write(fds[1], flood.constData() + at, size_t(flood.size() - at));
        ASSERT_GT(n, 0);
        at += n;
    }
    ASSERT_TRUE(waitFor([&] { return parsed.load() == size_t(flood.size()); }, 10000)) << parsed.load();
    const long garbageKilobytes = long(kBlocks * kBlock / 1024);
    EXPECT_TRUE(waitFor([&] { return residentKilobytes() < peak.load() - garbageKilobytes / 2; }, 3000))
        << "resident " << residentKilobytes() << " kB, " << peak.load() << " kB at the flood's peak";
    ::close(fds[1]); // the reader hears the hang-up and ends
    thread.detach(reader.get());
    reader->stop();
    reader.reset();
    ::close(fds[0]);
    for (void* b : kept)
        std::free(b);
}
