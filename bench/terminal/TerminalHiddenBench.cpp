// What a flooding terminal pane costs the GUI thread, on the path a user runs: `cat FILE` in a
// real pseudo-terminal flooding a pane, while the event loop is watched for its longest gap
// between two turns (what a hang detector sees) and, with the pane visible, a key typed into a
// second pane every 50 ms is timed until the frame that shows its echo. Hidden (another tab)
// and visible, 160x50 with today's mix and 200x60 with the colour-heavy one; the longest frame
// step is shown cut into its wait for the render thread and the sync, beside the longest sync
// and the longest render and hand-over to the display. Then the time
// from showing a pane with 256 KiB of output pending to its first frame on screen.
#include "TerminalInput.h"

#include "terminal/PerformanceTerminalView.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

using namespace qv;

namespace {

constexpr size_t kFloodBytes = 64u << 20;
constexpr int kColumns = 160;
constexpr int kRows = 50;
constexpr double kFrameMs = 1000.0 / 60;

// A window that times the GUI thread's part of each frame: polishing the items, then waiting
// for the render thread to take the sync (it first ends the frame it is still drawing) and
// for the sync itself. The longest step is kept, cut into those two waits.
class TimedWindow : public QQuickWindow {
public:
    double longestStepMs = 0, worstWaitMs = 0, worstSyncMs = 0;

    TimedWindow()
    {
        m_clock.start();
        connect(this, &QQuickWindow::beforeSynchronizing, this, [this] { m_syncStart = m_clock.nsecsElapsed(); },
            Qt::DirectConnection);
        connect(this, &QQuickWindow::afterSynchronizing, this, [this] { m_syncEnd = m_clock.nsecsElapsed(); },
            Qt::DirectConnection);
    }
    void reset() { longestStepMs = worstWaitMs = worstSyncMs = 0; }

protected:
    bool event(QEvent* e) override
    {
        if (e->type() != QEvent::UpdateRequest)
            return QQuickWindow::event(e);
        const int64_t start = m_clock.nsecsElapsed();
        const bool handled = QQuickWindow::event(e);
        const double ms = double(m_clock.nsecsElapsed() - start) / 1e6;
        if (ms > longestStepMs) {
            longestStepMs = ms;
            const int64_t syncStart = m_syncStart.load(), syncEnd = m_syncEnd.load();
            const bool synced = syncStart >= start && syncEnd >= syncStart;
            worstWaitMs = synced ? double(syncStart - start) / 1e6 : 0;
            worstSyncMs = synced ? double(syncEnd - syncStart) / 1e6 : 0;
        }
        return handled;
    }

private:
    QElapsedTimer m_clock;
    std::atomic<int64_t> m_syncStart{-1}, m_syncEnd{-1};
};

struct Flood {
    double seconds = 0;
    double longestGapMs = 0;
    double p99GapMs = 0;
    int framesDrawn = 0;
    std::vector<double> echoMs; // sorted
    double longestFrameStepMs = 0; // the GUI thread's part of one frame
    double worstStepWaitMs = 0, worstStepSyncMs = 0; // that step, cut in two
    double longestSyncMs = 0; // the render thread syncing the items while the GUI thread waits
    double longestSyncCpuMs = 0; // the most processor time one sync took
    double longestRenderMs = 0; // the render thread drawing a frame and handing it to the display
};

int64_t threadCpuNs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

PerformanceTerminalView* makeView(QQuickWindow& window, int columns = kColumns, int rows = kRows)
{
    auto* view = new PerformanceTerminalView(TerminalOptions{columns, rows, QStringLiteral("xterm-256color"), 5000},
        window.contentItem());
    const TerminalFontMetrics& m = view->fontMetrics();
    const QPointF margin = view->gridOrigin();
    view->setSize(QSizeF(std::ceil(columns * m.cellWidth() + 2 * margin.x()), std::ceil(rows * m.cellHeight() + 2 * margin.y())));
    return view;
}

double percentile(const std::vector<double>& sorted, int p)
{
    return sorted.empty() ? 0 : sorted[std::min(sorted.size() - 1, sorted.size() * size_t(p) / 100)];
}

// Times keys typed into a pane running an echoing cat, each from the key to the frame that
// shows it.
class EchoProbe {
public:
    EchoProbe(QQuickWindow& window, qreal y)
    {
        m_view = makeView(window, 40, 3);
        m_view->setY(y);
        m_view->setPresentationRequested(true);
        m_view->startProcess(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("stty raw -echo; exec cat")},
            {QStringLiteral("PATH=/usr/bin:/bin")});
        QObject::connect(m_view->terminal(), &LocalProcessTerminal::contentChanged, [this] {
            if (m_typed && !m_echoed && echoedCount() >= m_count)
                m_echoed = true;
        });
        m_swapped = QObject::connect(&window, &QQuickWindow::frameSwapped, [this] {
            if (m_typed && m_echoed) {
                m_ms.push_back(double(m_clock.nsecsElapsed()) / 1e6);
                m_typed = false;
            }
        });
        QObject::connect(&m_timer, &QTimer::timeout, [this] { type(); });
        m_timer.start(50);
    }
    ~EchoProbe()
    {
        QObject::disconnect(m_swapped);
        delete m_view;
    }
    std::vector<double> results()
    {
        std::sort(m_ms.begin(), m_ms.end());
        return m_ms;
    }

private:
    int echoedCount()
    {
        const TerminalScreen& s = m_view->terminal()->screen();
        TerminalScreen::Lock lock(s);
        return int(s.lineText(0).size());
    }
    void type()
    {
        if (m_typed)
            return; // the last one is still on its way
        if (m_count >= 40) { // a full line: start the next from a clean screen
            m_view->terminal()->feed(QByteArray("\x1b[2J\x1b[H"));
            m_count = 0;
        }
        ++m_count;
        m_typed = true;
        m_echoed = false;
        m_clock.start();
        m_view->terminal()->send(QByteArray("k"));
    }

