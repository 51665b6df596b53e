/*
 * Checks the small pieces of text and state shown around a terminal pane: its folder, its grid
 * size, its status tone and its font size. The path tests run against a replaced home folder, so
 * the expected ~ forms do not depend on the machine. The size flash runs on hand-moved time, and
 * the font steps go through a preferences file in a temporary folder, so reading, stepping and
 * storing are tested together.
 */
#include "terminal/session/SessionMeta.h"
#include "terminal/session/SessionStatusTone.h"
#include "terminal/session/TerminalFontSize.h"

#include "ManualTimerSource.h"
#include "../../app/HomeOverride.h"
#include "base/Preferences.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace qv {
namespace {

using namespace std::chrono_literals;

TEST(SessionMetaPaths, TrimmingKeepsOneCharacter)
{
    EXPECT_EQ(trimTrailingSlashes(QStringLiteral("/a/b///")), QStringLiteral("/a/b"));
    EXPECT_EQ(trimTrailingSlashes(QStringLiteral("/")), QStringLiteral("/"));
    // A path made of slashes alone keeps one, so root does not turn into an empty path.
    EXPECT_EQ(trimTrailingSlashes(QStringLiteral("///")), QStringLiteral("/"));
    EXPECT_EQ(trimTrailingSlashes(QString()), QString());
}

// The pane header's label, its tooltip and the workspace list must agree on one text for
// one path, whatever the slashes: one rule, whole components only.
TEST(SessionMetaPaths, PathSizeAndTooltipTexts)
{
    HomeOverride home(QStringLiteral("a"));
    const QString h = home.home();
    const QString proj = h + QStringLiteral("/proj");
    // Begins with the same characters as the home folder without lying inside it. A plain prefix
    // test would shorten it to ~b.
    const QString ab = home.root() + QStringLiteral("/ab");
    const QString esc = QStringLiteral("/tmp/x\x1b[31mred");
    struct Case {
        const char* what;
        std::optional<QString> dir;
        QString workspace;
        std::optional<QString> path;
    };
    // An expected nullopt means there is no folder worth showing: none is known, or it is the
    // workspace itself. Otherwise a folder inside the workspace is given relative to it, one under
    // home with ~, and the rest in full. Trailing slashes are dropped from both sides before
    // comparing, so proj// and proj/ count as the same folder.
    const Case cases[] = {
        {"no directory", std::nullopt, proj, std::nullopt},
        {"empty directory", QString(), proj, std::nullopt},
        {"the workspace itself", proj, proj, std::nullopt},
        {"trailing slashes on both sides", proj + QStringLiteral("//"), proj + QStringLiteral("/"), std::nullopt},
        {"a subfolder", proj + QStringLiteral("/src/"), proj, QStringLiteral("src")},
        {"a deeper subfolder", proj + QStringLiteral("/src/app"), proj, QStringLiteral("src/app")},
        {"a sibling sharing the prefix", proj + QStringLiteral("x"), proj, QStringLiteral("~/projx")},
        {"elsewhere under home", h + QStringLiteral("/other"), proj, QStringLiteral("~/other")},
        {"home itself", h + QStringLiteral("/"), proj, QStringLiteral("~")},
        {"outside home", QStringLiteral("/tmp"), proj, QStringLiteral("/tmp")},
        {"a folder named like home plus a letter", ab, proj, ab},
        {"root", QStringLiteral("/"), proj, QStringLiteral("/")},
        {"an escape sequence", esc, proj, QStringLiteral("/tmp/x\\e[31mred")},
        {"a line break", QStringLiteral("/tmp/a\nb"), proj, QStringLiteral("/tmp/a\\nb")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SessionMeta::pathText(c.dir, c.workspace), c.path) << c.what;

    EXPECT_EQ(SessionMeta::sizeText(120, 36), QStringLiteral("120×36"));
    // Both dimensions must be above zero; one bad value drops the whole text.
    EXPECT_EQ(SessionMeta::sizeText(0, 36), std::nullopt);
    EXPECT_EQ(SessionMeta::sizeText(120, 0), std::nullopt);
    EXPECT_EQ(SessionMeta::sizeText(-3, 5), std::nullopt);

    // The tooltip takes no workspace, so the folder that pathText() shortens to src reads
    // ~/proj/src here. The separator appears when both halves exist.
    EXPECT_EQ(SessionMeta::tooltipText(proj + QStringLiteral("/src"), 120, 36), QStringLiteral("~/proj/src  ·  120×36"));
    EXPECT_EQ(SessionMeta::tooltipText(std::nullopt, 120, 36), QStringLiteral("120×36"));
    // With neither half the result is an empty string, where pathText() and sizeText() answer
    // nullopt.
    EXPECT_EQ(SessionMeta::tooltipText(QString(), 0, 0), QString());
    EXPECT_EQ(SessionMeta::tooltipText(h, 0, 36), QStringLiteral("~"));
    EXPECT_EQ(SessionMeta::tooltipText(QStringLiteral("/tmp/a\r\nb"), 80, 24), QStringLiteral("/tmp/a\\r\\nb  ·  80×24"));
}

TEST(SessionMetaPaths, EscapesWhatCouldBreakTheLineOrReorderIt)
{
    EXPECT_EQ(escapedForOneLine(QStringLiteral("plain/päth/日本")), QStringLiteral("plain/päth/日本"));
    // The literal is split because a hex escape takes every hex digit that follows: "\x7fb" would
    // be read as one escape.
    EXPECT_EQ(escapedForOneLine(QString::fromUtf8("a\x7f" "b\tc")), QStringLiteral("a\\x7fb\\tc"));
    // U+202E reverses the display order of the text after it, so it is spelled out instead of
    // passed through.
    EXPECT_EQ(escapedForOneLine(QString(QChar(0x202e)) + QStringLiteral("txt")), QStringLiteral("\\u202etxt"));
    EXPECT_EQ(escapedForOneLine(QString(QChar(0x2028))), QStringLiteral("\\u2028"));
    EXPECT_EQ(escapedForOneLine(QString(QChar(0x85))), QStringLiteral("\\x85"));
    // Bytes that are not UTF-8 arrive as replacement characters.
    EXPECT_EQ(escapedForOneLine(QString::fromUtf8("/tmp/\xff\xfe")), QStringLiteral("/tmp/\\ufffd\\ufffd"));
    EXPECT_EQ(escapedForOneLine(QString(QChar(0xd800)) + QStringLiteral("x")), QStringLiteral("\\ufffdx"));
    // A valid surrogate pair stays as it is, unlike the lone half above.
    EXPECT_EQ(escapedForOneLine(QStringLiteral("😀")), QStringLiteral("😀"));
}

TEST(SessionMetaFlash, SizeStaysUntilAFullPauseAfterTheLastChange)
{
    test::ManualTimerSource timers;
    SessionMeta meta(timers);
    int changes = 0;
    QObject::connect(&meta, &SessionMeta::showingSizeChanged, [&] { ++changes; });

    meta.flashSize(true);
    EXPECT_FALSE(meta.showingSize()) << "a change to zero does not flash";
    EXPECT_EQ(timers.pending(), 0);

    meta.flashSize(false);
    EXPECT_TRUE(meta.showingSize());
    timers.advance(1000ms);
    // Restarts the wait: the size now hides at 2.4 s instead of 1.4 s. The next step stops at
    // 2.399 s, and 1 ms more ends it.
    meta.flashSize(false); // a second resize, 1 s later
    timers.advance(1399ms);
    EXPECT_TRUE(meta.showingSize()) << "1.4 s counts from the second change";
    timers.advance(1ms);
    EXPECT_FALSE(meta.showingSize());
    // One signal for showing and one for hiding; the second flash changed nothing visible and adds
    // none.
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(timers.pending(), 0);

    meta.flashSize(false);
    meta.flashSize(true);
    timers.advance(1400ms);
    EXPECT_FALSE(meta.showingSize()) << "a change to zero leaves a running wait alone";
}

TEST(SessionStatusTones, FollowActivityAndExitCode)
{
    EXPECT_EQ(statusTone(SessionActivity::of(SessionActivity::working)), SessionStatusTone::running);
    EXPECT_EQ(statusTone(SessionActivity::of(SessionActivity::needsInput)), SessionStatusTone::needsInput);
    EXPECT_EQ(statusTone(SessionActivity::of(SessionActivity::idle)), SessionStatusTone::idle);
    // A clean exit shares the idle tone, while other codes, negative ones included, count as
    // failed.
    EXPECT_EQ(statusTone(SessionActivity::makeExited(0)), SessionStatusTone::idle);
    EXPECT_EQ(statusTone(SessionActivity::makeExited(130)), SessionStatusTone::failed);
    EXPECT_EQ(statusTone(SessionActivity::makeExited(-1)), SessionStatusTone::failed);
}

TEST(TerminalFontSteps, RoundAndStayInRange)
{
    struct Case {
        double stored;
        int step;
        double expected;
    };
    // The stored size is rounded first, then stepped, then held within 10 to 22. So 13.5 becomes
    // 14 and steps to 15 or 13, while 21.6 becomes 22, steps to 23 and is held at 22.
    const Case cases[] = {{13.4, +1, 14}, {13.5, +1, 15}, {13.5, -1, 13}, {22, +1, 22}, {10, -1, 10},
                          {21.6, +1, 22}, {10.4, -1, 10}, {13, -1, 12}};
    for (const Case& c : cases)
        EXPECT_EQ(steppedTerminalFontSize(c.stored, c.step), c.expected) << c.stored << " " << c.step;

    QTemporaryDir dir;
    Preferences prefs(dir.filePath(QStringLiteral("preferences.json")));
    prefs.setNumber(QString::fromLatin1(kTerminalFontSizeKey), 13.4);
    EXPECT_EQ(stepTerminalFontSize(+1, prefs), 14);
    // The stepped size is also written back, so the stored fraction is gone after one step.
    EXPECT_EQ(prefs.numberValue(QString::fromLatin1(kTerminalFontSizeKey)), 14.0);
    prefs.setNumber(QString::fromLatin1(kTerminalFontSizeKey), 400); // read back clamped first
    EXPECT_EQ(stepTerminalFontSize(+1, prefs), 22);
    prefs.setNumber(QString::fromLatin1(kTerminalFontSizeKey), 22);
    EXPECT_EQ(stepTerminalFontSize(+1, prefs), 22);
}

} // namespace
} // namespace qv
