// Throughput of the terminal model against libvterm's own screen layer on the same bytes,
// the time to draw a full screen, and the memory of a terminal with a full scrollback.
//
// With --pty [FILE] [--size WxH]... [--load]: the whole path a user runs instead: `cat FILE` in
// a real pseudo-terminal into a shown terminal pane, with rxvt-unicode and tmux given the same
// file when they are installed, and the same bytes parsed in this process, with no
// pseudo-terminal, by our model and by libvterm's bare state layer. Without FILE both
// generated mixes (today's and the colour-heavy one) are written to temporary files. --load
// runs a parallel compile on every core meanwhile, for all the terminals alike; the load
// average is printed before and after.
#include "TerminalInput.h"
#include "TerminalFrameBench.h"
#include "TerminalPtyBench.h"

#include "terminal/TerminalScreen.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <malloc.h>
#include <memory>
#include <vector>

#include <vterm.h>

using namespace qv;

namespace {
constexpr size_t kInputBytes = 100u << 20;
constexpr size_t kChunk = 64 * 1024; // what one read of the pseudo-terminal hands over
constexpr int kScrollback = 5000;

double seconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

struct NullObserver : TerminalScreenObserver {
    void screenOutput(const char*, size_t) override {}
};

// Feeds the input in read-sized chunks through `feed` and answers the rate.
template <class Feed>
double megabytesPerSecond(const std::string& input, Feed&& feed)
{
    const auto start = std::chrono::steady_clock::now();
    for (size_t i = 0; i < input.size(); i += kChunk)
        feed(input.data() + i, std::min(kChunk, input.size() - i));
    return double(input.size()) / (1 << 20) / seconds(std::chrono::steady_clock::now() - start);
}

using VTermPtr = std::unique_ptr<VTerm, decltype(&vterm_free)>;

VTermPtr utf8VTerm(int rows, int columns)
{
    VTermPtr vt(vterm_new(rows, columns), vterm_free);
    vterm_set_utf8(vt.get(), 1);
    return vt;
}

double ourMegabytesPerSecond(const std::string& input, int columns, int rows)
{
    NullObserver sink;
    TerminalScreen screen(columns, rows, kScrollback, &sink);
    return megabytesPerSecond(input, [&](const char* bytes, size_t length) {
        screen.feed(bytes, length);
        screen.grid().clearDamage(); // a frame drawn after every read
    });
}

// libvterm's screen layer with its default settings, the lines it pushes off the top kept in a
// scrollback of the same length as ours.
struct VTermScrollback {
    std::vector<VTermScreenCell> cells;
    int columns = 0;
    size_t next = 0;
};

int pushLine(int cols, const VTermScreenCell* cells, void* user)
{
    auto* sb = static_cast<VTermScrollback*>(user);
    const int n = std::min(cols, sb->columns);
    std::memcpy(&sb->cells[(sb->next % kScrollback) * size_t(sb->columns)], cells, sizeof(VTermScreenCell) * size_t(n));
    ++sb->next;
    return 1;
}
int damage(VTermRect, void*) { return 1; }

double libvtermMegabytesPerSecond(const std::string& input, int columns, int rows)
{
    VTermScrollback sb;
    sb.columns = columns;
    sb.cells.resize(size_t(kScrollback) * size_t(columns));
    const VTermPtr vt = utf8VTerm(rows, columns);
    VTermScreen* screen = vterm_obtain_screen(vt.get());
    VTermScreenCallbacks callbacks{};
    callbacks.damage = damage;
    callbacks.sb_pushline = pushLine;
    vterm_screen_set_callbacks(screen, &callbacks, &sb);
    vterm_screen_enable_altscreen(screen, 1);
    vterm_screen_reset(screen, 1);
    return megabytesPerSecond(input, [&](const char* bytes, size_t length) {
        vterm_input_write(vt.get(), bytes, length);
        vterm_screen_flush_damage(screen);
    });
}

// libvterm's parser and state layer alone, every callback doing nothing: what the model would
// cost if libvterm read every byte (runs of plain text skip its glyph-by-glyph path).
int ignoreGlyph(VTermGlyphInfo*, VTermPos, void*) { return 1; }
int ignoreScroll(VTermRect, int, int, void*) { return 1; }

double stateLayerMegabytesPerSecond(const std::string& input, int columns, int rows)
{
    const VTermPtr vt = utf8VTerm(rows, columns);
    VTermState* state = vterm_obtain_state(vt.get());
    VTermStateCallbacks callbacks{};
    callbacks.putglyph = ignoreGlyph;
    callbacks.scrollrect = ignoreScroll;
    vterm_state_set_callbacks(state, &callbacks, nullptr);
    vterm_state_reset(state, 1);
    return megabytesPerSecond(input, [&](const char* bytes, size_t length) { vterm_input_write(vt.get(), bytes, length); });
}

size_t heapInUse()
{
    return mallinfo2().uordblks;
}

} // namespace

