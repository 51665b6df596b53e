// Counting and cutting by user-perceived characters: clusters are never split, byte limits
// hold in UTF-8, and lone surrogates count as characters of their own.
#include "base/GraphemeText.h"

#include <gtest/gtest.h>

using namespace qv;

namespace {
const QString kFamily = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467"); // 8 UTF-16 units, 18 bytes
const QString kFlag = QStringLiteral("\U0001F1EB\U0001F1F7");                        // 4 units, 8 bytes
const QString kAccented = QStringLiteral("e\u0301");                                  // 2 units, 3 bytes
} // namespace

TEST(GraphemeText, CountsClustersNotUnits)
{
    const struct {
        QString text;
        qsizetype count;
    } cases[] = {
        {QString(), 0},
        {QStringLiteral("abc"), 3},
        {kFamily, 1},
        {kFlag + kFlag, 2},
        {kAccented + QStringLiteral("x"), 2},
        {QStringLiteral("\r\n"), 1},
        {QStringLiteral("a\r\r\n\nb\u00ff"), 6},
        {QStringLiteral("a") + QChar(0xd800) + QStringLiteral("b"), 3},
        {QString(3, QChar(0xdc00)), 3},
        {QStringLiteral("مرحبا"), 5},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GraphemeText::count(c.text), c.count) << c.text.toStdString();
        EXPECT_EQ(qsizetype(GraphemeText::boundaries(c.text).size()) - 1, c.count) << c.text.toStdString();
    }
}

TEST(GraphemeText, ALineCountsTheSameWhateverStandsAboveIt)
{
    // Qt's tailored rules for some scripts read context across lines; a Myanmar sign after a
    // few lines of neutral characters once counted differently alone and below them.
    const QString lines[] = {
        QStringLiteral("OO"),
        QChar(0) + QStringLiteral(" \u2014 \uFFFD"),
        QChar(0) + QStringLiteral(" \u2014 \u1082") + QString(14, QChar(0xFFFD)) + QStringLiteral(" \v##"),
    };
    const QString separator = QStringLiteral("\n\u00A7\n");
    const QString joined = lines[0] + separator + lines[1] + separator + lines[2];
    const qsizetype sum = GraphemeText::count(lines[0]) + GraphemeText::count(lines[1]) + GraphemeText::count(lines[2]) + 6;
    EXPECT_EQ(GraphemeText::count(joined), sum);
    EXPECT_EQ(qsizetype(GraphemeText::boundaries(joined).size()) - 1, sum);
    EXPECT_EQ(GraphemeText::prefixLength(joined, sum, GraphemeText::kNoByteLimit), joined.size());
    EXPECT_EQ(GraphemeText::prefixLength(joined, 5, GraphemeText::kNoByteLimit), 5); // "OO\n§\n"
}

TEST(GraphemeText, CutsAtWholeClustersWithinBothLimits)
{
    const QString mixed = QStringLiteral("ab") + kFamily + kAccented + kFlag + QStringLiteral("z");
    const struct {
        qsizetype characters;
        qsizetype bytes;
        QString kept;
    } cases[] = {
        {0, GraphemeText::kNoByteLimit, QString()},
        {-3, GraphemeText::kNoByteLimit, QString()},
        {2, GraphemeText::kNoByteLimit, QStringLiteral("ab")},
        {3, GraphemeText::kNoByteLimit, QStringLiteral("ab") + kFamily},
        {5, GraphemeText::kNoByteLimit, QStringLiteral("ab") + kFamily + kAccented + kFlag},
        {100, GraphemeText::kNoByteLimit, mixed},
        {100, 19, QStringLiteral("ab")},          // the family's 18 bytes do not fit after 2
        {100, 20, QStringLiteral("ab") + kFamily},
        {100, 22, QStringLiteral("ab") + kFamily}, // the accented e needs 3
        {100, 23, QStringLiteral("ab") + kFamily + kAccented},
        {100, 0, QString()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GraphemeText::prefix(mixed, c.characters, c.bytes), c.kept) << c.characters << " / " << c.bytes;

    EXPECT_EQ(GraphemeText::truncated(QStringLiteral("abc"), 3, u"\u2026"), QStringLiteral("abc"));
    EXPECT_EQ(GraphemeText::truncated(QStringLiteral("abcd"), 3, u"\u2026"), QStringLiteral("abc\u2026"));
    EXPECT_EQ(GraphemeText::truncated(kFamily + kFamily, 1, u"..."), kFamily + QStringLiteral("..."));
    // A lone surrogate is kept as one character and counted as 3 bytes (its replacement).
    const QString lone = QString(1, QChar(0xd83d)) + QStringLiteral("x");
    EXPECT_EQ(GraphemeText::prefix(lone, 1), QString(1, QChar(0xd83d)));
    EXPECT_EQ(GraphemeText::prefix(lone, 5, 3), QString(1, QChar(0xd83d)));
}

TEST(GraphemeText, UnitsThatStandAloneNeverJoinANeighbour)
{
    // Every BMP unit the fast test lets through, beside itself and beside letters, spaces,
    // an ideograph and a pictograph: the boundary rules must break on both sides of it.
    QString alone;
    for (char32_t u = 0x300; u < 0x10000; ++u) {
        const QChar c(char16_t(u), 0);
        if (!c.isSurrogate() && GraphemeText::everyUnitIsACharacter(QStringView(&c, 1)))
            alone += c;
    }
    ASSERT_GT(alone.size(), 40000);
    QString doubled;
    for (QChar c : alone)
        doubled += QString(2, c);
    std::vector<QString> texts{doubled};
    for (char16_t neighbour : {u'a', u' ', u'\n', char16_t(0x4E00), char16_t(0x0915), char16_t(0x00A9)}) {
        QString mixed;
        for (QChar c : alone)
            mixed.append(QChar(neighbour)).append(c);
        texts.push_back(mixed + QChar(neighbour));
    }
    for (const QString& text : texts) {
        const std::vector<qsizetype> found = GraphemeText::boundaries(text);
        ASSERT_EQ(qsizetype(found.size()), text.size() + 1) << "a unit joined its neighbour";
    }
    EXPECT_FALSE(GraphemeText::everyUnitIsACharacter(u"a\r\nb"));
    EXPECT_FALSE(GraphemeText::everyUnitIsACharacter(u"e\u0301"));
    EXPECT_FALSE(GraphemeText::everyUnitIsACharacter(u"\u1100\u1161"));
    EXPECT_TRUE(GraphemeText::everyUnitIsACharacter(u"ünïcødé 日本語 مرحبا"));
}
