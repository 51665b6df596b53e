#include "terminal/session/AgentPaneTitle.h"

#include <gtest/gtest.h>

using namespace qv;

namespace {

struct PromptCase {
    const char* prompt;
    std::optional<const char*> title;
};

class TitleFromPrompt : public testing::TestWithParam<PromptCase> {};

TEST_P(TitleFromPrompt, MakesTheExpectedTitle)
{
    const PromptCase& c = GetParam();
    const auto title = AgentPaneTitle::titleFromPrompt(QString::fromUtf8(c.prompt));
    if (c.title) {
        ASSERT_TRUE(title.has_value()) << c.prompt;
        EXPECT_EQ(title->toStdString(), std::string(*c.title)) << c.prompt;
    } else {
        EXPECT_FALSE(title.has_value()) << c.prompt << " -> " << title.value_or(QString()).toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Prompts, TitleFromPrompt, testing::Values(
    // The sentence ends at the first full stop, and the opening courtesy goes.
    PromptCase{"can you please fix the login bug in config.json", "Fix the login bug in config"},
    PromptCase{"Bug #12: crash on start", "Crash on start"},
    // Bold marks become leading spaces before the issue reference could match.
    PromptCase{"**Bug 12:** crash", "Bug 12 crash"},
    PromptCase{"let's refactor the parser; then test", "Refactor the parser"},
    // Links go before sentences are split, so their dots end nothing.
    PromptCase{"see https://example.com/a.b?c=1 for details", "See for details"},
    PromptCase{"https://example.com http://x.org/y", std::nullopt},
    PromptCase{"?!...;;", std::nullopt},
    PromptCase{"   \n\t ", std::nullopt},
    PromptCase{"/clear", "Clear"},
    // Up to three passes of opening phrases.
    PromptCase{"please can you help me to write tests", "Write tests"},
    PromptCase{"I need you to we need to ship it", "Ship it"},
    PromptCase{"PLEASE", std::nullopt},
    // The first letter takes its full upper-case form.
    PromptCase{"ßtraße bauen", "SStraße bauen"},
    PromptCase{"élan vital", "Élan vital"},
    // Letters and digits of every script stay; other marks become spaces.
    PromptCase{"修复 登录 错误", "修复 登录 错误"},
    PromptCase{"add @user's <b>tags</b>", "Add user s b tags b"},
    // A sentence of short words is cut at its last space within 56 characters...
    PromptCase{"aa bb cc dd ee ff gg hh ii jj kk ll mm nn oo pp qq rr ss tt uu vv ww",
        "Aa bb cc dd ee ff gg hh ii jj kk ll mm nn oo pp qq rr"},
    // ...and one with no space in its first 56 characters after 56.
    PromptCase{"abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyzabcdefghij more",
        "Abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyzabcd"}));

TEST(AgentPaneTitleCut, CountsGraphemesAndKeepsFiftyFivePercent)
{
    // A space after 20 characters is too early for a limit of 40 (22 needed): cut mid-word.
    const QString early = QString(20, 'a') + " " + QString(40, 'b');
    EXPECT_EQ(AgentPaneTitle::truncateAtWord(early, 40), QString(20, 'a') + " " + QString(19, 'b'));
    // A cut that falls on a blank returns the head without it.
    EXPECT_EQ(AgentPaneTitle::truncateAtWord("abc defgh", 4), "abc");
    EXPECT_EQ(AgentPaneTitle::truncateAtWord("short", 56), "short");
    // Family emoji (one grapheme of seven code points) and flags count as one character each.
    const QString family = QString::fromUtf8("👨‍👩‍👧‍👦");
    const QString flags = QString::fromUtf8("🇩🇪🇫🇷🇯🇵");
    EXPECT_EQ(AgentPaneTitle::truncateAtWord(family + family + family, 2), family + family);
    EXPECT_EQ(AgentPaneTitle::truncateAtWord(flags, 2), QString::fromUtf8("🇩🇪🇫🇷"));
    const QString accented = QString::fromUtf8("e\u0301") .repeated(60);
    EXPECT_EQ(AgentPaneTitle::truncateAtWord(accented, 56), QString::fromUtf8("e\u0301").repeated(56));
}

TEST(AgentPaneTitleHelpers, LinksWhitespaceSentencesGlyphsAndPaths)
{
    EXPECT_EQ(AgentPaneTitle::removeLinks("a https://x.y/z b http://q"), "a   b  ");
    EXPECT_EQ(AgentPaneTitle::collapseWhitespace(QString::fromUtf8("  a \u00a0\u2028 b\n\nc  ")), "a b c");
    EXPECT_EQ(AgentPaneTitle::splitSentences(QString::fromUtf8("a. b!!c?d;e\nf\u2029g")),
        (QStringList{"a", " b", "c", "d", "e", "f", "g"}));
    EXPECT_EQ(AgentPaneTitle::stripStatusGlyphs(QString::fromUtf8("⠋⠙✳ * Fixing")), "Fixing");
    EXPECT_EQ(AgentPaneTitle::stripStatusGlyphs(QString::fromUtf8("◇ . . x")), ". x");
    for (const char* path : {"~/src", "/usr/bin", "C:/x", "c:\\x", "\\\\host\\share", "src/app", "a\\b"})
        EXPECT_TRUE(AgentPaneTitle::looksLikePath(path)) << path;
    for (const char* notPath : {"fix src/app now", "hello", "1:x", ""})
        EXPECT_FALSE(AgentPaneTitle::looksLikePath(notPath)) << notPath;
    EXPECT_TRUE(AgentPaneTitle::isIgnorablePrompt("  /compact now"));
    EXPECT_TRUE(AgentPaneTitle::isIgnorablePrompt(" \n"));
    EXPECT_FALSE(AgentPaneTitle::isIgnorablePrompt("fix /etc"));
}

struct OscCase {
    const char* raw;
    CodingAgent agent;
    OscTitleReading reading;
};

class ReadOscTitle : public testing::TestWithParam<OscCase> {};

TEST_P(ReadOscTitle, ReadsAsExpected)
{
    const OscCase& c = GetParam();
    const OscTitleReading r = AgentPaneTitle::readOscTitle(QString::fromUtf8(c.raw), c.agent);
    EXPECT_EQ(r.kind, c.reading.kind) << c.raw;
    EXPECT_EQ(r.text.toStdString(), c.reading.text.toStdString()) << c.raw;
}

OscTitleReading titled(const char* text) { return OscTitleReading::titled(QString::fromUtf8(text)); }
const OscTitleReading noise = OscTitleReading::of(OscTitleReading::noise);
const OscTitleReading status = OscTitleReading::of(OscTitleReading::status);
const OscTitleReading path = OscTitleReading::of(OscTitleReading::path);

INSTANTIATE_TEST_SUITE_P(Titles, ReadOscTitle, testing::Values(
    OscCase{"✳ Claude Code", CodingAgent::claude, noise},
    OscCase{"⠋ Fixing the tests", CodingAgent::claude, titled("Fixing the tests")},
    OscCase{"Claude Code working", CodingAgent::claude, noise},
    OscCase{"claude - action required", CodingAgent::claude, noise},
    OscCase{"Claude is waiting for permission", CodingAgent::claude, status},
    OscCase{"~/src/app", CodingAgent::claude, path},
    OscCase{"idle (2m)", CodingAgent::claude, status},
    OscCase{"  ", CodingAgent::claude, noise},
    OscCase{"⠋⠙", CodingAgent::claude, status},
    OscCase{"claude agents", CodingAgent::codex, noise},
    OscCase{"Claude.exe  Agents ", CodingAgent::codex, noise},
    // Shown as it is: no glyph removal, no further checks.
    OscCase{"OC | Planning refactor", CodingAgent::opencode, titled("OC | Planning refactor")},
    OscCase{"proj | OC | ready", CodingAgent::opencode, titled("proj | OC | ready")},
    // A status word must stand alone to count.
    OscCase{"codex running tests", CodingAgent::codex, status},
    OscCase{"codex run-ready-check", CodingAgent::codex, titled("codex run-ready-check")},
    OscCase{"codex ./ready", CodingAgent::codex, titled("codex ./ready")},
    OscCase{"Gemini: review ready.js", CodingAgent::gemini, titled("Gemini: review ready.js")},
    OscCase{"Refactor the ready queue", CodingAgent::claude, titled("Refactor the ready queue")},
    OscCase{"C:\\work", CodingAgent::aider, path}));

TEST(AgentPaneTitleDisplay, ShellFollowsItsWindowTitleOnly)
{
    AgentPaneTitle t = AgentPaneTitle::make("zsh", CodingAgent::shell, QString("Write the docs"));
    EXPECT_EQ(t.display(), "zsh");
    t.setCustom("  My shell ");
    EXPECT_EQ(t.custom, QString("My shell"));
    t.setLiveOsc("  vim notes.md\n");
    EXPECT_EQ(t.display(), "vim notes.md");
    t.setLiveOsc(" \t");
    EXPECT_EQ(t.display(), "zsh");
    const auto before = t;
    t.promptSubmitted("make a title");
    EXPECT_EQ(t, before);
}

TEST(AgentPaneTitleDisplay, AgentPrefersCustomThenGeneratedThenLiveTitle)
{
    AgentPaneTitle t = AgentPaneTitle::make("Claude Code", CodingAgent::claude);
    EXPECT_EQ(t.display(), "Claude Code");
    t.setLiveOsc(QString::fromUtf8("✳ Claude Code"));
    EXPECT_EQ(t.display(), "Claude Code");
    EXPECT_FALSE(t.generated.has_value());
    // The first meaningful window title sticks, whatever comes later.
    t.setLiveOsc(QString::fromUtf8("⠋ Fixing the tests"));
    EXPECT_EQ(t.generated, QString("Fixing the tests"));
    t.setLiveOsc("Writing docs");
    EXPECT_EQ(t.display(), "Fixing the tests");
    t.promptSubmitted("something else entirely");
    EXPECT_EQ(t.generated, QString("Fixing the tests"));
    t.setCustom("Login work");
    EXPECT_EQ(t.display(), "Login work");
    t.setCustom("   ");
    EXPECT_FALSE(t.custom.has_value());
    EXPECT_EQ(t.display(), "Fixing the tests");
}

TEST(AgentPaneTitleDisplay, FirstRealPromptNamesThePane)
{
    AgentPaneTitle t = AgentPaneTitle::make("Codex", CodingAgent::codex);
    t.promptSubmitted("/init");
    EXPECT_FALSE(t.generated.has_value());
    t.promptSubmitted("...");
    EXPECT_FALSE(t.generated.has_value()); // nothing usable: later prompts still may
    t.promptSubmitted("please add retries to the uploader. Then docs.");
    EXPECT_EQ(t.display(), "Add retries to the uploader");
    t.promptSubmitted("rename everything");
    EXPECT_EQ(t.display(), "Add retries to the uploader");
    // Without a generated title a meaningful live title shows, but never a status.
    AgentPaneTitle live = AgentPaneTitle::make("Codex", CodingAgent::codex);
    live.custom = QString("x");
    live.setLiveOsc("Reviewing diff");
    EXPECT_FALSE(live.generated.has_value());
    live.custom.reset();
    EXPECT_EQ(live.display(), "Reviewing diff");
    live.liveOsc = "codex working";
    EXPECT_EQ(live.display(), "Codex");
    // A launch slot's work title names the pane from the start.
    EXPECT_EQ(AgentPaneTitle::make("Claude Code", CodingAgent::claude, QString("Task 7 - tidy imports")).display(),
        "Tidy imports");
}

TEST(AgentPaneTitleInput, LoneSurrogatesAndFloodsStayBounded)
{
    QString lone;
    lone.append(QChar(0xD800)).append("fix it").append(QChar(0xDC00));
    const auto title = AgentPaneTitle::titleFromPrompt(lone);
    ASSERT_TRUE(title.has_value());
    EXPECT_EQ(*title, "Fix it");
    const QString braille = QString(200000, QChar(0x280B)) + "Done";
    EXPECT_EQ(AgentPaneTitle::readOscTitle(braille, CodingAgent::claude), status);
    const QString huge = QString("word ").repeated(200000);
    EXPECT_EQ(AgentPaneTitle::titleFromPrompt(huge)->size(), 54);
}

} // namespace