void printFrame(const std::string& input)
{
    const bench::FrameTiming frame = bench::measureFullScreenFrame(input, 200, 60);
    std::printf("\nfull 200x60 screen redraw: %.2f ms per frame (%.2f ms scene-graph update, %s); text drawn in %d of %d "
                "cells with a glyph\n",
        frame.frameMs, frame.updateMs, frame.renderer.c_str(), frame.cellsDrawn, frame.cellsWithGlyph);
}

QString loadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("unknown");
    return QString::fromLatin1(f.readLine().split(' ').mid(0, 3).join(' '));
}

// A parallel compile keeping every core busy: one loop per core compiling a unit that pulls in
// heavy standard headers, as a build does.
class CompileLoad {
public:
    explicit CompileLoad(const QString& folder)
    {
        const QString unit = folder + QStringLiteral("/load.cpp");
        QFile out(unit);
        if (!out.open(QIODevice::WriteOnly))
            return;
        out.write("#include <regex>\n#include <map>\n#include <string>\n#include <vector>\n#include <algorithm>\n"
                  "std::map<std::string, std::vector<int>> f(const std::string& s) { std::map<std::string, std::vector<int>> m;"
                  " std::regex r(\"[a-z]+\"); for (auto i = std::sregex_iterator(s.begin(), s.end(), r); i != std::sregex_iterator(); ++i)"
                  " m[i->str()].push_back(int(i->position())); return m; }\n");
        out.close();
        const QString compiler = QStandardPaths::findExecutable(QStringLiteral("c++"));
        for (int i = 0, n = QThread::idealThreadCount(); i < n && !compiler.isEmpty(); ++i) {
            auto* p = new QProcess;
            p->start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"),
                QStringLiteral("while :; do '%1' -std=c++20 -O2 -c '%2' -o /dev/null; done").arg(compiler, unit)});
            m_loops.push_back(p);
        }
        std::printf("load: %zu compile loops running\n", m_loops.size());
        QThread::sleep(3); // until the load average starts to show them
    }
    ~CompileLoad()
    {
        for (QProcess* p : m_loops) {
            p->kill();
            p->waitForFinished(2000);
            delete p;
        }
    }

private:
    std::vector<QProcess*> m_loops;
};