    PerformanceTerminalView* m_view = nullptr;
    QTimer m_timer;
    QElapsedTimer m_clock;
    QMetaObject::Connection m_swapped;
    int m_count = 0;
    bool m_typed = false;
    bool m_echoed = false;
    std::vector<double> m_ms;
};

// Runs `cat file` into the view and watches the event loop until it exits.
Flood flood(TimedWindow& window, bool visible, const QString& file, int columns, int rows)
{
    PerformanceTerminalView* view = makeView(window, columns, rows);
    view->setPresentationRequested(visible);
    std::unique_ptr<EchoProbe> echo;
    if (visible)
        echo = std::make_unique<EchoProbe>(window, view->height());
    QCoreApplication::processEvents();
    bool exited = false;
    QObject::connect(view->terminal(), &LocalProcessTerminal::processExited, [&] { exited = true; });
    std::vector<double> gaps;
    QElapsedTimer sinceTurn;
    QTimer watch;
    watch.setInterval(0);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        gaps.push_back(double(sinceTurn.nsecsElapsed()) / 1e6);
        sinceTurn.restart();
    });
    window.reset();
    std::atomic<int64_t> longestSync{0}, longestRender{0}, syncStart{0}, renderStart{0};
    QElapsedTimer renderClock;
    renderClock.start();
    auto keepLongest = [](std::atomic<int64_t>& longest, int64_t ns) {
        if (ns > longest.load())
            longest.store(ns);
    };
    std::atomic<int64_t> syncCpuStart{0}, longestSyncCpu{0};
    const QMetaObject::Connection timing[] = {
        QObject::connect(&window, &QQuickWindow::beforeSynchronizing, &window, [&] {
            syncStart = renderClock.nsecsElapsed();
            syncCpuStart = threadCpuNs();
        }, Qt::DirectConnection),
        QObject::connect(&window, &QQuickWindow::afterSynchronizing, &window, [&] {
            renderStart = renderClock.nsecsElapsed();
            keepLongest(longestSync, renderStart - syncStart);
            keepLongest(longestSyncCpu, threadCpuNs() - syncCpuStart);
        }, Qt::DirectConnection),
        QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [&] { keepLongest(longestRender, renderClock.nsecsElapsed() - renderStart); }, Qt::DirectConnection),
    };
    QElapsedTimer clock;
    clock.start();
    sinceTurn.start();
    watch.start();
    const auto started = view->terminal()->startProcess(QStringLiteral("/bin/cat"), {file},
        {QStringLiteral("PATH=/usr/bin:/bin"), QStringLiteral("LANG=C.UTF-8")});
    if (!started) {
        std::fprintf(stderr, "cannot start cat: %s\n", qPrintable(started.error()));
        std::exit(1);
    }
    while (!exited)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    // A hidden pane catches up one slice per turn after the last delivery.
    while (view->hiddenFeedBuffer().pending() > 0)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    watch.stop();
    for (const QMetaObject::Connection& c : timing)
        QObject::disconnect(c);
    Flood f;
    f.longestFrameStepMs = window.longestStepMs;
    f.longestSyncMs = double(longestSync.load()) / 1e6;
    f.worstStepWaitMs = window.worstWaitMs;
    f.worstStepSyncMs = window.worstSyncMs;
    f.longestRenderMs = double(longestRender.load()) / 1e6;
    f.longestSyncCpuMs = double(longestSyncCpu.load()) / 1e6;
    f.seconds = double(clock.nsecsElapsed()) / 1e9;
    std::sort(gaps.begin(), gaps.end());
    f.longestGapMs = gaps.empty() ? 0 : gaps.back();
    f.p99GapMs = gaps.empty() ? 0 : gaps[gaps.size() * 99 / 100];
    f.framesDrawn = view->framesDrawn();
    if (echo)
        f.echoMs = echo->results();
    echo.reset();
    delete view;
    return f;
}

