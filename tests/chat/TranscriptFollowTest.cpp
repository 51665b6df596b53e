// Following the end of a transcript, the length rule of a user message, and the approval
// card's texts: the pure rules the transcript view lays out.
#include "chat/ToolApproval.h"
#include "chat/TranscriptFollow.h"
#include "chat/TranscriptRowText.h"

#include <gtest/gtest.h>

using namespace qv;

namespace {

// Checks the pure functions behind the transcript view: when it scrolls to follow new content,
// when a user message counts as long and what part of it is laid out when folded, and how approval
// card texts are worded and shortened. The functions get plain values and hold no state between
// calls, so the tests need no view. Scrolling is decided by comparing two signals, and the helper
// here builds signals that are equal unless length or status differs. Text limits are tried on
// both sides of the boundary, including characters made of several code units.
TranscriptScrollSignal signal(int64_t length, const char* status = "running")
{
    TranscriptScrollSignal s;
    s.itemCount = 3;
    s.transcriptLength = length;
    s.status = QString::fromLatin1(status);
    return s;
}

} // namespace

TEST(TranscriptFollow, NearTheEndIsWithin56PointsOfIt)
{
    // A 1000-high content in a 400-high view ends at contentY 600.
    const struct {
        // The distance to the end is 600 minus contentY: 544 leaves exactly 56 and still counts,
        // 543 leaves 57 and does not. At 700 the view is past the end, which counts as near.
        double contentY;
        bool near;
    } cases[] = {{600, true}, {544, true}, {543, false}, {0, false}, {700, true}};
    for (const auto& c : cases)
        EXPECT_EQ(TranscriptFollow::isNearEnd(c.contentY, 400, 1000), c.near) << c.contentY;
    // Content shorter than the view is always at its end.
    EXPECT_TRUE(TranscriptFollow::isNearEnd(0, 400, 100));
}

TEST(TranscriptFollow, AChangedSignalScrollsAtOnceWhileBusyAndEasesOutWhenIdle)
{
    using S = TranscriptFollow::Scroll;
    const TranscriptScrollSignal a = signal(10);
    // Differs from a only in its length, which is enough to count as a change.
    const TranscriptScrollSignal b = signal(11);
    EXPECT_EQ(TranscriptFollow::onSignal(std::nullopt, a, true, true), S::none) << "the first signal is no change";
    EXPECT_EQ(TranscriptFollow::onSignal(a, a, true, true), S::none);
    EXPECT_EQ(TranscriptFollow::onSignal(a, b, true, true), S::instant);
    EXPECT_EQ(TranscriptFollow::onSignal(a, b, true, false), S::animated);
    EXPECT_EQ(TranscriptFollow::onSignal(a, b, false, true), S::none) << "a user scrolled away keeps their place";
    // Here the length stays at 10 and only the status differs, so the end of a turn also scrolls.
    EXPECT_EQ(TranscriptFollow::onSignal(a, signal(10, "idle"), true, false), S::animated);
    // An approval card can appear without any new text, so its id alone must count as a change.
    TranscriptScrollSignal card = a;
    card.approvalID = QStringLiteral("call-1");
    EXPECT_EQ(TranscriptFollow::onSignal(a, card, true, true), S::instant);
}