int endToEnd(const QStringList& args)
{
    QString file;
    QList<QSize> sizes;
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--pty") && i + 1 < args.size() && !args[i + 1].startsWith(QLatin1String("--")))
            file = args[++i];
        else if (args[i] == QLatin1String("--size") && i + 1 < args.size()) {
            const QStringList wh = args[++i].split(QLatin1Char('x'));
            const int w = wh.value(0).toInt(), h = wh.value(1).toInt();
            if (wh.size() != 2 || w < 2 || h < 1) {
                std::fprintf(stderr, "bench_terminal: --size takes COLUMNSxROWS, as in 80x24\n");
                return 2;
            }
            sizes.append(QSize(w, h));
        }
    }
    if (sizes.isEmpty())
        sizes = {QSize(80, 24), QSize(200, 60)};
    QTemporaryDir dir;
    QList<QPair<QString, QString>> files; // name, path
    if (file.isEmpty()) {
        std::printf("generating %zu MB of each mix of terminal output...\n", kInputBytes >> 20);
        const std::pair<const char*, std::string (*)(size_t)> mixes[] = {
            {"mixed", bench::mixedTerminalOutput}, {"colour", bench::colourHeavyTerminalOutput}};
        for (const auto& [name, generate] : mixes) {
            const std::string generated = generate(kInputBytes);
            const QString path = dir.filePath(QString::fromLatin1(name) + QStringLiteral(".txt"));
            QFile out(path);
            if (!out.open(QIODevice::WriteOnly) || out.write(generated.data(), qint64(generated.size())) != qint64(generated.size())) {
                std::fprintf(stderr, "bench_terminal: cannot write %s\n", qPrintable(path));
                return 1;
            }
            files.append({QString::fromLatin1(name), path});
        }
    } else if (!QFileInfo(file).isFile()) {
        std::fprintf(stderr, "bench_terminal: no such file: %s\n", qPrintable(file));
        return 2;
    } else {
        files.append({QFileInfo(file).fileName(), file});
    }
    std::unique_ptr<CompileLoad> load;
    if (args.contains(QStringLiteral("--load")))
        load = std::make_unique<CompileLoad>(dir.path());
    const QString urxvt = QStandardPaths::findExecutable(QStringLiteral("urxvt"));
    const QString tmux = QStandardPaths::findExecutable(QStringLiteral("tmux"));
    const bool display = !qEnvironmentVariableIsEmpty("DISPLAY");
    std::printf("load average before: %s (%d cores)\n", qPrintable(loadAverage()), QThread::idealThreadCount());
    for (const auto& [name, path] : files) {
        const qint64 bytes = QFileInfo(path).size();
        // The same bytes parsed in this process with no pseudo-terminal and no drawing: by our
        // screen model, and by libvterm's parser and state layer with callbacks that do nothing,
        // which is what the pane's parse thread would get if libvterm read every byte.
        QFile in(path);
        const std::string content = in.open(QIODevice::ReadOnly) ? in.readAll().toStdString() : std::string();
        if (content.empty() || qint64(content.size()) != bytes) {
            // No rate can be had from nothing: an empty or unreadable file is refused, not timed.
            std::fprintf(stderr, "bench_terminal: cannot read %s, or it is empty\n", qPrintable(path));
            return 2;
        }
        std::printf("\ncat %s (%.1f MB) in a pseudo-terminal, end to end, best of 3 interleaved rounds\n", qPrintable(name),
            double(bytes) / (1 << 20));
        double floor = 0;
        for (int round = 0; round < 3; ++round)
            floor = std::max(floor, bench::measurePtyAlone(path).megabytesPerSecond);
        std::printf("the pseudo-terminal alone, read and dropped: %.1f MB/s\n", floor);
        std::printf("%-8s %10s %8s %10s %10s %12s %10s %10s %12s\n", "size", "ours MB/s", "frames", "urxvt MB/s",
            "tmux MB/s", "ours/urxvt", "ours/tmux", "model MB/s", "libvterm MB/s");
        for (const QSize& size : sizes) {
            const int w = size.width(), h = size.height();
            double ours = 0, rxvt = 0, mux = 0, model = 0, stateLayer = 0;
            int frames = 0;
            for (int round = 0; round < 3; ++round) {
                model = std::max(model, ourMegabytesPerSecond(content, w, h));
                stateLayer = std::max(stateLayer, stateLayerMegabytesPerSecond(content, w, h));
                const bench::PtyRun r = bench::measureEndToEnd(path, w, h);
                if (r.ok && r.megabytesPerSecond > ours) {
                    ours = r.megabytesPerSecond;
                    frames = r.frames;
                }
                if (!urxvt.isEmpty() && display) {
                    // The same font and scrollback; it exits with cat, its screen drawn as it goes.
                    const bench::PtyRun u = bench::measureCommand(urxvt,
                        {QStringLiteral("-geometry"), QStringLiteral("%1x%2").arg(w).arg(h), QStringLiteral("+sb"),
                            QStringLiteral("-sl"), QStringLiteral("5000"), QStringLiteral("-fn"),
                            QStringLiteral("xft:JetBrains Mono:pixelsize=13"), QStringLiteral("-e"), QStringLiteral("cat"), path},
                        bytes);
                    if (u.ok)
                        rxvt = std::max(rxvt, u.megabytesPerSecond);
                }
                if (!tmux.isEmpty()) {
                    // A detached session of that size: tmux parses into its own grid, no client draws.
                    const QString socket = QStringLiteral("qv-bench-%1").arg(QCoreApplication::applicationPid());
                    const QString command = QStringLiteral("cat '%1'; tmux -L %2 wait-for -S done").arg(path, socket);
                    QElapsedTimer timer;
                    timer.start();
                    QProcess::execute(tmux, {QStringLiteral("-L"), socket, QStringLiteral("-f"), QStringLiteral("/dev/null"),
                        QStringLiteral("new-session"), QStringLiteral("-d"), QStringLiteral("-x"), QString::number(w),
                        QStringLiteral("-y"), QString::number(h), command});
                    QProcess::execute(tmux, {QStringLiteral("-L"), socket, QStringLiteral("wait-for"), QStringLiteral("done")});
                    const double seconds = double(timer.nsecsElapsed()) / 1e9;
                    mux = std::max(mux, double(bytes) / (1 << 20) / seconds);
                }
            }
            auto ratio = [&](double other) { return other > 0 ? ours / other : 0.0; };
            std::printf("%3dx%-4d %10.1f %8d %10.1f %10.1f %12.2f %10.2f %10.1f %12.1f\n", w, h, ours, frames, rxvt, mux,
                ratio(rxvt), ratio(mux), model, stateLayer);
        }
    }
    std::printf("\nload average after: %s\n", qPrintable(loadAverage()));
    load.reset();
    printFrame(bench::mixedTerminalOutput(8u << 20));
    return 0;
}