// Shows a pane holding 256 KiB of output and waits for the frame that shows it.
std::vector<double> showToFirstFrame(QQuickWindow& window, const std::string& input, size_t pendingBytes, int rounds)
{
    PerformanceTerminalView* view = makeView(window);
    struct Deliver : PerformanceTerminalView {
        static void to(PerformanceTerminalView* v, const char* b, size_t n)
        {
            (v->*(&Deliver::receiveChildOutput))(b, n);
        }
    };
    std::vector<double> ms;
    size_t at = 0;
    for (int i = 0; i < rounds; ++i) {
        view->setPresentationRequested(false);
        QCoreApplication::processEvents();
        if (at + pendingBytes > input.size())
            at = 0;
        for (size_t sent = 0; sent < pendingBytes; sent += 64 * 1024) // reads as the pty hands them over
            Deliver::to(view, input.data() + at + sent, std::min<size_t>(64 * 1024, pendingBytes - sent));
        at += pendingBytes;
        const int before = view->framesDrawn();
        bool swapped = false;
        const auto connection = QObject::connect(&window, &QQuickWindow::frameSwapped, [&] { swapped = view->framesDrawn() > before; });
        QElapsedTimer clock;
        clock.start();
        view->setPresentationRequested(true);
        while (!swapped)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        ms.push_back(double(clock.nsecsElapsed()) / 1e6);
        QObject::disconnect(connection);
    }
    delete view;
    std::sort(ms.begin(), ms.end());
    return ms;
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    TimedWindow window;
    window.resize(1760, 1080);
    window.show();
    while (!window.isExposed())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);

    QTemporaryDir dir;
    std::string mixed;
    const std::pair<const char*, std::string (*)(size_t)> mixes[] = {
        {"mixed", bench::mixedTerminalOutput}, {"colour", bench::colourHeavyTerminalOutput}};
    QStringList files;
    for (const auto& [name, generate] : mixes) {
        std::printf("generating %zu MB of %s terminal output...\n", kFloodBytes >> 20, name);
        const std::string input = generate(kFloodBytes);
        if (mixed.empty())
            mixed = input;
        files << dir.filePath(QString::fromLatin1(name));
        QFile out(files.back());
        if (!out.open(QIODevice::WriteOnly) || out.write(input.data(), qint64(input.size())) != qint64(input.size())) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(files.back()));
            return 1;
        }
    }
    QFile loadavg(QStringLiteral("/proc/loadavg"));
    loadavg.open(QIODevice::ReadOnly);
    std::printf("load average: %s", loadavg.readLine().constData());

    struct Run {
        int columns, rows, mix;
    } runs[] = {{kColumns, kRows, 0}, {200, 60, 1}};
    std::printf("\ncat of %zu MB into a pane in a real pseudo-terminal (%s scene graph)\n", kFloodBytes >> 20,
        window.rendererInterface()->graphicsApi() == QSGRendererInterface::Software ? "software" : "GPU");
    std::printf("%-8s %-8s %-7s %8s %8s %14s %12s %8s %22s\n", "pane", "size", "mix", "seconds", "MB/s", "longest step ms",
        "p99 step ms", "frames", "echo p50/p99 ms (frames)");
    for (const Run& r : runs)
        for (bool visible : {false, true}) {
            const Flood f = flood(window, visible, files[r.mix], r.columns, r.rows);
            std::printf("%-8s %3dx%-4d %-7s %8.2f %8.1f %14.2f %12.2f %8d", visible ? "visible" : "hidden", r.columns,
                r.rows, mixes[r.mix].first, f.seconds, double(kFloodBytes >> 20) / f.seconds, f.longestGapMs,
                f.p99GapMs, f.framesDrawn);
            std::printf(" | frame step %.1f (wait %.1f + sync %.1f), sync %.1f (CPU %.1f), render+swap %.1f",
                f.longestFrameStepMs, f.worstStepWaitMs, f.worstStepSyncMs, f.longestSyncMs, f.longestSyncCpuMs,
                f.longestRenderMs);
            if (!f.echoMs.empty())
                std::printf(" %7.1f / %5.1f (%.1f) n=%zu", percentile(f.echoMs, 50), percentile(f.echoMs, 99),
                    percentile(f.echoMs, 99) / kFrameMs, f.echoMs.size());
            std::printf("\n");
        }

    constexpr int kRounds = 30;
    std::printf("\nshow to first frame, %dx%d pane, %d rounds (median / max ms)\n", kColumns, kRows, kRounds);
    for (size_t pending : {size_t(0), size_t(256 * 1024)}) {
        const std::vector<double> ms = showToFirstFrame(window, mixed, pending, kRounds);
        std::printf("  %3zu KiB pending: %6.2f / %6.2f\n", pending / 1024, ms[ms.size() / 2], ms.back());
    }
    return 0;
}
