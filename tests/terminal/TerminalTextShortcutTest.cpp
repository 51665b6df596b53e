// Runs of plain text are written straight to the grid, skipping libvterm's glyph-by-glyph path.
// Whatever the bytes, and wherever reads end, the screen must come out exactly as it does with
// every byte going through libvterm.
#include "terminal/TerminalScreen.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

using namespace qv;

namespace {

struct Written : TerminalScreenObserver {
    std::string output;
    std::vector<QString> titles;
    void screenOutput(const char* bytes, size_t length) override { output.append(bytes, length); }
    void screenTitleChanged(const QString& t) override { titles.push_back(t); }
};

// Everything a program can see or a view draws: every cell with its colours and attributes,
// marks, the scrollback, the cursor, the title and what the terminal answered.
std::string stateOf(const TerminalScreen& s, const Written& w)
{
    TerminalScreen::Lock lock(s);
    std::string out;
    auto number = [&](long n) { out += std::to_string(n) + ','; };
    number(s.cursorRow());
    number(s.cursorColumn());
    number(s.isAlternateScreen());
    const TerminalGrid& g = s.grid();
    number(g.scrollbackCount());
    for (int r = -g.scrollbackCount(); r < g.rows(); ++r) {
        const TerminalCell* line = g.line(r);
        for (int c = 0; c < g.columns(); ++c) {
            out.append(reinterpret_cast<const char*>(&line[c]), sizeof(TerminalCell));
            if (const TerminalGrid::Marks* m = line[c].has(TerminalCell::Marks) ? g.marksAt(r, c) : nullptr)
                out.append(reinterpret_cast<const char*>(m->chars.data()), sizeof(char32_t) * m->chars.size());
        }
        out += '\n';
    }
    out += s.title().toStdString() + '\n' + w.output;
    for (const QString& t : w.titles)
        out += t.toStdString() + '\n';
    return out;
}

// Feeds both screens the same pieces, one with the shortcut and one without.
struct Pair {
    Written shortWritten, referenceWritten;
    TerminalScreen shortcut, reference;
    Pair(int columns, int rows)
        : shortcut(columns, rows, 50, &shortWritten), reference(columns, rows, 50, &referenceWritten)
    {
        reference.setTextShortcut(false);
    }
    void feed(const std::string& bytes, size_t from, size_t to)
    {
        shortcut.feed(bytes.data() + from, to - from);
        reference.feed(bytes.data() + from, to - from);
    }
    bool same() const { return stateOf(shortcut, shortWritten) == stateOf(reference, referenceWritten); }
};

struct ShortcutCase {
    const char* name;
    std::string input;
};
void PrintTo(const ShortcutCase& c, std::ostream* out)
{
    *out << c.name;
}

class TextShortcut : public ::testing::TestWithParam<ShortcutCase> {};

// Whole, and cut in two at every byte.
TEST_P(TextShortcut, WritesWhatLibvtermWrites)
{
    const std::string& input = GetParam().input;
    for (size_t cut = 0; cut <= input.size(); ++cut) {
        Pair p(20, 4);
        p.feed(input, 0, cut);
        p.feed(input, cut, input.size());
        ASSERT_TRUE(p.same()) << "cut at " << cut;
    }
}

const std::string kRun = "abcdefghijklmnop";

INSTANTIATE_TEST_SUITE_P(Cases, TextShortcut,
    ::testing::Values(ShortcutCase{"wraps_past_the_margin", kRun + kRun + kRun + "\r\n" + kRun},
        ShortcutCase{"ends_on_the_last_column", "abcd" + kRun + "xy\r\nq"},
        ShortcutCase{"no_autowrap", "\x1b[?7l" + kRun + kRun + "\x1b[?7h" + kRun},
        ShortcutCase{"line_drawing_in_g0", "\x1b(0" + kRun + "\x1b(B" + kRun},
        ShortcutCase{"line_drawing_shifted_in", "\x1b)0\x0e" + kRun + "\x0f" + kRun},
        ShortcutCase{"uk_set", "\x1b(A####" + kRun + "\x1b(B####" + kRun},
        ShortcutCase{"single_shift", "\x1b*0\x1bN" + kRun + "\x1b+0\x1bO" + kRun},
        ShortcutCase{"locking_shift", "\x1b*0\x1bn" + kRun + "\x0f" + kRun + "\x1bo" + kRun},
        ShortcutCase{"insert_mode", kRun + "\r\x1b[4h" + kRun + "\x1b[4l\r" + kRun},
        ShortcutCase{"insert_mode_by_subparameter", kRun + "\r\x1b[4:1h" + kRun},
        ShortcutCase{"modes_that_are_not_insert", kRun + "\r\x1b[20;4h\x1b[?4h\x1b[>4h" + kRun},
        ShortcutCase{"cancelled_inside_an_escape", "\x1b(0\x1b\x18" "c" + kRun},
        ShortcutCase{"cancelled_inside_a_sequence", "\x1b[4h" + kRun + "\r\x1b[4\x18l" + kRun},
        ShortcutCase{"sequence_out_of_order", "\x1b[4h\r\x1b[1$2;4l" + kRun},
        ShortcutCase{"shift_inside_a_title", "\x1b)0\x1b]0;ti\x0etle\x07" + kRun + "\x1b]0;x\x0fy\x07" + kRun},
        ShortcutCase{"full_reset", "\x1b(0\x1b[4h\x1b" "c" + kRun},
        ShortcutCase{"combining_mark_after_a_run", kRun + "e\xcc\x81" + kRun},
        ShortcutCase{"repeat_after_a_run", kRun + "\x1b[5b"},
        ShortcutCase{"over_wide_characters", "\xe4\xb8\xad\xe6\x96\x87\xe4\xb8\xad\xe6\x96\x87\r" + kRun},
        ShortcutCase{"over_combining_marks", "e\xcc\x81" "e\xcc\x81" "e\xcc\x81\r" + kRun},
        ShortcutCase{"after_broken_utf8", "ab\xe2\x1b[m" + kRun + "\xe2" + kRun + "\xc3\xa9" + kRun},
        ShortcutCase{"after_a_dropped_c1", "\xc2\x85" + kRun + "\xc2\x9b" + kRun},
        ShortcutCase{"controls_inside_runs", "abcdefgh\tijklmnop\bqrstuvwx\x0bz" + kRun},
        ShortcutCase{"coloured", "\x1b[31;42;1m" + kRun + "\x1b[0m\x1b[38;2;1;2;3m" + kRun},
        ShortcutCase{"scroll_region_and_origin", "\x1b[2;3r\x1b[?6h" + kRun + kRun + kRun + "\x1b[?6l\x1b[r" + kRun},
        ShortcutCase{"double_width_line", "\x1b#6" + kRun + "\x1b#5" + kRun},
        ShortcutCase{"alternate_screen", kRun + "\x1b[?1049h" + kRun + kRun + "\x1b[?1049l" + kRun},
        ShortcutCase{"delete_inside", kRun + "\x7f" + kRun + std::string(1, '\0') + kRun},
        // Where bytes are dropped or replaced before libvterm sees them, it must still end in
        // the state the scan believes it is in.
        ShortcutCase{"string_cancelled_after_a_lone_escape", "\x1b\x1bP\x1a/v" + kRun + "\x1b\x1b]0;\x18/v" + kRun},
        ShortcutCase{"request_refused_after_a_lone_escape", "\x1b\x1bP$qx\x1b\\/v" + kRun},
        ShortcutCase{"c1_inside_a_sequence", "\x1b[\xc2\x85\x08" "5,r" + kRun},
        ShortcutCase{"character_cut_short_before_a_run", "\xc3\x1b[m" + kRun + "\xe2\x94\r" + kRun}),
    [](const auto& info) { return std::string(info.param.name); });

// Random output from the pieces terminals meet, cut at random, with the pane resized now and
// then: the same screen either way.
TEST(TextShortcut, RandomOutputWritesWhatLibvtermWrites)
{
    static const char* const kPieces[] = {"\r\n", "\r", "\n", "\t", "\b", "\x0e", "\x0f", "\x18", "\x1b", "\x1b[",
        "\x1b(0", "\x1b(B", "\x1b)0", "\x1b(A", "\x1b*0", "\x1bN", "\x1bn", "\x1b" "c", "\x1b[4h", "\x1b[4l", "\x1b[?7l",
        "\x1b[?7h", "\x1b[31m", "\x1b[0m", "\x1b[1;44m", "\x1b[H", "\x1b[5;3H", "\x1b[2J", "\x1b[K", "\x1b[3@",
        "\x1b[2P", "\x1b[2;5r", "\x1b[r", "\x1b[?6h", "\x1b[?6l", "\x1b[3b", "\x1b[?1049h", "\x1b[?1049l", "\x1b#6",
        "\x1b]0;t\x0e\x07", "\x1b]2;x\x1b\\", "\xe4\xb8\xad", "\xcc\x81", "\xe2\x94\x80", "\xe2", "\xc3", "\xc2\x85",
        "\x7f", "\x1b[4\x18h", "\x1b[1$2h", "\x1b[6n", "\x1b[18t", "\x1bM", "\x1b" "7", "\x1b" "8", "\x1b[\xc2\x85", "\xfe", "\xf8\x88", "\x1b]0;", "\x1bP$q",
        "\x1b(", "\x1b[4", "\x1b[?", "\x00", "\x1a"};
    std::mt19937 random(20261219);
    for (int round = 0; round < 1000; ++round) {
        std::string input;
        const int pieces = 20 + int(random() % 200);
        for (int i = 0; i < pieces; ++i) {
            if (random() % 3 == 0) {
                input += kPieces[random() % std::size(kPieces)];
            } else {
                const int length = 1 + int(random() % 60);
                for (int k = 0; k < length; ++k)
                    input += char(0x20 + random() % 0x5f);
            }
        }
        Pair p(4 + int(random() % 60), 1 + int(random() % 12));
        for (size_t at = 0; at < input.size();) {
            const size_t to = std::min(input.size(), at + 1 + random() % 300);
            p.feed(input, at, to);
            at = to;
            if (random() % 16 == 0) { // the user resizes the pane
                const int columns = 2 + int(random() % 60), rows = 1 + int(random() % 12);
                p.shortcut.resize(columns, rows);
                p.reference.resize(columns, rows);
            }
        }
        ASSERT_TRUE(p.same()) << "round " << round;
    }
}

} // namespace