TEST(UserMessageText, LongPast600CharactersOrAtNineNonEmptyLines)
{
    // Line feeds are characters too: 75 + 7 × 74 letters and 7 line feeds make 600.
    QStringList eight{QString(75, u'x')};
    for (int i = 0; i < 7; ++i)
        eight << QString(74, u'x');
    // Three emoji joined by two zero-width joiners: 2 + 1 + 2 + 1 + 2 code units, seen by the
    // reader as one character. Counting code units would make 600 of them 4800 and the message
    // long.
    const QString family = QString::fromUtf8("\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7");
    // A letter followed by a combining accent, two code units that count as one character.
    const QString accented = QStringLiteral("e\u0301");
    const struct {
        const char* what;
        QString text;
        bool isLong;
    } cases[] = {
        {"600 characters on 8 lines", eight.join(u'\n'), false},
        {"601 characters on 8 lines", eight.join(u'\n') + u'x', true},
        {"601 characters on one line", QString(601, u'a'), true},
        {"600 characters on one line", QString(600, u'a'), false},
        {"9 short lines", QStringLiteral("1\n2\n3\n4\n5\n6\n7\n8\n9"), true},
        {"9 non-empty lines among blanks", QStringLiteral("\n1\n\n2\n3\n\n\n4\n5\n6\n\n7\n8\n9\n\n"), true},
        {"8 non-empty lines among blanks", QStringLiteral("1\n\n\n2\n3\n\n4\n5\n\n6\n7\n\n\n8\n"), false},
        {"600 emoji of 8 code units each", family.repeated(600), false},
        {"601 emoji", family.repeated(601), true},
        {"600 accented letters", accented.repeated(600), false},
        {"empty", QString(), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UserMessageText::isLong(c.text), c.isLong) << c.what;
}

TEST(ToolApprovalCardText, CaptionsAreUpperCase)
{
    const std::pair<ToolApprovalRisk, const char*> cases[] = {
        {ToolApprovalRisk::creditUse, "MAY USE CREDITS"}, {ToolApprovalRisk::externalWrite, "EXTERNAL ACTION"},
        {ToolApprovalRisk::unknown, "APPROVAL NEEDED"},   {ToolApprovalRisk::command, "COMMAND"},
        {ToolApprovalRisk::fileChange, "FILE CHANGE"},
    };
    for (const auto& [risk, caption] : cases)
        EXPECT_EQ(toolApprovalRiskCaption(risk), QLatin1String(caption));
}

// The room is the second argument times the third, with one place taken by the ellipsis and the
// odd one going to the front. So 5 × 1 leaves 4, split 2 and 2, and 3 × 2 leaves 5, split 3 and 2.
// Runs of white space become one space first, and no room gives an empty string.
TEST(ToolApprovalCardText, MiddleCutKeepsBothEnds)
{
    EXPECT_EQ(middleCut(QStringLiteral("rm -rf\n  build"), 20, 1), QStringLiteral("rm -rf build"));
    EXPECT_EQ(middleCut(QStringLiteral("abcdefghij"), 5, 1), QStringLiteral("ab\u2026ij"));
    EXPECT_EQ(middleCut(QStringLiteral("abcdefghij"), 3, 2), QStringLiteral("abc\u2026ij"));
    EXPECT_EQ(middleCut(QStringLiteral("abc"), 0, 3), QString());
    // An emoji at the cut is dropped whole, never halved.
    const QString text = QStringLiteral("ab") + QString::fromUtf8("\xF0\x9F\x98\x80") + QStringLiteral("cdefgh");
    // Six places leave three for the front, and the third would be the first half of the emoji, so
    // the front ends after ab.
    const QString cut = middleCut(text, 6, 1);
    EXPECT_TRUE(cut.startsWith(QStringLiteral("ab\u2026"))) << cut.toStdString();
    for (QChar ch : cut)
        EXPECT_FALSE(ch.isSurrogate()) << cut.toStdString();
}

TEST(UserMessageText, AFoldedMessageLaysOutOnlyItsBeginning)
{
    // Eight lines are kept, with the line feed that ends the eighth.
    EXPECT_EQ(UserMessageText::foldedPrefix(QStringLiteral("1\n2\n3\n4\n5\n6\n7\n8\n9\n10")),
              QStringLiteral("1\n2\n3\n4\n5\n6\n7\n8\n"));
    EXPECT_EQ(UserMessageText::foldedPrefix(QStringLiteral("short")), QStringLiteral("short"));
    // One line without breaks never reaches the line limit, so a second limit of 400 code units
    // per folded line bounds the layout work.
    const QString huge(100'000, u'x');
    EXPECT_EQ(UserMessageText::foldedPrefix(huge).size(), UserMessageText::kFoldedLines * 400);
    // An emoji at the cut stays whole or goes whole.
    const QString emoji = QString(3199, u'a') + QString::fromUtf8("\xF0\x9F\x98\x80") + QStringLiteral("tail");
    // The limit is 8 × 400 = 3200 code units. The emoji begins at the last of these, so keeping
    // all 3200 would split it, and the prefix stops at 3199.
    EXPECT_EQ(UserMessageText::foldedPrefix(emoji), QString(3199, u'a'));
}
