// What Auto reads of a terminal screen: lines as the program printed them, so a secret the
// terminal or the program wrapped over rows is masked whole.

#include "autopilot/AutoPilotText.h"
#include "autopilot/TerminalAutoPilotPane.h"
#include "terminal/TerminalScreen.h"

#include <gtest/gtest.h>

#include <string>

using namespace qv;

namespace {

// 108 characters, as long as the longest provider keys.
const QString kKey = QStringLiteral("qvk_") + QString(QStringLiteral("Zr8Lq2Wm7Tx4Pc9Vb3Hn6Jd1Kf5Gs0Ya")).repeated(4).left(104);
const QString kGitHub = QStringLiteral("ghp_0123456789abcdefghijABCDwxyz");

// Whether any run of `width` characters of the secret shows in the text.
bool showsPartOf(const QString& text, const QString& secret, int width = 6)
{
    for (qsizetype i = 0; i + width <= secret.size(); ++i)
        if (text.contains(QStringView(secret).mid(i, width)))
            return true;
    return false;
}

std::string bar(const QString& inner, int width) // "│ inner   │" of `width` characters in all
{
    return ("\u2502 " + inner.leftJustified(width - 4) + " \u2502").toStdString();
}

struct Case {
    const char* name;
    int columns;
    int rows;
    std::string output;
    QStringList secretValues;
    QStringList secrets;  // none of whose characters may be sent
    QStringList sentWhole; // text that must be sent as it stands
};

std::vector<Case> cases()
{
    const std::string key = kKey.toStdString();
    const std::string gh = kGitHub.toStdString();
    const std::string pad70(70, '.');
    return {
        {"a key wraps at 80 columns", 80, 24, "$ env\r\nQV_API_KEY=" + key + "\r\n$ ", {kKey}, {kKey}, {"QV_API_KEY=[redacted]\n$"}},
        {"a key wraps at 200 columns", 200, 24, std::string(150, '-') + " key " + key + "\r\n", {kKey}, {kKey}, {" key [redacted]"}},
        {"a token shape straddles the margin", 80, 24, pad70 + " " + gh + " done\r\n", {}, {kGitHub}, {". [redacted] done"}},
        {"a wrap on the bottom row scrolls into the scrollback", 80, 3,
         "one\r\ntwo\r\nthree\r\nX=" + key + key + "\r\n", {kKey}, {kKey}, {"X=[redacted][redacted]\n"}},
        {"a wide character that does not fit wraps", 80, 24, std::string(79, 'w') + "\u6f22" + gh + "\r\n", {}, {},
         {QString(79, u'w') + u'\u6f22' + "[redacted]"}},
        {"a line break at the margin stays a break", 80, 24, std::string(80, 'a') + "\r\nnext\r\n", {}, {},
         {QString(80, u'a') + "\nnext"}},
        {"blanks before a wrap are text", 20, 24, "abc" + std::string(17, ' ') + "def\r\n", {}, {},
         {"abc" + QString(17, u' ') + "def"}},
        {"a key broken at a frame's edge", 80, 24,
         bar(kKey.left(30), 34) + "\r\n" + bar(kKey.mid(30, 30), 34) + "\r\n" + bar(kKey.mid(60, 30), 34) + "\r\n"
             + bar(kKey.mid(90) + " ok", 34) + "\r\n",
         {kKey}, {kKey}, {"ok"}},
        {"a token shape broken at a frame's edge", 80, 24,
         bar("see " + kGitHub.left(20), 28) + "\r\n" + bar(kGitHub.mid(20) + " then", 28) + "\r\n", {}, {kGitHub},
         {"\u2502 see [redacted]", "[redacted] then"}},
        {"prose in a frame is left as it is", 80, 24,
         bar("the quick brown fox jumps", 30) + "\r\n" + bar("over the lazy dog", 30) + "\r\n", {}, {},
         {"the quick brown fox jumps", "over the lazy dog"}},
    };
}

} // namespace

TEST(AutoPilotScreenTail, SecretsWrappedOverRowsAreMaskedWhole)
{
    for (const bool shortcut : {true, false}) {
        for (const Case& c : cases()) {
            SCOPED_TRACE(std::string(c.name) + (shortcut ? "" : " (through libvterm alone)"));
            TerminalScreen screen(c.columns, c.rows, 1000);
            screen.setTextShortcut(shortcut);
            // In pieces of every size, so a wrap falls inside a read and between reads.
            for (size_t at = 0, step = 1; at < c.output.size(); at += step, step = step % 97 + 13)
                screen.feed(c.output.data() + at, std::min(step, c.output.size() - at));
            const QString sent = AutoPilotText::transcriptForTurn(
                [&](qsizetype minimum) { return TerminalAutoPilotPane::screenTail(screen, minimum); }, c.secretValues);
            for (const QString& secret : c.secrets)
                EXPECT_FALSE(showsPartOf(sent, secret)) << sent.toStdString();
            for (const QString& whole : c.sentWhole)
                EXPECT_TRUE(sent.contains(whole)) << sent.toStdString();
        }
    }
}

TEST(AutoPilotScreenTail, ALineIsReadFromItsStartWhenTheReadBeginsInsideIt)
{
    TerminalScreen screen(80, 5, 1000);
    const std::string output = "older line\r\nTOKEN=" + kKey.toStdString() + kKey.toStdString() + "\r\n$ ";
    screen.feed(output.data(), output.size());
    // Two characters would take the prompt row alone; the row above it ends a line of three rows.
    AutoPilotText::TranscriptTail tail = TerminalAutoPilotPane::screenTail(screen, 5);
    EXPECT_EQ(tail.text, "TOKEN=" + kKey + kKey + "\n$");
    EXPECT_FALSE(tail.whole);
    EXPECT_EQ(AutoPilotText::redact(tail.text, {kKey}), "TOKEN=[redacted][redacted]\n$");

    tail = TerminalAutoPilotPane::screenTail(screen, 100000);
    EXPECT_TRUE(tail.text.startsWith("older line\nTOKEN=")) << tail.text.toStdString();
    EXPECT_TRUE(tail.whole);
}

TEST(AutoPilotScreenTail, ClearingOrRewritingTheScreenForgetsItsWraps)
{
    TerminalScreen screen(20, 5, 100);
    const std::string wrapped = std::string(25, 'k') + "\r\n";
    screen.feed(wrapped.data(), wrapped.size());
    ASSERT_TRUE(screen.grid().continuesAbove(1));
    // Erased rows start lines of their own, whatever is printed on them next.
    screen.feed("\x1b[H\x1b[2J", 7);
    screen.feed("top\r\nbelow\r\n", 12);
    EXPECT_FALSE(screen.grid().continuesAbove(1));
    // A cursor moved to the next row's start by the program is no wrap.
    const std::string placed = std::string(20, 'p') + "\x1b[4;1Hq";
    screen.feed(placed.data(), placed.size());
    EXPECT_FALSE(screen.grid().continuesAbove(3));
    // A wrap inside a scrolling region moves with its row.
    const std::string region = "\x1b[H\x1b[2J\x1b[2;4r\x1b[4;1H";
    screen.feed(region.data(), region.size());
    const std::string inRegion = std::string(25, 'r') + "\r\n";
    screen.feed(inRegion.data(), inRegion.size());
    EXPECT_TRUE(screen.grid().continuesAbove(2));
    EXPECT_FALSE(screen.grid().continuesAbove(3));
}
