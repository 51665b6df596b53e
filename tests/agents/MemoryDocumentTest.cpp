// Lines of an old Markdown memory file, each classified on its own.
#include "agents/MemoryDocument.h"

#include "app/QtPrinters.h"

#include <gtest/gtest.h>

using namespace qv;

namespace {
using Kind = MemoryDocument::RowKind;
const Kind kEntry{Kind::entry, 0};
const Kind kProse{Kind::prose, 0};
const Kind kBlank{Kind::blank, 0};
Kind heading(int level) { return Kind::headingOf(level); }
} // namespace

TEST(MemoryDocument, EveryLineIsClassifiedByItself)
{
    const struct {
        QString line;
        Kind kind;
        QString text;
    } cases[] = {
        {"## Tools", heading(2), "Tools"},
        {"  ## Tools", heading(2), "Tools"},
        {"# x", heading(1), "x"},
        {"### x", heading(3), "x"},
        {"#### x", heading(4), "x"},
        {"##### x", heading(5), "x"},
        {"###### x", heading(6), "x"},
        {"####### x", kProse, "####### x"},
        {"#", heading(1), ""},
        {"######", heading(6), ""},
        {"#######", kProse, "#######"},
        {"#tag", kProse, "#tag"},
        {"#\tx", kProse, "#\tx"},
        {"##   spaced out  ", heading(2), "spaced out"},
        {"- uses pnpm", kEntry, "uses pnpm"},
        {"* uses pnpm", kEntry, "uses pnpm"},
        {"+ uses pnpm", kEntry, "uses pnpm"},
        {"-uses pnpm", kProse, "-uses pnpm"},
        {"-", kEntry, ""},
        {"*", kEntry, ""},
        {"+", kEntry, ""},
        {"-    x", kEntry, "x"},
        {"-\tx", kProse, "-\tx"},
        {"- [ ] ship it", kEntry, "[ ] ship it"},
        {"1. first", kProse, "1. first"},
        {"2) second", kProse, "2) second"},
        {"", kBlank, ""},
        {" \t \u3000\u00a0", kBlank, ""},
        {"- item\r", kEntry, "item\r"},
        {"## Tools\r", heading(2), "Tools\r"},
        {"\r", kProse, "\r"},
        {"\u3000- wide indent", kEntry, "wide indent"},
        {"plain words ", kProse, "plain words"},
    };
    for (const auto& c : cases) {
        const MemoryDocument::Row row = MemoryDocument::row(c.line, 4);
        EXPECT_EQ(row.kind, c.kind) << c.line.toStdString();
        EXPECT_EQ(row.text, c.text) << c.line.toStdString();
        EXPECT_EQ(row.raw, c.line);
        EXPECT_EQ(row.index, 4);
    }
}

TEST(MemoryDocument, RowsKeepLineOrderAndIndices)
{
    const MemoryDocument document{{QStringLiteral("## A"), QString(), QStringLiteral("- b")}};
    const QList<MemoryDocument::Row> rows = document.rows();
    ASSERT_EQ(rows.size(), 3);
    for (qsizetype i = 0; i < rows.size(); ++i)
        EXPECT_EQ(rows[i].index, i);
    EXPECT_EQ(rows[0], (MemoryDocument::Row{0, heading(2), QStringLiteral("A"), QStringLiteral("## A")}));
    EXPECT_EQ(rows[1].kind, kBlank);
    EXPECT_EQ(rows[2].kind, kEntry);
    EXPECT_NE(heading(2), heading(3));
    EXPECT_EQ(MemoryDocument::listMarker(QStringLiteral("- x")), QStringLiteral("- "));
    EXPECT_EQ(MemoryDocument::listMarker(QStringLiteral("+")), QStringLiteral("+"));
    EXPECT_EQ(MemoryDocument::listMarker(QStringLiteral("x")), std::nullopt);
}
