// What a hidden terminal pane costs the main thread, on the path a user runs: `cat FILE` in a
// real pseudo-terminal flooding a pane in another tab, while the event loop is watched for its
// longest gap between two turns (what a hang detector sees). The same flood into a visible
// pane is run for contrast. Then the time from showing a pane with 256 KiB of output pending
// to its first frame on screen.
#include "TerminalInput.h"

#include "terminal/PerformanceTerminalView.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace qv;

namespace {

constexpr size_t kFloodBytes = 64u << 20;
constexpr int kColumns = 160;
constexpr int kRows = 50;

struct Flood {
    double seconds = 0;
    double longestGapMs = 0;
    double p99GapMs = 0;
    int framesDrawn = 0;
};

PerformanceTerminalView* makeView(QQuickWindow& window)
{
    auto* view = new PerformanceTerminalView(TerminalOptions{kColumns, kRows, QStringLiteral("xterm-256color"), 5000},
        window.contentItem());
    view->setSize(QSizeF(window.width(), window.height()));
    return view;
}

// Runs `cat file` into the view and watches the event loop until it exits.
Flood flood(QQuickWindow& window, bool visible, const QString& file)
{
    PerformanceTerminalView* view = makeView(window);
    view->setPresentationRequested(visible);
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
    Flood f;
    f.seconds = double(clock.nsecsElapsed()) / 1e9;
    std::sort(gaps.begin(), gaps.end());
    f.longestGapMs = gaps.empty() ? 0 : gaps.back();
    f.p99GapMs = gaps.empty() ? 0 : gaps[gaps.size() * 99 / 100];
    f.framesDrawn = view->framesDrawn();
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
    QQuickWindow window;
    window.resize(1400, 900);
    window.show();
    while (!window.isExposed())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);

    std::printf("generating %zu MB of mixed terminal output...\n", kFloodBytes >> 20);
    const std::string input = bench::mixedTerminalOutput(kFloodBytes);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("flood.txt"));
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(input.data(), qint64(input.size())) != qint64(input.size())) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
        return 1;
    }
    out.close();

    std::printf("\ncat of %zu MB into a %dx%d pane in a real pseudo-terminal (%s scene graph)\n", kFloodBytes >> 20,
        kColumns, kRows, window.rendererInterface()->graphicsApi() == QSGRendererInterface::Software ? "software" : "GPU");
    std::printf("%-8s %8s %8s %18s %14s %8s\n", "pane", "seconds", "MB/s", "longest step ms", "p99 step ms", "frames");
    for (bool visible : {false, true}) {
        const Flood f = flood(window, visible, file);
        std::printf("%-8s %8.2f %8.1f %18.2f %14.2f %8d\n", visible ? "visible" : "hidden", f.seconds,
            double(kFloodBytes >> 20) / f.seconds, f.longestGapMs, f.p99GapMs, f.framesDrawn);
    }

    constexpr int kRounds = 30;
    std::printf("\nshow to first frame, %dx%d pane, %d rounds (median / max ms)\n", kColumns, kRows, kRounds);
    for (size_t pending : {size_t(0), size_t(256 * 1024)}) {
        const std::vector<double> ms = showToFirstFrame(window, input, pending, kRounds);
        std::printf("  %3zu KiB pending: %6.2f / %6.2f\n", pending / 1024, ms[ms.size() / 2], ms.back());
    }
    return 0;
}