int main(int argc, char** argv)
{
    // A real window under X when there is a display (OpenGL through Mesa there), else offscreen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", qEnvironmentVariableIsEmpty("DISPLAY") ? "offscreen" : "xcb");
    QGuiApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const QStringList args = QCoreApplication::arguments();
    if (args.contains(QStringLiteral("--pty")))
        return endToEnd(args);

    std::printf("generating %zu MB of mixed terminal output...\n", kInputBytes >> 20);
    const std::string input = bench::mixedTerminalOutput(kInputBytes);

    struct Size {
        int columns, rows;
        double goal;
    } sizes[] = {{80, 24, 3.0}, {200, 60, 8.0}};
    std::printf("\n%-8s %10s %13s %7s %6s %20s\n", "size", "ours MB/s", "VTermScreen", "ratio", "goal",
        "state layer alone");
    for (const Size& s : sizes) {
        // Interleaved rounds, best of each: load from elsewhere on the machine then hits all
        // three alike, and only ever slows a run down.
        double ours = 0, theirs = 0, floor = 0;
        for (int round = 0; round < 3; ++round) {
            ours = std::max(ours, ourMegabytesPerSecond(input, s.columns, s.rows));
            theirs = std::max(theirs, libvtermMegabytesPerSecond(input, s.columns, s.rows));
            floor = std::max(floor, stateLayerMegabytesPerSecond(input, s.columns, s.rows));
        }
        std::printf("%3dx%-4d %10.1f %13.1f %7.2f %6.1f %20.1f\n", s.columns, s.rows, ours, theirs, ours / theirs,
            s.goal, floor);
    }

    std::printf("\nmemory of one terminal with a full scrollback (%d lines):\n", kScrollback);
    for (const Size& s : sizes) {
        const size_t before = heapInUse();
        auto* screen = new TerminalScreen(s.columns, s.rows, kScrollback);
        screen->feed(input.data(), 8u << 20);
        // Once output rests, as a terminal's parse thread does then.
        screen->compactScrollback();
        const size_t after = heapInUse();
        std::printf("  %3dx%-3d %.1f MB of heap (cells %.1f MB), %d lines held\n", s.columns, s.rows,
            double(after - before) / (1 << 20), double(screen->memoryBytes()) / (1 << 20),
            screen->grid().scrollbackCount());
        delete screen;
    }

    printFrame(input);
    return 0;
}
