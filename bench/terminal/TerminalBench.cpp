// Throughput of the terminal model against libvterm's own screen layer on the same bytes,
// the time to draw a full screen, and the memory of a terminal with a full scrollback.
#include "TerminalInput.h"
#include "TerminalFrameBench.h"

#include "terminal/TerminalScreen.h"

#include <QGuiApplication>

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

// libvterm's parser and state layer alone, every callback doing nothing: the bound for any
// screen model built on it.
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

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QGuiApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);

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
        const size_t after = heapInUse();
        std::printf("  %3dx%-3d %.1f MB of heap (cells %.1f MB), %d lines held\n", s.columns, s.rows,
            double(after - before) / (1 << 20), double(screen->memoryBytes()) / (1 << 20),
            screen->grid().scrollbackCount());
        delete screen;
    }

    const bench::FrameTiming frame = bench::measureFullScreenFrame(input, 200, 60);
    std::printf("\nfull 200x60 screen redraw: %.2f ms per frame (%.2f ms scene-graph update, %s)\n", frame.frameMs,
        frame.updateMs, frame.renderer.c_str());
    return 0;
}
