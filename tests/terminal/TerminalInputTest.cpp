/*
 * Turns key and wheel events into the bytes a terminal program expects, and reads selected text
 * back from a screen. For input, TerminalInputEncoder goes through a TerminalScreen whose observer
 * is a Sink, so what would be sent to the program can be compared byte for byte. Modes are set by
 * feeding escape sequences to that screen before the event, since the encoding depends on them.
 * For selections, text is fed first and points are taken from rows and columns of the same screen.
 */
#include "terminal/TerminalInputEncoder.h"
#include "terminal/TerminalScreen.h"
#include "terminal/TerminalSelection.h"

#include <gtest/gtest.h>

#include <string>

using namespace qv;

namespace {

// Appends each piece, so one event that is sent in several writes still compares as a single
// string.
struct Sink : TerminalScreenObserver {
    std::string bytes;
    void screenOutput(const char* b, size_t n) override { bytes.append(b, n); }
};

struct KeyCase {
    // Becomes part of the gtest name, so it has to be unique in the table and use only letters,
    // digits and underscores.
    const char* name;
    int key;
    Qt::KeyboardModifiers modifiers;
    const char* text;
    bool applicationCursor;
    // A std::string rather than a C string because Ctrl+Space sends a NUL byte, which would end a
    // C string at length zero.
    std::string expected;
};

class KeyEncoding : public ::testing::TestWithParam<KeyCase> {};

TEST_P(KeyEncoding, BytesForKey)
{
    const KeyCase& c = GetParam();
    Sink sink;
    TerminalScreen screen(80, 24, 0, &sink);
    // Cursor keys change from ESC [ to ESC O in this mode, so it must be on before the key is
    // sent.
    if (c.applicationCursor)
        screen.feed(QByteArray("\x1b[?1h"));
    EXPECT_TRUE(TerminalInputEncoder::sendKey(screen, c.key, c.modifiers, QString::fromUtf8(c.text)));
    EXPECT_EQ(sink.bytes, c.expected);
}

// Modifiers on function and cursor keys are sent as 1 plus a bit sum: Shift is 1, giving 2, and
// Control is 4, giving 5. Control with a letter gives its place in the alphabet, so Ctrl+X is
// 0x18, and Alt puts ESC in front. The literal "\x1b" "b" is split because b is a hex digit and
// would be read into the escape.
INSTANTIATE_TEST_SUITE_P(Cases, KeyEncoding,
    ::testing::Values(
        KeyCase{"letter", Qt::Key_A, Qt::NoModifier, "a", false, "a"},
        KeyCase{"shifted_letter", Qt::Key_A, Qt::ShiftModifier, "A", false, "A"},
        KeyCase{"utf8_text", Qt::Key_unknown, Qt::NoModifier, "é中", false, "\xc3\xa9\xe4\xb8\xad"},
        KeyCase{"enter", Qt::Key_Return, Qt::NoModifier, "\r", false, "\r"},
        KeyCase{"backspace", Qt::Key_Backspace, Qt::NoModifier, "\x08", false, "\x7f"},
        KeyCase{"tab", Qt::Key_Tab, Qt::NoModifier, "\t", false, "\t"},
        KeyCase{"shift_tab", Qt::Key_Backtab, Qt::ShiftModifier, "", false, "\x1b[Z"},
        KeyCase{"escape", Qt::Key_Escape, Qt::NoModifier, "\x1b", false, "\x1b"},
        KeyCase{"up", Qt::Key_Up, Qt::NoModifier, "", false, "\x1b[A"},
        KeyCase{"up_application_mode", Qt::Key_Up, Qt::NoModifier, "", true, "\x1bOA"},
        KeyCase{"ctrl_left", Qt::Key_Left, Qt::ControlModifier, "", false, "\x1b[1;5D"},
        KeyCase{"ctrl_c", Qt::Key_C, Qt::ControlModifier, "\x03", false, "\x03"},
        KeyCase{"ctrl_d", Qt::Key_D, Qt::ControlModifier, "\x04", false, "\x04"},
        KeyCase{"ctrl_i_is_tab", Qt::Key_I, Qt::ControlModifier, "\t", false, "\t"},
        KeyCase{"ctrl_m_is_return", Qt::Key_M, Qt::ControlModifier, "\r", false, "\r"},
        KeyCase{"ctrl_bracket_is_escape", Qt::Key_BracketLeft, Qt::ControlModifier, "\x1b", false, "\x1b"},
        KeyCase{"ctrl_space_is_nul", Qt::Key_Space, Qt::ControlModifier, "", false, std::string(1, '\0')},
        KeyCase{"alt_letter", Qt::Key_B, Qt::AltModifier, "b", false, "\x1b" "b"},
        KeyCase{"ctrl_alt_letter", Qt::Key_X, Qt::ControlModifier | Qt::AltModifier, "", false, "\x1b\x18"},
        KeyCase{"f1", Qt::Key_F1, Qt::NoModifier, "", false, "\x1bOP"},
        KeyCase{"f5", Qt::Key_F5, Qt::NoModifier, "", false, "\x1b[15~"},
        KeyCase{"shift_f5", Qt::Key_F5, Qt::ShiftModifier, "", false, "\x1b[15;2~"},
        KeyCase{"page_down", Qt::Key_PageDown, Qt::NoModifier, "", false, "\x1b[6~"},
        KeyCase{"delete", Qt::Key_Delete, Qt::NoModifier, "", false, "\x1b[3~"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(KeyEncoding, LoneModifiersSendNothing)
{
    Sink sink;
    TerminalScreen screen(80, 24, 0, &sink);
    // The false result tells the caller that the key produced no input, unlike the keys in the
    // table above.
    EXPECT_FALSE(TerminalInputEncoder::sendKey(screen, Qt::Key_Shift, Qt::ShiftModifier, {}));
    EXPECT_FALSE(TerminalInputEncoder::sendKey(screen, Qt::Key_Control, Qt::ControlModifier, {}));
    EXPECT_EQ(sink.bytes, "");
}

TEST(KeyEncoding, WheelReportsOnlyWhenTheProgramAsks)
{
    Sink sink;
    TerminalScreen screen(80, 24, 0, &sink);
    TerminalInputEncoder::sendWheel(screen, 0, 0, 1, Qt::NoModifier);
    EXPECT_EQ(sink.bytes, "");
    // The first mode asks for button reports, the second for the decimal form that ends in M.
    screen.feed(QByteArray("\x1b[?1000h\x1b[?1006h"));
    TerminalInputEncoder::sendWheel(screen, 3, 9, 1, Qt::NoModifier);
    TerminalInputEncoder::sendWheel(screen, 3, 9, -1, Qt::NoModifier);
    // A positive step is button 64 and a negative one 65. Positions are sent from one and column
    // first, so row 3 and column 9 become 10;4.
    EXPECT_EQ(sink.bytes, "\x1b[<64;10;4M\x1b[<65;10;4M");
}

TEST(TerminalSelection, TextKeepsWideCharactersMarksAndLineBreaks)
{
    TerminalScreen screen(12, 4, 10);
    // The row is exactly 12 cells: the two wide characters take columns 3-4 and 5-6, the e with
    // its accent column 8, and three blanks fill it to the margin.
    screen.feed(QByteArray("ab \xe4\xb8\xad\xe6\x96\x87 e\xcc\x81   \r\nnext line"));
    TerminalSelection sel;
    sel.start(screen, TerminalSelection::pointAt(screen, 0, 1), TerminalSelection::Mode::Character);
    sel.extend(screen, TerminalSelection::pointAt(screen, 1, 3));
    // The end point is included, so column 3 brings in the t of "next". The blanks at the end of
    // the first row are left out before the line break.
    EXPECT_EQ(sel.text(screen), QString::fromUtf8("b 中文 e\xcc\x81\nnext"));

    // Starting on the second half of a wide character takes the whole character.
    sel.start(screen, TerminalSelection::pointAt(screen, 0, 4), TerminalSelection::Mode::Character);
    EXPECT_EQ(sel.text(screen), QString::fromUtf8("中"));
}

TEST(TerminalSelection, WordsLinesAndScrolling)
{
    TerminalScreen screen(30, 3, 10);
    screen.feed(QByteArray("cd ~/src/my-project && make\r\nsecond"));
    TerminalSelection sel;
    // Column 10 is the y of "my"; the word grows both ways over ~, / and -, so a path is taken
    // whole.
    sel.start(screen, TerminalSelection::pointAt(screen, 0, 10), TerminalSelection::Mode::Word);
    EXPECT_EQ(sel.text(screen), "~/src/my-project");
    // The column does not matter in this mode: the line is taken from its start.
    sel.start(screen, TerminalSelection::pointAt(screen, 1, 2), TerminalSelection::Mode::Line);
    EXPECT_EQ(sel.text(screen), "second");

    // The selection stays on its text while the text scrolls into the history.
    sel.start(screen, TerminalSelection::pointAt(screen, 0, 0), TerminalSelection::Mode::Word);
    // Three more lines on a screen of three rows push two into the history, so the selected line
    // moves from row 0 to row -2.
    screen.feed(QByteArray("\r\nthird\r\nfourth\r\nfifth"));
    EXPECT_EQ(sel.text(screen), "cd");
    // Selection lines are counted from the start of the output rather than from the top of the
    // screen, so from() still names the same text.
    EXPECT_TRUE(sel.contains(sel.from().line, 0));
    EXPECT_FALSE(sel.contains(sel.from().line + 1, 0));
}

} // namespace
