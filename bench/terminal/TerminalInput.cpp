#include "TerminalInput.h"

#include <cstdint>
#include <cstdio>

namespace qv::bench {

namespace {
struct Rng {
    uint64_t s = 0x9e3779b97f4a7c15ull;
    uint32_t next()
    {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        return uint32_t(s >> 11);
    }
    uint32_t below(uint32_t n) { return next() % n; }
};

const char* const kNames[] = {"src", "include", "README.md", "main.cpp", "build", "libterminal.a",
    "TerminalScreen.cpp", "notes.txt", "photo.png", "archive.tar.gz", "run.sh", "Makefile"};
const char* const kColours[] = {"01;34", "00", "00", "00", "01;34", "00", "00", "00", "01;35", "01;31", "01;32", "00"};
const char* const kBox[] = {"─", "│", "┌", "┐", "└", "┘", "├", "┤", "┬", "┴", "┼", "═", "║", "█", "░"};
} // namespace

std::string mixedTerminalOutput(size_t bytes)
{
    std::string out;
    out.reserve(bytes + 4096);
    Rng rng;
    char line[512];
    while (out.size() < bytes) {
        const uint32_t kind = rng.below(10);
        if (kind < 4) { // ls -l --color
            const uint32_t n = rng.below(12);
            std::snprintf(line, sizeof line, "%crw-r--r--  1 dev  staff  %8u Dec %2u %02u:%02u \x1b[%sm%s\x1b[0m\r\n",
                n == 0 || n == 4 ? 'd' : '-', rng.below(10000000), rng.below(31) + 1, rng.below(24), rng.below(60),
                kColours[n], kNames[n]);
            out += line;
        } else if (kind < 6) { // numbers, sometimes wider than the screen
            const int count = 4 + int(rng.below(24));
            for (int i = 0; i < count; ++i) {
                std::snprintf(line, sizeof line, "%10.4f ", double(rng.next()) / 1000.0);
                out += line;
            }
            out += "\r\n";
        } else if (kind < 8) { // 256 and true colour
            const int count = 3 + int(rng.below(8));
            for (int i = 0; i < count; ++i) {
                if (rng.below(2))
                    std::snprintf(line, sizeof line, "\x1b[38;5;%um%s ", rng.below(256), kNames[rng.below(12)]);
                else
                    std::snprintf(line, sizeof line, "\x1b[38;2;%u;%u;%u;48;2;%u;%u;%um%s\x1b[49m ", rng.below(256),
                        rng.below(256), rng.below(256), rng.below(64), rng.below(64), rng.below(64), kNames[rng.below(12)]);
                out += line;
            }
            out += "\x1b[0m\r\n";
        } else { // box drawing
            const int width = 10 + int(rng.below(60));
            out += "\x1b[36m";
            for (int i = 0; i < width; ++i)
                out += kBox[rng.below(15)];
            out += "\x1b[0m\r\n";
        }
    }
    return out;
}

std::string colourHeavyTerminalOutput(size_t bytes)
{
    static const char* const kWords[] = {"ok", "error:", "warning", "note", "build", "test", "passed", "FAILED",
        "→", "✓", "✗", "漢字", "日本語", "한국어", "表", "λ", "résumé", "naïve", "🙂", "…"};
    std::string out;
    out.reserve(bytes + 4096);
    Rng rng;
    char sgr[64];
    while (out.size() < bytes) {
        const int runs = 2 + int(rng.below(40));
        for (int i = 0; i < runs; ++i) {
            switch (rng.below(6)) {
            case 0: std::snprintf(sgr, sizeof sgr, "\x1b[%um", 30 + rng.below(8) + (rng.below(2) ? 60 : 0)); break;
            case 1: std::snprintf(sgr, sizeof sgr, "\x1b[38;5;%u;48;5;%um", rng.below(256), rng.below(256)); break;
            case 2:
                std::snprintf(sgr, sizeof sgr, "\x1b[38;2;%u;%u;%um", rng.below(256), rng.below(256), rng.below(256));
                break;
            case 3:
                std::snprintf(sgr, sizeof sgr, "\x1b[1;3;48;2;%u;%u;%um", rng.below(256), rng.below(256), rng.below(256));
                break;
            case 4: std::snprintf(sgr, sizeof sgr, "\x1b[%u;%um", 1 + rng.below(4), 90 + rng.below(8)); break;
            default: std::snprintf(sgr, sizeof sgr, "\x1b[0m"); break;
            }
            out += sgr;
            out += kWords[rng.below(20)];
            if (rng.below(3) == 0)
                out += ' ';
        }
        out += "\x1b[0m\r\n";
    }
    return out;
}

} // namespace qv::bench
