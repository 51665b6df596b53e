/*
 * Feeds byte streams to TerminalScreen and compares the cells, text, cursor, titles and replies
 * that result. Recorder collects what the screen reports, while outcomeOf builds a fresh screen
 * for each way of cutting a stream, so splits can be held against a single write. Further tests go
 * down to TerminalGrid, whose rows move from the screen into a history that can be packed, and to
 * the memory that history takes. The last ones cover TerminalScreenSnapshot, which copies rows
 * marked as damaged, and the glance that is read without the lock.
 */
#include "terminal/TerminalScreen.h"
#include "terminal/TerminalScreenSnapshot.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include <string>
#include <vector>

using namespace qv;

namespace {

struct Recorder : TerminalScreenObserver {
    // Both replies to queries and encoded keys, pastes and mouse reports arrive here, since all of
    // them go to the program.
    std::string output;
    std::vector<QString> titles;
    std::vector<QString> directories;
    void screenOutput(const char* bytes, size_t length) override { output.append(bytes, length); }
    void screenTitleChanged(const QString& t) override { titles.push_back(t); }
    void screenDirectoryChanged(const QString& d) override { directories.push_back(d); }
};

// Reads the visible rows only, not the history. Empty rows are dropped from the end but kept in
// between, so a leading or middle blank line still counts.
std::vector<QString> screenLines(const TerminalScreen& s)
{
    std::vector<QString> lines;
    for (int r = 0; r < s.rows(); ++r)
        lines.push_back(s.lineText(r));
    while (!lines.empty() && lines.back().isEmpty())
        lines.pop_back();
    return lines;
}

struct TextCase {
    const char* name;
    int columns, rows;
    std::string input;
    std::vector<QString> screen; // trailing empty lines omitted
    // Counted from zero, whereas cursor sequences in the input count from one.
    int cursorRow, cursorColumn;
};

class ScreenText : public ::testing::TestWithParam<TextCase> {};

TEST_P(ScreenText, BytesInScreenOut)
{
    const TextCase& c = GetParam();
    Recorder rec;
    TerminalScreen s(c.columns, c.rows, 100, &rec);
    s.feed(c.input.data(), c.input.size());
    EXPECT_EQ(screenLines(s), c.screen);
    EXPECT_EQ(s.cursorRow(), c.cursorRow);
    EXPECT_EQ(s.cursorColumn(), c.cursorColumn);
}

// In insert_and_delete_chars two blanks open at column 1, XY fills them to give aXYbcdef, and the
// delete at column 7 removes the f. In wide_character_wraps_whole only one column is left after
// abcd, so the two-column character moves to the next row. In overwrite_half_of_wide the z lands
// on the second half, and the first half becomes a blank.
INSTANTIATE_TEST_SUITE_P(Cases, ScreenText,
    ::testing::Values(
        TextCase{"plain", 10, 3, "ab\r\ncd", {"ab", "cd"}, 1, 2},
        TextCase{"autowrap", 4, 3, "abcdef", {"abcd", "ef"}, 1, 2},
        TextCase{"scroll_whole_screen", 5, 2, "1\r\n2\r\n3\r\n4", {"3", "4"}, 1, 1},
        TextCase{"cursor_address_and_erase_line", 10, 3, "hello\x1b[1;3H\x1b[K", {"he"}, 0, 2},
        TextCase{"erase_display", 6, 3, "aaa\r\nbbb\r\nccc\x1b[2;1H\x1b[J", {"aaa"}, 1, 0},
        TextCase{"insert_and_delete_chars", 10, 2, "abcdef\x1b[1;2H\x1b[2@XY\x1b[1;8H\x1b[P", {"aXYbcde"}, 0, 7},
        TextCase{"scroll_region", 6, 4, "top\r\n\x1b[2;3r\x1b[2;1Ha\r\nb\r\nc\x1b[r\x1b[4;1Hlast", {"top", "b", "c", "last"}, 3, 4},
        TextCase{"reverse_index_at_top", 5, 3, "a\r\nb\x1b[H\x1bM", {"", "a", "b"}, 0, 0},
        TextCase{"insert_lines", 5, 3, "1\r\n2\r\n3\x1b[2;1H\x1b[L", {"1", "", "2"}, 1, 0},
        TextCase{"wide_characters", 6, 2, "\xe4\xb8\xad\xe6\x96\x87x", {"\xe4\xb8\xad\xe6\x96\x87x"}, 0, 5},
        TextCase{"wide_character_wraps_whole", 5, 2, "abcd\xe4\xb8\xad", {"abcd", "\xe4\xb8\xad"}, 1, 2},
        TextCase{"overwrite_half_of_wide", 6, 2, "\xe4\xb8\xad\x1b[1;2Hz", {" z"}, 0, 2},
        TextCase{"combining_mark_kept", 6, 2, "e\xcc\x81!", {"e\xcc\x81!"}, 0, 2},
        TextCase{"alternate_screen_restores_primary", 8, 3, "shell\x1b[?1049hfull\x1b[?1049l", {"shell"}, 0, 5},
        TextCase{"tab_stops", 20, 2, "a\tb", {"a       b"}, 0, 9},
        TextCase{"repeat_last_character", 10, 2, "ab\x1b[3b", {"abbbb"}, 0, 5},
        // libvterm would repeat a zero-width glyph forever: the request is dropped instead.
        TextCase{"repeat_before_any_character", 10, 2, "\x1b[3bok", {"ok"}, 0, 2},
        TextCase{"repeat_after_zero_width", 10, 2, "x\x1b[1;5H\xe2\x80\x8b\x1b[3b\x1b[1;1HA", {"A   \xe2\x80\x8b"}, 0, 1},
        TextCase{"repeat_after_stray_bytes_in_escape", 10, 2, "\x1b\xff\xff[31bok", {"ok"}, 0, 2},
        // libvterm overruns its parameter array past 16 parameters: the extra ones are dropped.
        TextCase{"too_many_parameters", 10, 2, "\x1b[4::::::::::::::::::::::::::::::::::::::mok", {"ok"}, 0, 2},
        TextCase{"repeat_after_zero_width_then_glyph", 10, 2, "\xe2\x80\x8b" "z\x1b[2b", {"zzz"}, 0, 3},
        // A refused status request still runs the controls inside it, as libvterm would.
        TextCase{"controls_inside_a_refused_request", 10, 2, "ab\x1bP$q\rx\nyz\x1b\\c", {"ab", "c"}, 1, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TerminalScreen, AttributesAndColours)
{
    TerminalScreen s(40, 2, 0);
    // Colours stay until replaced or reset: C and D set both of theirs anew, while B and E follow
    // a reset. F only adds the double underline, so it keeps the strike and blink of E.
    s.feed(QByteArray("\x1b[1;3;4;7mA\x1b[0m"
                      "\x1b[31;42mB"
                      "\x1b[38;5;200;48;5;17mC"
                      "\x1b[38;2;1;2;3;48;2;250;251;252mD"
                      "\x1b[0;9;5mE\x1b[21mF\x1b[0mG"));
    const TerminalCell* l = s.grid().line(0);
    using C = TerminalCell;
    struct Expect {
        char ch;
        uint32_t attributes;
        uint32_t fg, bg;
    } expected[] = {
        {'A', C::Bold | C::Italic | (1u << C::UnderlineShift) | C::Inverse, 0, 0},
        {'B', 0, TerminalColor::indexed(1), TerminalColor::indexed(2)},
        {'C', 0, TerminalColor::indexed(200), TerminalColor::indexed(17)},
        {'D', 0, TerminalColor::rgb(1, 2, 3), TerminalColor::rgb(250, 251, 252)},
        {'E', C::Strike | C::Blink, 0, 0},
        {'F', C::Strike | C::Blink | (2u << C::UnderlineShift), 0, 0},
        {'G', 0, 0, 0},
    };
    for (int i = 0; i < int(std::size(expected)); ++i) {
        SCOPED_TRACE(expected[i].ch);
        EXPECT_EQ(l[i].ch(), char32_t(expected[i].ch));
        EXPECT_EQ(l[i].attributes(), expected[i].attributes);
        EXPECT_EQ(l[i].fg, expected[i].fg);
        EXPECT_EQ(l[i].bg, expected[i].bg);
    }
}

TEST(TerminalScreen, ANarrowCharacterOverAWideOrMarkedCellLeavesNothingOfIt)
{
    // The text alone reads the same either way: the cells must lose the old flags and marks.
    struct Case {
        const char* name;
        std::string input;
    } cases[] = {
        {"head_of_wide", "\xe4\xb8\xad\x1b[1;1Hz"},
        {"tail_of_wide", "\xe4\xb8\xad\x1b[1;2Hz"},
        {"marked", "e\xcc\x81\x1b[1;1Hz"},
        {"wide_then_marked_then_plain", "\xe4\xb8\xad" "e\xcc\x81\x1b[1;1Hz\x1b[1;3Hz"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TerminalScreen s(6, 2, 0);
        s.feed(c.input.data(), c.input.size());
        // The whole row is checked, because writing over one half of a wide character must also
        // clear the other half's cell.
        for (int col = 0; col < s.columns(); ++col) {
            EXPECT_FALSE(s.grid().line(0)[col].has(TerminalCell::Wide | TerminalCell::WideTail | TerminalCell::Marks)) << col;
            EXPECT_EQ(s.grid().marksAt(0, col), nullptr) << col;
        }
        // Trimmed because a z written over the second half has a blank before it where the first
        // half was.
        EXPECT_TRUE(s.lineText(0).trimmed().startsWith(QLatin1Char('z')));
    }
}

TEST(TerminalScreen, EraseUsesCurrentBackgroundAndWideCellsPair)
{
    TerminalScreen s(6, 2, 0);
    s.feed(QByteArray("\x1b[44m\x1b[2J\x1b[H\xe4\xb8\xad"));
    const TerminalCell* l = s.grid().line(0);
    // Column 5 was erased but never written, so its colour comes from the erase.
    EXPECT_EQ(l[5].bg, TerminalColor::indexed(4));
    EXPECT_TRUE(l[0].has(TerminalCell::Wide));
    EXPECT_TRUE(l[1].has(TerminalCell::WideTail));
    // Erasing the second half takes the first with it.
    s.feed(QByteArray("\x1b[1;2H\x1b[1X"));
    EXPECT_FALSE(s.grid().line(0)[0].has(TerminalCell::Wide));
    // Both halves are blank now. Leaving the first one would keep a wide character with only one
    // cell behind it.
    EXPECT_EQ(s.lineText(0), QString());
}

struct WriteBackCase {
    const char* name;
    std::string input;
    // An empty string means that the screen must send nothing at all.
    std::string written;
};

class WriteBack : public ::testing::TestWithParam<WriteBackCase> {};

TEST_P(WriteBack, OnlyHarmlessAnswers)
{
    const WriteBackCase& c = GetParam();
    Recorder rec;
    TerminalScreen s(80, 24, 0, &rec);
    s.feed(c.input.data(), c.input.size());
    EXPECT_EQ(rec.output, c.written);
}

// A reply reaches the program as if it had been typed, so the answers are numbers and settings and
// not text taken from the output. In the status replies 1$r carries a setting and 0$r is the
// refusal. The mode replies give 1 for set and 0 for unknown; the query without a question mark
// gets no reply.
INSTANTIATE_TEST_SUITE_P(Cases, WriteBack,
    ::testing::Values(
        WriteBackCase{"device_attributes", "\x1b[c", "\x1b[?1;2c"},
        WriteBackCase{"cursor_position_report", "\x1b[3;7H\x1b[6n", "\x1b[3;7R"},
        WriteBackCase{"title_report_refused", "\x1b]2;rm -rf ~\x07\x1b[21t\x1b[20t", ""},
        WriteBackCase{"clipboard_read_refused", "\x1b]52;c;?\x07", ""},
        WriteBackCase{"font_query_refused", "\x1b]50;?\x07", ""},
        WriteBackCase{"colour_queries_refused", "\x1b]10;?\x07\x1b]11;?\x1b\\\x1b]4;1;?\x07", ""},
        WriteBackCase{"window_size_reports_refused", "\x1b[14t\x1b[18t\x1b[19t", ""},
        WriteBackCase{"secondary_device_attributes", "\x1b[>c\x1b[>0c", "\x1b[>0;100;0c\x1b[>0;100;0c"},
        WriteBackCase{"decrqss_rendition", "\x1b[1;4m\x1bP$qm\x1b\\", "\x1bP1$r1;4m\x1b\\"},
        WriteBackCase{"decrqss_margins", "\x1b[2;20r\x1bP$qr\x1b\\", "\x1bP1$r2;20r\x1b\\"},
        WriteBackCase{"decrqss_cursor_style", "\x1b[5 q\x1bP$q q\x1b\\", "\x1bP1$r5 q\x1b\\"},
        // An unknown request is answered with the refusal alone, never with its own text.
        WriteBackCase{"decrqss_unknown", "\x1bP$qinject; rm -rf ~\x1b\\", "\x1bP0$r\x1b\\"},
        WriteBackCase{"decrqss_text_around_a_known_one", "\x1bP$q\rrm -rf\rm\x1b\\\x1bP$qmm\x1b\\", "\x1bP0$r\x1b\\\x1bP0$r\x1b\\"},
        WriteBackCase{"decrqss_empty_and_bel_ended", "\x1bP$q\x1b\\\x1bP$qx\x07\x1bP$q\x07", "\x1bP0$r\x1b\\\x1bP0$r\x1b\\\x1bP0$r\x1b\\"},
        WriteBackCase{"decrqss_after_intermediates", "\x1b P$q\"p\x1b\\", "\x1bP0$r\x1b\\"},
        // Controls inside a string are run, not read: this is still a rendition request.
        WriteBackCase{"decrqss_known_with_controls_inside", "\x1bP$q\r\x7fm\x1b\\", "\x1bP1$rm\x1b\\"},
        WriteBackCase{"termcap_query_refused", "\x1bP+q544e\x1b\\", ""},
        WriteBackCase{"mode_queries", "\x1b[?25$p\x1b[?9999$p\x1b[?2004h\x1b[?2004$p\x1b[4$p",
            "\x1b[?25;1$y\x1b[?9999;0$y\x1b[?2004;1$y"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TerminalScreen, TitlesDirectoriesAndIgnoredResizeRequests)
{
    Recorder rec;
    TerminalScreen s(80, 24, 0, &rec);
    s.feed(QByteArray("\x1b]0;first\x07\x1b]2;second\x1b\\\x1b]2;second\x07"));
    // The third title equals the second and is not reported again: three sequences give two
    // entries.
    EXPECT_EQ(rec.titles, (std::vector<QString>{"first", "second"}));

    // Passed on as written: the session decides which to trust.
    s.feed(QByteArray("\x1b]7;file://host/home/me/My%20Work\x07"
                      "\x1b]7;/plain/path\x07"
                      "\x1b]7;http://example.com/x\x07"));
    EXPECT_EQ(rec.directories, (std::vector<QString>{"file://host/home/me/My%20Work", "/plain/path", "http://example.com/x"}));

    // The pane's size is the user's: a program cannot change it.
    s.feed(QByteArray("\x1b[8;40;100t\x1b[8;99999;99999t\x1b[8;0;0tok"));
    EXPECT_EQ(s.columns(), 80);
    EXPECT_EQ(s.rows(), 24);
    // The size requests are not answered either, and the text after them still prints at the top
    // left.
    EXPECT_EQ(rec.output, "");
    EXPECT_EQ(s.lineText(0), "ok");
}

struct StringCase {
    const char* name;
    // Put between plain text by the test, so it must leave nothing visible of its own.
    std::string bytes;
    size_t reports; // titles, folders and replies one write gives
};

// What a terminal makes of some output: its screen, its title and everything it reported.
struct Outcome {
    std::vector<QString> lines, titles, directories;
    std::string output;
    // Compares all members, so a split that changes only a reply or a folder fails just as a wrong
    // screen does.
    bool operator==(const Outcome&) const = default;
};

template <class Feed>
Outcome outcomeOf(Feed&& feed)
{
    // A new recorder and screen for each call, so nothing left half-read by one split can affect
    // the next. The callback decides how the bytes are cut.
    Recorder rec;
    TerminalScreen s(40, 4, 0, &rec);
    feed(s);
    return Outcome{screenLines(s), rec.titles, rec.directories, rec.output};
}

class SplitStrings : public ::testing::TestWithParam<StringCase> {};

// libvterm alone keeps only the last piece of a string split across writes; every split
// must give what one write gives.
TEST_P(SplitStrings, GiveWhatOneWriteGives)
{
    const std::string in = "before " + GetParam().bytes + " after";
    const Outcome whole = outcomeOf([&](TerminalScreen& s) { s.feed(in.data(), in.size()); });
    // The string itself prints nothing; the two blanks are the ones that stood on either side of
    // it.
    EXPECT_EQ(whole.lines, (std::vector<QString>{"before  after"}));
    // Reply bytes count as one report however many there are, since each case asks for one reply
    // at most.
    EXPECT_EQ(whole.titles.size() + whole.directories.size() + (whole.output.empty() ? 0 : 1), GetParam().reports);
    // Both ends are included, so an empty write before and after the text is covered as well.
    for (size_t at = 0; at <= in.size(); ++at) {
        const Outcome split = outcomeOf([&](TerminalScreen& s) {
            s.feed(in.data(), at);
            s.feed(in.data() + at, in.size() - at);
        });
        ASSERT_EQ(split, whole) << "split at byte " << at;
    }
    // Cuts at each boundary at once, so state must survive many writes and not just one.
    const Outcome byteByByte = outcomeOf([&](TerminalScreen& s) {
        for (char c : in)
            s.feed(&c, 1);
    });
    EXPECT_EQ(byteByByte, whole);
}

// CAN and a new escape sequence both end a string without reporting it, hence 0; text after them
// must print as usual. two_strings gives one title and one folder, hence 2.
INSTANTIATE_TEST_SUITE_P(TerminalScreen, SplitStrings,
    ::testing::Values(StringCase{"title_bel", "\x1b]0;build: 3 of 7 \xe2\x9c\x93\x07", 1},
        StringCase{"title_st", "\x1b]2;make -j8 in ~/src\x1b\\", 1},
        StringCase{"long_title", "\x1b]2;" + std::string(3000, 't') + "\x07", 1},
        StringCase{"directory_url", "\x1b]7;file://host/home/me/My%20Work\x1b\\", 1},
        StringCase{"directory_path", "\x1b]7;/var/tmp/x\x07", 1},
        StringCase{"decrqss_sgr", "\x1b[1m\x1bP$qm\x1b\\\x1b[m", 1},
        StringCase{"decrqss_margins", "\x1bP$qr\x1b\\", 1},
        StringCase{"decrqss_unknown", "\x1bP$qinject me\x1b\\", 1},
        StringCase{"decrqss_unknown_bel", "\x1bP$q\"z\x07", 1},
        StringCase{"cancelled_by_can", "\x1b]2;lost\x18", 0},
        StringCase{"cancelled_by_escape", "\x1b]2;lost\x1b[m", 0},
        StringCase{"two_strings", "\x1b]2;one\x07\x1b]7;/two\x07", 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TerminalScreen, ACharacterSplitBetweenReadsDrawsOnce)
{
    const std::string in = "\xe4\xb8\xad e\xcc\x81 \xf0\x9f\x98\x80 \xe2\x9c\x93!";
    const Outcome whole = outcomeOf([&](TerminalScreen& s) { s.feed(in.data(), in.size()); });
    // The input is plain text that fits one row, so the row must read back as the input itself. A
    // cut may also fall between the e and its accent, which must still join the cell already
    // drawn.
    EXPECT_EQ(whole.lines, (std::vector<QString>{QString::fromUtf8(in)}));
    for (size_t at = 0; at <= in.size(); ++at)
        EXPECT_EQ(outcomeOf([&](TerminalScreen& s) {
            s.feed(in.data(), at);
            s.feed(in.data() + at, in.size() - at);
        }),
            whole)
            << "split at byte " << at;

    // A character ends a control sequence it interrupts, for libvterm; split, it still does.
    const std::string cut = "ab\x1b[2\xe2\x9c\x93;;x\xe2\x9c\x93";
    // No fixed text is expected here: the single write sets the standard, and each cut has to
    // match it.
    const Outcome cutWhole = outcomeOf([&](TerminalScreen& s) { s.feed(cut.data(), cut.size()); });
    for (size_t at = 0; at <= cut.size(); ++at)
        EXPECT_EQ(outcomeOf([&](TerminalScreen& s) {
            s.feed(cut.data(), at);
            s.feed(cut.data() + at, cut.size() - at);
        }),
            cutWhole)
            << "split at byte " << at;

    // A C1 control written as UTF-8 is dropped: it neither swallows the character after it
    // nor depends on where the reads end.
    const std::string c1 = "\xc2\x86\xef\xbf\xbd \xc2\x86xy\xc2\x9b" "31m\xc2\xa9\xe2\x9c\x93";
    const Outcome c1Whole = outcomeOf([&](TerminalScreen& s) { s.feed(c1.data(), c1.size()); });
    // U+0086 and U+009B disappear, so the 31m after the second is ordinary text and not a colour.
    // U+00A9 has the same lead byte but lies above the control range, and stays.
    EXPECT_EQ(c1Whole.lines, (std::vector<QString>{QString::fromUtf8("\xef\xbf\xbd xy31m\xc2\xa9\xe2\x9c\x93")}));
    for (size_t at = 0; at <= c1.size(); ++at)
        EXPECT_EQ(outcomeOf([&](TerminalScreen& s) {
            s.feed(c1.data(), at);
            s.feed(c1.data() + at, c1.size() - at);
        }),
            c1Whole)
            << "split at byte " << at;
}

// A character cut short by a control or a sequence shows as U+FFFD where it stopped, however
// the reads fall. (libvterm alone kept waiting for the rest, printed the replacement wherever
// its next text began, and wrote one code point past its buffer doing so.)
TEST(TerminalScreen, ACharacterCutShortShowsWhereItStopped)
{
    const std::string replacement = "\xef\xbf\xbd";
    // In the first case the lone byte becomes a mark at column 1, the cursor then goes to column
    // 4, and two blanks remain before the Z. In the second the mark stands at column 2 and the Z
    // returns to column 0. A byte that can't continue the character gives a mark for what came
    // before it, and a second one if it is an error or unfinished itself; DEL only ends the
    // character and shows nothing.
    const struct {
        std::string in, line;
    } cases[] = {
        {"x\xc3\x1b[5GZ", "x" + replacement + "  Z"},
        {"xy\xe2\x94\rZ", "Zy" + replacement},
        {"a\xf8\x88\x80\x1b[5GZ", "a" + replacement + "  Z"}, // a five-byte form
        {"a\xe2\xfe\x1b[5GZ", "a" + replacement + replacement + " Z"}, // FE is an error of its own
        {"a\xc3\xc3\x1b[5GZ", "a" + replacement + replacement + " Z"},
        {"a\xe2\x7f\x1b[5GZ", "a" + replacement + "  Z"},
    };
    for (const auto& c : cases) {
        for (size_t at = 0; at <= c.in.size(); ++at) {
            const Outcome split = outcomeOf([&](TerminalScreen& s) {
                s.feed(c.in.data(), at);
                s.feed(c.in.data() + at, c.in.size() - at);
            });
            ASSERT_EQ(split.lines, (std::vector<QString>{QString::fromUtf8(c.line)})) << c.in << " split at " << at;
        }
    }
}

// Line drawing applies to every ASCII character while it is designated, also right after
// other text, wherever the reads end.
TEST(TerminalScreen, LineDrawingFollowsOtherTextHoweverReadsFall)
{
    // Between the two designations q and x draw a horizontal and a vertical line. The last q comes
    // after the return to ASCII and stays a letter; the wide character is no ASCII and is
    // untouched.
    const std::string in = "\x1b(0\xe4\xb8\xadqqx\x1b(B q";
    for (size_t at = 0; at <= in.size(); ++at) {
        const Outcome split = outcomeOf([&](TerminalScreen& s) {
            s.feed(in.data(), at);
            s.feed(in.data() + at, in.size() - at);
        });
        ASSERT_EQ(split.lines, (std::vector<QString>{QString::fromUtf8("\xe4\xb8\xad\xe2\x94\x80\xe2\x94\x80\xe2\x94\x82 q")}))
            << "split at " << at;
    }
}

TEST(TerminalScreen, AStringTooLongToKeepIsDroppedWhole)
{
    Recorder rec;
    TerminalScreen s(20, 2, 0, &rec);
    // With the leading slash the path is one byte longer than kMaxStringBytes, so it is over the
    // limit by itself.
    const std::string path(TerminalScreen::kMaxStringBytes, 'p');
    s.feed(QByteArray("\x1b]7;/"));
    s.feed(path.data(), path.size());
    // The end mark must still be recognised after the overflow: the text behind it prints, and the
    // next short string is reported.
    s.feed(QByteArray("\x07ok\x1b]7;/short\x07"));
    EXPECT_EQ(rec.directories, (std::vector<QString>{"/short"})) << "never a truncated path";
    EXPECT_EQ(s.lineText(0), "ok");
}

TEST(TerminalScreen, InputEncodingFollowsModes)
{
    Recorder rec;
    TerminalScreen s(80, 24, 0, &rec);
    s.sendKey(VTERM_KEY_UP, VTERM_MOD_NONE);
    s.sendChar('c', VTERM_MOD_CTRL);
    s.sendChar('x', VTERM_MOD_ALT);
    s.sendPaste("a\nb");
    // Control turns c into byte 3, Alt puts ESC before x, and the line feed in the paste is sent
    // as a carriage return, as the Enter key would send it.
    EXPECT_EQ(rec.output, std::string("\x1b[A\x03\x1bx" "a\rb"));

    rec.output.clear();
    s.feed(QByteArray("\x1b[?1h\x1b[?2004h"));
    s.sendKey(VTERM_KEY_UP, VTERM_MOD_NONE);
    // A pasted end bracket must not end the paste early.
    s.sendPaste("x\x1b[201~y");
    // The ESC inside the pasted text is taken out, so its "[201~" arrives as plain characters and
    // only the final bracket ends the paste.
    EXPECT_EQ(rec.output, std::string("\x1bOA\x1b[200~x[201~y\x1b[201~"));

    rec.output.clear();
    s.sendMouseButton(1, true, VTERM_MOD_NONE);
    EXPECT_EQ(rec.output, "") << "no mouse report until the program asks";
    s.feed(QByteArray("\x1b[?1000h\x1b[?1006h"));
    EXPECT_EQ(s.mouseMode(), TerminalScreen::MouseMode::Click);
    // In Click mode a move gives no report of its own; it sets the position that the next button
    // report carries.
    s.sendMouseMove(2, 4, VTERM_MOD_NONE);
    s.sendMouseButton(1, true, VTERM_MOD_NONE);
    // Row 2 and column 4 are sent from one with the column first, as 5;3. The first button has
    // code 0.
    EXPECT_EQ(rec.output, "\x1b[<0;5;3M");
}

TEST(TerminalScreen, ScrollbackKeepsLinesInOrderUpToItsLimit)
{
    TerminalScreen s(10, 3, 5);
    for (int i = 0; i < 20; ++i)
        s.feed(QByteArray::number(i) + "\r\n");
    // The last line feed leaves the bottom row empty, so the screen shows 18, 19 and a blank. Of
    // the 18 lines that scrolled off only 13 to 17 fit the limit of 5, with the newest at -1.
    EXPECT_EQ(s.grid().scrollbackCount(), 5);
    EXPECT_EQ(s.lineText(-1), "17");
    EXPECT_EQ(s.lineText(-5), "13");
    EXPECT_EQ(s.lineText(0), "18");
    EXPECT_EQ(s.lineText(1), "19");
    EXPECT_EQ(s.lineText(2), "");
    // The alternate screen keeps no scrollback and leaves the primary's alone.
    s.feed(QByteArray("\x1b[?1049h"));
    for (int i = 0; i < 10; ++i)
        s.feed(QByteArray("alt\r\n"));
    s.feed(QByteArray("\x1b[?1049l"));
    EXPECT_EQ(s.lineText(-1), "17");
    EXPECT_EQ(s.lineText(0), "18");
}

TEST(TerminalScreen, ActiveBufferTextIsTheAlternateScreenAloneOrScrollbackAndScreen)
{
    TerminalScreen s(10, 3, 50);
    s.feed(QByteArray("one  \r\n\xe6\xbc\xa2x\r\nthree\r\nfour"));
    // The blanks after "one" are left out. That line is in the history, as four lines were written
    // on three rows, and it joins the screen without a gap.
    EXPECT_EQ(s.activeBufferText(), QByteArray("one\n\xe6\xbc\xa2x\nthree\nfour"));
    s.feed(QByteArray("\x1b[?1049h\x1b[Hfull"));
    // Each row of the alternate screen is given, empty ones too, which leaves two line feeds after
    // the text.
    EXPECT_EQ(s.activeBufferText(), QByteArray("full\n\n"));
    s.feed(QByteArray("\x1b[?1049l"));
    EXPECT_EQ(s.activeBufferText(), QByteArray("one\n\xe6\xbc\xa2x\nthree\nfour"));
}

TEST(TerminalScreen, ScrollbackGrowsAsLinesArrive)
{
    TerminalScreen s(120, 36, 5000);
    // Taken before any output, so it measures the screens and whatever history storage exists from
    // the start.
    const size_t quiet = s.memoryBytes();
    EXPECT_LT(quiet, 300u * 1024) << "a quiet terminal holds its screens, not 5,000 empty lines";
    for (int i = 0; i < 7000; ++i) {
        s.feed(QByteArray::number(i) + "\r\n");
        // After 100 lines the screen holds 65 to 99 and an empty row, which makes 64 the newest
        // line in the history.
        if (i == 99) {
            EXPECT_LT(s.memoryBytes(), 2 * quiet + 400u * 1024);
            EXPECT_EQ(s.lineText(-1), "64") << "earlier lines kept their order as the ring grew";
        }
    }
    EXPECT_EQ(s.grid().scrollbackCount(), 5000);
    // The screen holds the 35 lines from 6965 to 6999, so the history ends at 6964 and its 5000
    // lines begin at 1965.
    EXPECT_EQ(s.lineText(-5000), "1965");
    EXPECT_EQ(s.lineText(-1), "6964");
    EXPECT_EQ(s.lineText(34), "6999");
    // A resize keeps the history too.
    s.resize(100, 30);
    // Six rows fewer send 6965 to 6970 into the history, and 6999 moves from row 34 to row 28,
    // still just above the cursor.
    EXPECT_EQ(s.lineText(28), "6999");
    EXPECT_EQ(s.lineText(-1), "6970");
}

TEST(TerminalScreen, ALineScrolledInOverAnOldSlotIsBlankInThePensBackground)
{
    // Two lines of scrollback: from the fifth line on, every line scrolled in reuses the slot of
    // one that held coloured, wide and marked cells.
    TerminalScreen s(6, 2, 2);
    for (int i = 0; i < 6; ++i)
        s.feed(QByteArray("\x1b[1;31;42m\xe4\xb8\xad" "e\xcc\x81xy\r\n"));
    struct Case {
        const char* sgr;
        uint32_t bg;
    } cases[] = {{"\x1b[0m", TerminalColor::kDefault}, {"\x1b[0;44m", TerminalColor::indexed(4)},
        {"\x1b[0;48;2;1;2;3m", TerminalColor::rgb(1, 2, 3)}, {"\x1b[0m", TerminalColor::kDefault}};
    for (const Case& c : cases) {
        // The cursor is on the bottom row, so the line feed scrolls a new row in while the pen has
        // this background.
        s.feed(QByteArray(c.sgr) + "\r\n");
        const TerminalCell* bottom = s.grid().line(1);
        for (int col = 0; col < s.columns(); ++col) {
            // The blank must take the background alone: a character, foreground or mark found here
            // would be left from an earlier line.
            EXPECT_EQ(bottom[col].code, 0u) << c.sgr << " column " << col;
            EXPECT_EQ(bottom[col].fg, TerminalColor::kDefault) << c.sgr << " column " << col;
            EXPECT_EQ(bottom[col].bg, c.bg) << c.sgr << " column " << col;
            EXPECT_EQ(s.grid().marksAt(1, col), nullptr) << c.sgr << " column " << col;
        }
    }
    EXPECT_EQ(s.grid().scrollbackCount(), 2);
}

// A row scrolled into the compact scrollback reads back exactly as it was on the screen: every
// cell's character, attributes and colours, its marks and its wrap.
TEST(TerminalGrid, ARowReadsBackFromTheScrollbackAsItWasOnTheScreen)
{
    constexpr int kColumns = 24;
    const auto pen = [](uint32_t attributes, uint32_t fg, uint32_t bg) { return TerminalCell{attributes, fg, bg}; };
    // Draws on row 0 and steps by the width of each character, so wide ones leave a column for
    // their second half. The glyph's character list ends at zero.
    const auto write = [](TerminalGrid& g, int column, const std::u32string& text, const TerminalCell& with, int width = 1) {
        for (char32_t c : text) {
            const uint32_t chars[2] = {uint32_t(c), 0};
            g.putGlyph(0, column, chars, width, with);
            column += width;
        }
    };
    struct Case {
        const char* what;
        std::function<void(TerminalGrid&)> draw;
    } cases[] = {
        {"a blank row", [](TerminalGrid&) {}},
        {"plain text", [&](TerminalGrid& g) { write(g, 0, U"hello, world", pen(0, 0, 0)); }},
        {"a colour and style per word",
         [&](TerminalGrid& g) {
             write(g, 0, U"red", pen(TerminalCell::Bold, 0x1ff0000, 0));
             write(g, 4, U"green", pen(TerminalCell::Italic | (1u << TerminalCell::UnderlineShift), 0x100ff00, 0x1000010));
             write(g, 10, U"blue", pen(TerminalCell::Strike, 0x10000ff, 0));
         }},
        {"wide characters and characters beyond Latin-1",
         [&](TerminalGrid& g) {
             write(g, 0, U"caf\u00e9 ", pen(0, 0, 0));
             write(g, 5, U"\u6f22\u5b57", pen(0, 0x1aabbcc, 0), 2);
             write(g, 9, U"\U0001F600", pen(0, 0, 0), 2);
         }},
        {"combining marks",
         [&](TerminalGrid& g) {
             const uint32_t marked[3] = {U'e', 0x301, 0};
             g.putGlyph(0, 3, marked, 1, pen(0, 0, 0));
         }},
        {"coloured blanks to the margin", [&](TerminalGrid& g) { g.fill(0, 8, kColumns, pen(0, 0, 0x1303030)); }},
        {"a row that wrapped from the one above",
         [&](TerminalGrid& g) {
             write(g, 0, U"continued", pen(0, 0, 0));
             g.setContinuesAbove(0, true);
         }},
    };
    for (const Case& c : cases) {
        TerminalGrid g(kColumns, 3, 10);
        c.draw(g);
        // Copied by value, because the scroll below moves the row and its old place is used again.
        const std::vector<TerminalCell> before(g.line(0), g.line(0) + kColumns);
        std::vector<std::u32string> marksBefore;
        for (int col = 0; col < kColumns; ++col) {
            const TerminalGrid::Marks* m = g.marksAt(0, col);
            // The list of marks ends at zero, so it can be read as a string; a column without
            // marks gives an empty one.
            marksBefore.push_back(m ? std::u32string(m->chars.data()) : std::u32string());
        }
        const bool wrapped = g.continuesAbove(0);
        // Scrolling by the full height puts the drawn row at -3, as the oldest of the three.
        g.scrollUp(3, TerminalCell{});
        ASSERT_EQ(g.scrollbackCount(), 3) << c.what;
        // As copied when it scrolled off, and once packed when output rested.
        for (const char* form : {"copied", "packed"}) {
            if (std::string(form) == "packed") {
                ASSERT_TRUE(g.hasLooseScrollback());
                g.compactScrollback();
                ASSERT_FALSE(g.hasLooseScrollback());
            }
            const TerminalCell* after = g.line(-3);
            for (int col = 0; col < kColumns; ++col) {
                EXPECT_EQ(after[col].code, before[size_t(col)].code) << c.what << ", " << form << ", column " << col;
                EXPECT_EQ(after[col].fg, before[size_t(col)].fg) << c.what << ", " << form << ", column " << col;
                EXPECT_EQ(after[col].bg, before[size_t(col)].bg) << c.what << ", " << form << ", column " << col;
                const TerminalGrid::Marks* m = g.marksAt(-3, col);
                EXPECT_EQ(m ? std::u32string(m->chars.data()) : std::u32string(), marksBefore[size_t(col)]) << c.what << ", " << form;
            }
            EXPECT_EQ(g.continuesAbove(-3), wrapped) << c.what << ", " << form;
            // Rows read in between leave it as it was.
            for (int row = -2; row < 3; ++row)
                (void)g.line(row);
            // The row is fetched again rather than read through the earlier pointer, so this
            // checks what line(-3) gives after other rows were read.
            EXPECT_EQ(std::memcmp(g.line(-3), before.data(), sizeof(TerminalCell) * kColumns), 0) << c.what << ", " << form;
        }
    }
}

// A full scrollback of colourful text, a colour per word as a build log or a syntax-coloured
// diff prints it, costs a fraction of a cell per column, and reads back whole.
TEST(TerminalScreen, AFullScrollbackOfColourfulTextIsKeptCompactly)
{
    constexpr int kColumns = 84, kLimit = 5000;
    TerminalScreen s(kColumns, 40, kLimit);
    // A fixed start value gives the same colours in each run, so the memory figures can be
    // repeated.
    uint32_t seed = 7;
    // Steps the generator, then returns bits 8 to 15 of the new state, a number from 0 to 255 that
    // can serve as a colour part.
    const auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 8) & 0xff; };
    QByteArray last;
    for (int i = 0; i < 6000; ++i) {
        QByteArray line;
        for (int word = 0; word < 7; ++word)
            line += "\x1b[38;2;" + QByteArray::number(next()) + ';' + QByteArray::number(next()) + ';'
                + QByteArray::number(next()) + "mword" + QByteArray::number(i % 97) + ' ';
        s.feed(line + "\x1b[0m" + QByteArray::number(i) + "\r\n");
        if (i == 6000 - 40)
            last = QByteArray::number(i);
    }
    ASSERT_EQ(s.grid().scrollbackCount(), kLimit);
    // What the history would take with one cell for each column of its 5000 lines, without any
    // other cost.
    const size_t cellArrays = size_t(kLimit) * kColumns * sizeof(TerminalCell);
    EXPECT_GT(s.memoryBytes(), cellArrays) << "the rows of a flood are kept whole until output rests";
    s.compactScrollback();
    EXPECT_TRUE(s.lineText(-1).endsWith(QString::fromLatin1(last))) << s.lineText(-1).toStdString();
    // The newest kept line is 5960, so the oldest of 5000 is 5960 - 5000 + 1 = 961.
    EXPECT_TRUE(s.lineText(-kLimit).endsWith(QString::number(6000 - 40 - kLimit + 1))) << s.lineText(-kLimit).toStdString();
    // Measured after both reads, so looking at packed lines must not bring the full size back.
    EXPECT_LT(s.memoryBytes(), cellArrays / 3) << "a cell struct per column of every line";
}

TEST(TerminalScreen, ResizeKeepsCursorLineAndUsesScrollback)
{
    TerminalScreen s(10, 5, 50);
    s.feed(QByteArray("a\r\nb\r\nc\r\nd\r\ne"));
    ASSERT_EQ(s.cursorRow(), 4);
    // Shrinking pushes the top lines into the scrollback and follows the cursor.
    EXPECT_TRUE(s.resize(4, 2));
    // Five rows become two, so a, b and c leave the top and the cursor goes from row 4 to row 1
    // along with its line.
    EXPECT_EQ(s.lineText(0), "d");
    EXPECT_EQ(s.lineText(1), "e");
    EXPECT_EQ(s.lineText(-1), "c");
    EXPECT_EQ(s.cursorRow(), 1);
    // Written after the shrink to show that the cursor still stands just behind the e.
    s.feed(QByteArray("!"));
    EXPECT_EQ(s.lineText(1), "e!");
    // Growing pulls them back.
    EXPECT_TRUE(s.resize(10, 5));
    EXPECT_EQ(s.lineText(0), "a");
    EXPECT_EQ(s.lineText(4), "e!");
    EXPECT_EQ(s.cursorRow(), 4);
    // Sizes are clamped; asking for the same size changes nothing.
    EXPECT_TRUE(s.resize(100000, 0));
    EXPECT_EQ(s.columns(), TerminalScreen::kMaxColumns);
    EXPECT_EQ(s.rows(), TerminalScreen::kMinRows);
    // The request is limited first and then compared with the present size, so the same oversized
    // request counts as no change.
    EXPECT_FALSE(s.resize(100000, 0));
}

TEST(TerminalScreen, ResizeBelowTheScrollRegionIsSafe)
{
    // A region set on a tall screen must not outlive a resize to a short one (libvterm would
    // move memory by a negative size on the next line feed).
    TerminalScreen s(40, 30, 10);
    s.feed(QByteArray("\x1b[5;25r\x1b[3;7H"));
    EXPECT_TRUE(s.resize(20, 2));
    // The cursor was at row 2, which no longer exists, and is held at the last row; its column
    // still fits and stays at 6.
    EXPECT_EQ(s.cursorRow(), 1);
    EXPECT_EQ(s.cursorColumn(), 6);
    // Line feeds, scrolling both ways, and inserting and deleting a line all use the scroll
    // region, so each would meet margins left from the tall screen.
    s.feed(QByteArray("a\r\nb\r\nc\x1b[3S\x1b[2T\x1b[L\x1b[M"));
    EXPECT_TRUE(s.resize(20, 6));
    s.feed(QByteArray("\r\nstill here"));
    EXPECT_EQ(s.lineText(s.cursorRow()), "still here");
}

TEST(TerminalScreen, DamageIsPerRowAndScrollDamagesAll)
{
    TerminalScreen s(10, 4, 10);
    // The cursor is moved before the damage is cleared, so only the write that follows can mark a
    // row.
    s.feed(QByteArray("\x1b[3;1H"));
    s.grid().clearDamage();
    s.feed(QByteArray("x"));
    EXPECT_FALSE(s.grid().isDamaged(0));
    EXPECT_FALSE(s.grid().isDamaged(1));
    EXPECT_TRUE(s.grid().isDamaged(2));
    s.grid().clearDamage();
    // A line feed on the bottom row scrolls, which changes what each row shows even though no
    // character was written.
    s.feed(QByteArray("\x1b[4;1H\n"));
    for (int r = 0; r < 4; ++r)
        EXPECT_TRUE(s.grid().isDamaged(r));
    EXPECT_EQ(s.grid().linesScrolled(), 1u);
}

TEST(TerminalScreen, UnterminatedStringsStayBounded)
{
    Recorder rec;
    TerminalScreen s(20, 2, 0, &rec);
    // One mebibyte, sent 32 times for the title and 32 times for the device string, so an
    // unbounded store would be plain to see.
    const std::string chunk(1 << 20, 'x');
    s.feed(QByteArray("\x1b]2;"));
    for (int i = 0; i < 32; ++i)
        s.feed(chunk.data(), chunk.size());
    s.feed(QByteArray("\x07\x1bP"));
    for (int i = 0; i < 32; ++i)
        s.feed(chunk.data(), chunk.size());
    s.feed(QByteArray("\x1b\\ok"));
    // A title may be cut or dropped, so no count is asked for; only the length of what is reported
    // has a limit.
    for (const QString& t : rec.titles)
        EXPECT_LE(t.size(), TerminalScreen::kMaxTitleLength);
    // None of the filler reached the screen, and text after the end mark prints from the first
    // column.
    EXPECT_EQ(s.lineText(0), "ok");
}

// Builds a row's text the way lineText gives it, so the two can be compared: second halves are
// skipped, empty cells read as blanks, marks follow their character and blanks at the end go.
QString snapshotText(const TerminalScreenSnapshot& shot, int viewRow)
{
    QString text;
    for (int c = 0; c < shot.columns(); ++c) {
        const TerminalCell& cell = shot.line(viewRow)[c];
        if (cell.has(TerminalCell::WideTail))
            continue;
        const char32_t ch = cell.ch() ? cell.ch() : U' ';
        text += QString::fromUcs4(&ch, 1);
        // Marks are looked up only where the cell says it has some. The list has a fixed size, and
        // unused places in it are zero.
        if (const TerminalGrid::Marks* m = cell.has(TerminalCell::Marks) ? shot.marksAt(viewRow, c) : nullptr)
            for (char32_t mark : m->chars)
                if (mark)
                    text += QString::fromUcs4(&mark, 1);
    }
    while (text.endsWith(QLatin1Char(' ')))
        text.chop(1);
    return text;
}

TEST(TerminalScreenSnapshot, CopiesOnlyWhatChangedAndStaysAsTakenWhileTheScreenMovesOn)
{
    TerminalScreen s(8, 3, 10);
    // The third row has two accented letters, one a single code point and one an e with a
    // combining mark. Each takes one cell, so the cursor ends at column 4.
    s.feed(QByteArray("one\r\ntwo\r\nth\xc3\xa9" "e\xcc\x81"));
    TerminalScreenSnapshot shot;
    // The arguments are the distance scrolled back and whether each row is to be copied even if
    // unchanged. The first take copies all rows anyway.
    shot.take(s, 0, false);
    for (int r = 0; r < 3; ++r) {
        EXPECT_TRUE(shot.isDamaged(r)) << r;
        EXPECT_EQ(snapshotText(shot, r), s.lineText(r)) << r;
    }
    EXPECT_EQ(shot.cursorRow(), 2);
    EXPECT_EQ(shot.cursorColumn(), 4);
    EXPECT_FALSE(s.grid().anyDamage()); // taken: the next copy starts from here

    // Output after the copy changes nothing a frame is laying out from it.
    shot.clearDamage();
    s.feed(QByteArray("\x1b[2;1HTWO"));
    // The screen has moved on, but the snapshot holds its own copy and changes only with the next
    // take.
    EXPECT_EQ(snapshotText(shot, 1), "two");
    shot.take(s, 0, false);
    EXPECT_FALSE(shot.isDamaged(0));
    EXPECT_TRUE(shot.isDamaged(1));
    EXPECT_TRUE(shot.isDamaged(2)); // the caret left it
    EXPECT_EQ(snapshotText(shot, 1), "TWO");
    EXPECT_EQ(snapshotText(shot, 2), s.lineText(2)); // the combining mark kept

    // A row left undrawn stays marked across a take that finds nothing new.
    shot.clearDamage();
    // Stands for a row that a frame could not finish; the take must add to the marks that are
    // there and not replace them.
    shot.damageRow(0);
    shot.take(s, 0, false);
    EXPECT_TRUE(shot.isDamaged(0));
    EXPECT_FALSE(shot.isDamaged(1));
}

TEST(TerminalScreenSnapshot, ReadingTheHistoryOrAResizeCopiesEveryRow)
{
    TerminalScreen s(6, 2, 10);
    // Four lines on two rows leave a and b in the history, with c and d on the screen.
    s.feed(QByteArray("a\r\nb\r\nc\r\nd"));
    TerminalScreenSnapshot shot;
    shot.take(s, 0, false);
    shot.clearDamage();

    struct Case {
        const char* name;
        int scrollOffset;
        std::vector<QString> rows;
        int64_t firstLine; // as selections count lines
    } cases[] = {
        {"following", 0, {"c", "d"}, 2},
        {"one_back", 1, {"b", "c"}, 1},
        {"past_the_history_clamped", 99, {"a", "b"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Scrolled back, the snapshot copies each row without being asked. At offset 0 it would
        // copy only changed rows, so the full copy is requested.
        shot.take(s, c.scrollOffset, c.scrollOffset == 0); // back at the bottom a view asks for all
        for (int r = 0; r < 2; ++r) {
            EXPECT_TRUE(shot.isDamaged(r));
            EXPECT_EQ(snapshotText(shot, r), c.rows[size_t(r)]);
        }
        // Lines are counted from the first one printed: two have scrolled off, so the top row is 2
        // at the bottom, 1 one step back and 0 at the oldest line.
        EXPECT_EQ(shot.absoluteLine(0), c.firstLine);
        shot.clearDamage();
    }
    // The copies no longer have the right width or number of rows, so the next take has to fetch
    // them all without being asked.
    s.resize(10, 3);
    shot.take(s, 0, false);
    EXPECT_EQ(shot.columns(), 10);
    EXPECT_EQ(shot.rows(), 3);
    for (int r = 0; r < 3; ++r)
        EXPECT_TRUE(shot.isDamaged(r));
}

} // namespace

TEST(TerminalScreen, AGlanceWithoutTheLockSaysWhatTheScreenSays)
{
    struct Case {
        const char* name;
        QByteArray input;
        // Zero leaves the screen at 80 by 24.
        int columns = 0, rows = 0; // resized to, when set
    };
    QByteArray lines;
    // Forty line feeds on 24 rows scroll 17 lines off, so both the history and the scroll count
    // are above zero.
    for (int i = 0; i < 40; ++i)
        lines += "line " + QByteArray::number(i) + "\r\n";
    const Case cases[] = {
        {"fresh", ""},
        {"history", lines},
        {"alternate screen, history kept", lines + "\x1b[?1049h"},
        {"back from it", lines + "\x1b[?1049h\x1b[?1049l"},
        {"motion wanted", "\x1b[?1003h"},
        {"clicks wanted", "\x1b[?1000h"},
        {"caret hidden, steady", "\x1b[?25l\x1b[2 q"},
        {"resized", lines, 33, 7},
        {"resized to the limits", "", 10'000, 10'000},
    };
    for (const Case& c : cases) {
        TerminalScreen screen(80, 24, 1000);
        screen.feed(c.input);
        if (c.columns)
            screen.resize(c.columns, c.rows);
        // Taken before the lock, so it relies on what the last feed or resize published; the lock
        // is then held while the same facts are read directly.
        const TerminalScreen::Glance g = screen.glance();
        TerminalScreen::Lock lock(screen);
        EXPECT_EQ(g.alternate, screen.isAlternateScreen()) << c.name;
        EXPECT_EQ(g.cursorVisible, screen.cursorVisible()) << c.name;
        EXPECT_EQ(g.cursorBlinks, screen.cursorBlinks()) << c.name;
        EXPECT_EQ(g.mouseMode, screen.mouseMode()) << c.name;
        EXPECT_EQ(g.columns, screen.columns()) << c.name;
        EXPECT_EQ(g.rows, screen.rows()) << c.name;
        EXPECT_EQ(g.scrollbackCount, screen.grid().scrollbackCount()) << c.name;
        EXPECT_EQ(g.linesScrolled, screen.grid().linesScrolled()) << c.name;
    }
    // The cases above are worth something only if they differ from a fresh screen.
    TerminalScreen moved(80, 24, 1000);
    // Combines the alternate screen, motion reports and a hidden, steady caret, so each of these
    // fields has to leave its starting value.
    moved.feed(lines + "\x1b[?1049h\x1b[?1003h\x1b[?25l\x1b[2 q");
    const TerminalScreen::Glance g = moved.glance();
    EXPECT_TRUE(g.alternate);
    EXPECT_EQ(g.mouseMode, TerminalScreen::MouseMode::Move);
    EXPECT_FALSE(g.cursorVisible);
    EXPECT_FALSE(g.cursorBlinks);
    TerminalScreen scrolled(80, 24, 1000);
    scrolled.feed(lines);
    EXPECT_GT(scrolled.glance().linesScrolled, 0u);
    EXPECT_GT(scrolled.glance().scrollbackCount, 0);
}
