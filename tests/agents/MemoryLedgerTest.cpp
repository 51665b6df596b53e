// The rules of a memory file: reading (both forms), writing, edits under a cap, matching,
// budgets, headings, clusters and every failure text.
#include "agents/MemoryLedger.h"
#include "agents/MemoryTarget.h"

#include "app/QtPrinters.h"
#include "base/GraphemeText.h"

#include <gtest/gtest.h>

using namespace qv;

namespace {

// The separator is written out here and not taken from the ledger, so the expected texts state the
// file format themselves. It is three characters: a line break, the sign and a line break.
const QString kSep = QStringLiteral("\n\u00A7\n");
// This sentence as the first line is enough to mark a text as the legacy form, even with no "##"
// heading after it. The "loose" row in the parse cases shows that.
const QString kHeader = QStringLiteral("What I know that outlives a single chat. One line each, newest last.");

MemoryLedger ledger(const QStringList& entries) { return MemoryLedger{entries}; }

// The slow, direct count that characterCount has to agree with: normalise the entries, join them
// with the separator, then count the clusters of the whole text at once.
qsizetype GraphemeCountOfJoined(const QStringList& entries)
{
    return GraphemeText::count(MemoryLedger::normalize(entries).join(kSep));
}

} // namespace

TEST(MemoryLedgerParse, CurrentAndLegacyForms)
{
    // Blank chunks between separators give no entry. In the legacy rows a bare "##" ends the
    // current heading, so "two" stands alone, and a lone "-" gives nothing. Legacy lines break at
    // LF only, which is why the heading of the CRLF row keeps its CR as "Tools\r". A "##" line
    // counts as a marker only with content after it: "## x" and "- a\n## After" both stay one
    // entry.
    const struct {
        QString text;
        QStringList entries;
    } cases[] = {
        {QString(), {}},
        {QStringLiteral("  \n \n\t"), {}},
        {QStringLiteral("a") + kSep + QStringLiteral("b"), {"a", "b"}},
        {QStringLiteral("a") + kSep + QStringLiteral("\n") + kSep + QStringLiteral("b"), {"a", "b"}},
        {kSep + QStringLiteral("  a  ") + kSep, {"a"}},
        {QStringLiteral("one\ntwo lines") + kSep + QStringLiteral("b"), {"one\ntwo lines", "b"}},
        // A separator line that ends with CR is no separator: one entry (no legacy marker).
        {QStringLiteral("a\r\n\u00A7\r\nb"), {"a\r\n\u00A7\r\nb"}},
        // The legacy example; a level-1 heading does not reset the heading.
        {kHeader + QStringLiteral("\n## Tools\n- uses pnpm\n# Top\nprefers tabs\n"),
         {"Tools \u2014 uses pnpm", "Tools \u2014 prefers tabs"}},
        {QStringLiteral("## Tools\r\n- uses pnpm\r\n"), {"Tools\r \u2014 uses pnpm"}},
        {QStringLiteral("## A\n- one\n##\n- two\n## B\n\n-\n- three"), {"A \u2014 one", "two", "B \u2014 three"}},
        {kHeader + QStringLiteral("\n- loose\nprose line"), {"loose", "prose line"}},
        // Without a marker, a text is one entry.
        {QStringLiteral("# Deploy with make"), {"# Deploy with make"}},
        {QStringLiteral("## x"), {"## x"}},
        {QStringLiteral("- x"), {"- x"}},
        {QStringLiteral("  first line\nsecond line \n"), {"first line\nsecond line"}},
        {QStringLiteral("- a\n## After"), {"- a\n## After"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MemoryLedger::parse(c.text), c.entries) << c.text.toStdString();
}

TEST(MemoryLedgerParse, EveryEntrySurvivesAWriteAndARead)
{
    // Most of these look like legacy markup: headings, bullets, the header sentence. Read
    // carelessly, they would come back split up or with their marks stripped.
    const QStringList singles{
        "# x", "## x", "- x", "two\nlines", "## Tools\n- a", kHeader, "## A\n\n* b\n+ c", "plain",
        kHeader + QStringLiteral("\n## Tools\n- uses pnpm"),
    };
    for (const QString& entry : singles) {
        const MemoryLedger one = ledger({entry});
        EXPECT_EQ(MemoryLedger::parse(one.text()), QStringList{entry}) << entry.toStdString();
        // With a second entry the text holds a real separator, and that alone settles that it is
        // the current form. The first entry then keeps its markup without further help.
        const MemoryLedger two = ledger({entry, QStringLiteral("b")});
        EXPECT_EQ(MemoryLedger::parse(two.text()), (QStringList{entry, "b"})) << entry.toStdString();
    }
    // Only a lone entry that would read as a legacy file gets the trailing separator.
    EXPECT_EQ(ledger({"# x"}).text(), QStringLiteral("# x"));
    EXPECT_EQ(ledger({"## Tools\n- a"}).text(), QStringLiteral("## Tools\n- a") + kSep);
    EXPECT_EQ(ledger({"a", "b"}).text(), QStringLiteral("a") + kSep + QStringLiteral("b"));
    // An empty ledger writes an empty text, which parse reads as no entries, so the round trip
    // holds for zero entries too.
    EXPECT_EQ(ledger({}).text(), QString());

    // A last line that is a lone "§" would join the separator after it, so the file keeps
    // entries without it and every read gives the same entries.
    const QString sign = QStringLiteral("\u00A7");
    const QString marked = QStringLiteral("a\n") + sign + QStringLiteral("\v") + kSep + QStringLiteral("b");
    EXPECT_EQ(MemoryLedger::parse(marked), (QStringList{"a", "b"}));
    // The sign is dropped at the end of the last chunk as well, where no separator follows yet,
    // because a later add would put one there.
    EXPECT_EQ(MemoryLedger::parse(QStringLiteral("a\n") + sign + QStringLiteral(" \t")), QStringList{"a"});
    MemoryLedger edited = ledger({"b"});
    ASSERT_TRUE(edited.add(QStringLiteral("c\r\n") + sign + QStringLiteral(" "), 2200));
    ASSERT_TRUE(edited.replace(QStringLiteral("b"), sign + QStringLiteral("\nd\n") + sign, 2200));
    EXPECT_EQ(MemoryLedger::parse(edited.text()), (QStringList{sign + QStringLiteral("\nd"), "c"}));

    // The memory_add road: add to what the file reads back as, write, read again.
    MemoryLedger file;
    // Each pass starts from the text the last one wrote. The lone "# Deploy with make" therefore
    // has to read back as one unchanged entry before "b" joins it.
    for (const QString& added : {QStringLiteral("# Deploy with make"), QStringLiteral("b")}) {
        MemoryLedger read{MemoryLedger::parse(file.text())};
        ASSERT_TRUE(read.add(added, 2200));
        file = read;
    }
    EXPECT_EQ(MemoryLedger::parse(file.text()), (QStringList{"# Deploy with make", "b"}));
}

TEST(MemoryLedgerCount, SeparatorsCountThreeAndClustersOne)
{
    EXPECT_EQ(MemoryLedger::characterCount({}), 0);
    // 3 + 3 for the separator + 3 = 9.
    EXPECT_EQ(MemoryLedger::characterCount({"abc", "def"}), 9);
    // Entries are trimmed and blank ones dropped before counting, so the two blanks add neither
    // text nor separators and the result is still 9.
    EXPECT_EQ(MemoryLedger::characterCount({" abc ", "", "  ", "def"}), 9);
    const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467");
    // The family, the accented letter and the flag are one cluster each, so the sum is 1 + 3 + 1 +
    // 3 + 1 = 9, however many code units they take.
    EXPECT_EQ(MemoryLedger::characterCount({family, QStringLiteral("e\u0301"), QStringLiteral("\U0001F1EB\U0001F1F7")}), 9);
    // The count is the count of the joined text.
    const QStringList odd{QStringLiteral("\u0301x"), QStringLiteral("y\u200D"), QStringLiteral("\r\nz")};
    // A leading combining mark and a trailing joiner sit right beside a separator. That is where a
    // sum over single entries could drift from the count of the joined text.
    EXPECT_EQ(MemoryLedger::characterCount(odd), GraphemeCountOfJoined(odd));
}

TEST(MemoryLedgerEdit, AddUnderTheCap)
{
    MemoryLedger l = ledger({"abc", "def"});
    // The two entries count 9, and adding "g" costs its separator as well: 9 + 3 + 1 = 13, over
    // the cap of 10. The error carries the current size, the cap, the attempted size and the
    // entries, and the ledger stays as it was.
    const auto over = l.add(QStringLiteral("g"), 10);
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error(), MemoryLedgerError::overBudget(9, 10, 13, {"abc", "def"}));
    EXPECT_EQ(l.entries, (QStringList{"abc", "def"}));
    // The cap is inclusive: a write that lands exactly on 13 is accepted.
    EXPECT_TRUE(l.add(QStringLiteral("g"), 13));
    EXPECT_EQ(l.entries, (QStringList{"abc", "def", "g"}));

    // A duplicate changes nothing, even over the cap; equality is case-sensitive and canonical.
    MemoryLedger notes = ledger({"note", QStringLiteral("caf\u00e9")});
    // The list already counts 4 + 3 + 4 = 11 against a cap of 1. The add still succeeds because
    // the duplicate is found before the cap is applied.
    EXPECT_TRUE(notes.add(QStringLiteral("  note \n"), 1));
    EXPECT_TRUE(notes.add(QStringLiteral("cafe\u0301"), 1));
    EXPECT_EQ(notes.entries.size(), 2);
    EXPECT_TRUE(notes.add(QStringLiteral("Note"), 100));
    EXPECT_EQ(notes.entries.last(), QStringLiteral("Note"));
    // U+2028 is a line separator and counts as whitespace, so this text trims to nothing and fails
    // as empty.
    EXPECT_EQ(notes.add(QStringLiteral(" \u2028 "), 100).error(), MemoryLedgerError::empty());
}

TEST(MemoryLedgerEdit, MatchReplaceAndRemove)
{
    MemoryLedger l = ledger({"Uses pnpm", "uses PNPM", "Deploy on Fridays"});
    EXPECT_EQ(l.matchIndices(QStringLiteral("pnpm")), (QList<qsizetype>{0, 1}));
    // A blank query matches nothing. As a plain substring it would match every entry, and a remove
    // or replace could then hit the wrong one.
    EXPECT_EQ(l.matchIndices(QStringLiteral("  ")), QList<qsizetype>{});
    EXPECT_EQ(l.uniqueMatchIndex(QStringLiteral("pnpm")).error(), MemoryLedgerError::ambiguous(QStringLiteral("pnpm"), 2));
    EXPECT_EQ(l.uniqueMatchIndex(QStringLiteral("friday")).value(), 2);
    const auto none = l.uniqueMatchIndex(QStringLiteral("yarn"));
    EXPECT_EQ(none.error().errorDescription(), QStringLiteral("No memory entry matched 'yarn'."));
    EXPECT_EQ(l.uniqueMatchIndex(QStringLiteral("pnpm")).error().errorDescription(),
              QStringLiteral("Several memory entries matched 'pnpm'. Be more specific."));
    // Identical entries are not ambiguous, since either choice has the same effect. The first
    // index is returned.
    EXPECT_EQ(ledger({"Uses pnpm", "x", "Uses pnpm"}).uniqueMatchIndex(QStringLiteral("PNPM")).value(), 0);
    // Diacritics count; canonically equivalent forms and case folding match.
    const MemoryLedger accents = ledger({QStringLiteral("Caf\u00e9 at noon"), QStringLiteral("Strasse")});
    EXPECT_EQ(accents.matchIndices(QStringLiteral("CAFE\u0301")), QList<qsizetype>{0});
    EXPECT_EQ(accents.matchIndices(QStringLiteral("cafe ")), QList<qsizetype>{});
    EXPECT_EQ(accents.matchIndices(QStringLiteral("STRASSE")), QList<qsizetype>{1});

    MemoryLedger edit = l;
    // Query and new text are both trimmed, and the match picks the entry, which is then replaced
    // whole: "Fridays" alone finds "Deploy on Fridays". The value returned is the text as stored.
    EXPECT_EQ(edit.replace(QStringLiteral(" Fridays "), QStringLiteral(" Deploy on Mondays "), 100).value(),
              QStringLiteral("Deploy on Mondays"));
    EXPECT_EQ(edit.entries[2], QStringLiteral("Deploy on Mondays"));
    EXPECT_EQ(edit.replace(QString(), QStringLiteral("x"), 100).error(), MemoryLedgerError::empty());
    // Nothing matches "x", yet the error is about empty text, so blank input is refused before any
    // matching is done.
    EXPECT_EQ(edit.replace(QStringLiteral("x"), QStringLiteral("\n"), 100).error(), MemoryLedgerError::empty());
    EXPECT_EQ(edit.replace(QStringLiteral("pnpm"), QStringLiteral("x"), 100).error().kind(), MemoryLedgerError::Kind::ambiguous);
    // A replacement that shrinks the file but leaves it over the cap fails too.
    const MemoryLedger before = edit;
    // The entries count 9 + 3 + 9 + 3 + 17 = 41. With "Mon" as the last one it would be 27, still
    // over 10, so the replace is refused and the ledger stays equal to the copy taken before.
    const auto shrunk = edit.replace(QStringLiteral("Mondays"), QStringLiteral("Mon"), 10);
    ASSERT_FALSE(shrunk);
    EXPECT_EQ(shrunk.error().current(), 41);
    EXPECT_EQ(shrunk.error().attempted(), 27);
    EXPECT_EQ(edit, before);

    // Remove returns the full text of the removed entry, not the query that found it.
    EXPECT_EQ(edit.remove(QStringLiteral("mondays")).value(), QStringLiteral("Deploy on Mondays"));
    EXPECT_EQ(edit.entries, (QStringList{"Uses pnpm", "uses PNPM"}));
    EXPECT_EQ(edit.remove(QStringLiteral(" ")).error(), MemoryLedgerError::empty());
    EXPECT_FALSE(edit.remove(QStringLiteral("nothing")));
}

TEST(MemoryLedgerEdit, LocateUpdateInsertAppend)
{
    // An index may be stale, so locate looks for the expected text and takes the nearest hit. In
    // the first row "x" lies one step away on both sides of 1, and a tie gives no answer. In the
    // sixth, 3 is one step from 2 while 0 is two steps away, so 3 wins. Indexes outside the list
    // are accepted.
    const struct {
        QStringList entries;
        qsizetype index;
        QString expected;
        std::optional<qsizetype> found;
    } cases[] = {
        {{"x", "y", "x"}, 1, "x", std::nullopt},
        {{"a", "x", "b"}, 0, "x", 1},
        {{"a", "b"}, 5, "b", 1},
        {{"a", "b"}, 1, "b", 1},
        {{"a", "b"}, -2, "a", 0},
        {{"x", "a", "b", "x", "c"}, 2, "x", 3},
        {{"a"}, 0, "z", std::nullopt},
        {{}, 0, "a", std::nullopt},
        {{QStringLiteral("caf\u00e9")}, 0, QStringLiteral("cafe\u0301"), 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ledger(c.entries).locate(c.index, c.expected), c.found) << c.entries.join(',').toStdString() << " @" << c.index;

    MemoryLedger l = ledger({"a", "b", "c"});
    // Index 0 holds "a", so the update follows the expected text to index 1 and stores the new
    // text trimmed.
    EXPECT_TRUE(l.updateEntry(0, QStringLiteral("b"), QStringLiteral(" B ")));
    EXPECT_EQ(l.entries, (QStringList{"a", "B", "c"}));
    // A blank replacement removes the entry and still reports success. False means that the
    // expected text was not found, as two lines further on.
    EXPECT_TRUE(l.updateEntry(2, QStringLiteral("c"), QStringLiteral("  ")));
    EXPECT_EQ(l.entries, (QStringList{"a", "B"}));
    EXPECT_FALSE(l.updateEntry(0, QStringLiteral("zzz"), QStringLiteral("x")));
    // Insert clamps its position: -4 goes to the front and 99 to the end. A blank text is ignored.
    l.insert(QStringLiteral(" first "), -4);
    l.insert(QStringLiteral("last"), 99);
    l.insert(QStringLiteral("\n"), 1);
    EXPECT_EQ(l.entries, (QStringList{"first", "a", "B", "last"}));
    // True means the text is in the list afterwards, not that the list grew: "a" was already there
    // and is not added twice. Only the blank text gives false here.
    EXPECT_TRUE(l.appendIfNew(QStringLiteral("a")));
    EXPECT_TRUE(l.appendIfNew(QStringLiteral(" new ")));
    EXPECT_FALSE(l.appendIfNew(QStringLiteral(" ")));
    EXPECT_EQ(l.entries, (QStringList{"first", "a", "B", "last", "new"}));
}

TEST(MemoryLedgerBudget, NewestRunThatFits)
{
    // Counted from the newest: "cc" needs 2, "bb" with its separator brings it to 7, and "aaaa"
    // with its own to 14. Budgets 7 and 13 therefore keep the same two entries, and 14 is the
    // first to keep all three.
    const QStringList entries{"aaaa", "bb", "cc"};
    const struct {
        qsizetype budget;
        QStringList kept;
        qsizetype leftOut;
    } cases[] = {
        {0, {}, 3}, {1, {}, 3}, {2, {"cc"}, 2}, {5, {"cc"}, 2}, {7, {"bb", "cc"}, 1}, {13, {"bb", "cc"}, 1},
        {14, entries, 0}, {100, entries, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MemoryLedger::entriesWithinBudget(entries, c.budget), (MemoryLedger::Budgeted{c.kept, c.leftOut})) << c.budget;
    // An old entry that alone would fit is still left out once a newer one did not.
    EXPECT_EQ(MemoryLedger::entriesWithinBudget({"a", "long entry", "b"}, 5), (MemoryLedger::Budgeted{{"b"}, 2}));
    // Empty entries add nothing, not even a separator.
    EXPECT_EQ(MemoryLedger::entriesWithinBudget({"aa", " ", "bb"}, 7), (MemoryLedger::Budgeted{{"aa", " ", "bb"}, 0}));
}

TEST(MemoryLedgerHeadings, SplitAndClusters)
{
    using Split = MemoryLedger::HeadingSplit;
    // Exactly 24 characters, the longest head accepted; the row that appends "y" makes it 25 and
    // is refused. Words are limited too: "one two three four five" has only 23 characters but
    // fails for its fifth word. When no head passes, the text comes back whole and untrimmed.
    const QString head24 = QStringLiteral("abcdefghijklmnopqrstuvwx");
    const struct {
        QString text;
        Split split;
    } cases[] = {
        {QStringLiteral("Build \u2014 run make"), {QStringLiteral("Build"), QStringLiteral("run make")}},
        {QStringLiteral("Build \u2013 run make"), {QStringLiteral("Build"), QStringLiteral("run make")}},
        {QStringLiteral("Build - run make"), {QStringLiteral("Build"), QStringLiteral("run make")}},
        {QStringLiteral("Build-run make"), {std::nullopt, QStringLiteral("Build-run make")}},
        {QStringLiteral("one two three four five \u2014 body"), {std::nullopt, QStringLiteral("one two three four five \u2014 body")}},
        {QStringLiteral("one two three four \u2014 body"), {QStringLiteral("one two three four"), QStringLiteral("body")}},
        {head24 + QStringLiteral(" \u2014 b"), {head24, QStringLiteral("b")}},
        {head24 + QStringLiteral("y \u2014 b"), {std::nullopt, head24 + QStringLiteral("y \u2014 b")}},
        // Clusters count: 24 flags are 24 characters.
        {QString(QStringLiteral("\U0001F1EB\U0001F1F7")).repeated(24) + QStringLiteral(" - b"),
         {QString(QStringLiteral("\U0001F1EB\U0001F1F7")).repeated(24), QStringLiteral("b")}},
        // A head the first separator refuses may pass at a later one.
        {QStringLiteral("a very long head that fails \u2014 x - y"), {std::nullopt, QStringLiteral("a very long head that fails \u2014 x - y")}},
        {QStringLiteral("Deploy \u2014 \u2014 twice - z"), {QStringLiteral("Deploy"), QStringLiteral("\u2014 twice - z")}},
        {QStringLiteral("one\ntwo - body"), {std::nullopt, QStringLiteral("one\ntwo - body")}},
        {QStringLiteral(" \u2014 body"), {std::nullopt, QStringLiteral(" \u2014 body")}},
        {QStringLiteral("head \u2014  "), {std::nullopt, QStringLiteral("head \u2014  ")}},
        {QStringLiteral("long words here and more \u2014 x - y"), {std::nullopt, QStringLiteral("long words here and more \u2014 x - y")}},
        {QStringLiteral("Tools \u2014 a \u2013 b"), {QStringLiteral("Tools"), QStringLiteral("a \u2013 b")}},
        {QStringLiteral("Short - this is long enough to fail \u2014 x"),
         {QStringLiteral("Short"), QStringLiteral("this is long enough to fail \u2014 x")}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MemoryLedger::splitHeading(c.text), c.split) << c.text.toStdString();

    const MemoryLedger l = ledger({"Tools \u2014 pnpm", "Tools - tabs", "plain", "also plain", "Tools \u2014 again",
                                   QStringLiteral("Caf\u00e9 \u2014 one"), QStringLiteral("Cafe\u0301 \u2014 two")});
    const QList<MemoryLedger::Cluster> clusters = l.clusters();
    ASSERT_EQ(clusters.size(), 4);
    // Cluster entries keep their index in the ledger and their full text, heading included, so an
    // edit made from a cluster can still address the stored entry.
    EXPECT_EQ(clusters[0], (MemoryLedger::Cluster{QStringLiteral("Tools"), {{0, "Tools \u2014 pnpm"}, {1, "Tools - tabs"}}}));
    EXPECT_EQ(clusters[1], (MemoryLedger::Cluster{std::nullopt, {{2, "plain"}, {3, "also plain"}}}));
    // The id is the index of the cluster's first entry, which is 4 for the second "Tools" run. A
    // cluster without entries has -1.
    EXPECT_EQ(clusters[2].id(), 4);
    EXPECT_EQ(clusters[3].entries.size(), 2);
    EXPECT_EQ(MemoryLedger::Cluster{}.id(), -1);
}

TEST(MemoryLedgerError, EveryText)
{
    EXPECT_EQ(MemoryLedgerError::empty().errorDescription(), QStringLiteral("Memory text is required."));
    EXPECT_EQ(MemoryLedgerError::writeFailed(QStringLiteral("The disk is full.")).errorDescription(),
              QStringLiteral("The memory file could not be written, so nothing was saved. The disk is full."));
    // The query is quoted exactly as given, with its spaces and its apostrophe.
    EXPECT_EQ(MemoryLedgerError::ambiguous(QStringLiteral(" it's "), 3).errorDescription(),
              QStringLiteral("Several memory entries matched ' it's '. Be more specific."));
    // Numbers are printed in full, without grouping or rounding, and an empty entry list shows as
    // "(none)".
    EXPECT_EQ(MemoryLedgerError::overBudget(12345, 2200, 12400, {}).errorDescription(),
              QStringLiteral("Memory at 12345/2200 chars. This write would be 12400 chars and exceeds the cap.\n"
                             "Consolidate now: use memory_update to merge overlapping entries or memory_forget stale ones, "
                             "then retry this add \u2014 all in this turn.\n\nCurrent entries:\n(none)"));
    const QString line160 = QString(160, QLatin1Char('a'));
    const QString line200 = QString(200, QLatin1Char('b'));
    // Each entry is listed by its first line only. A line of 160 characters is shown whole; one of
    // 200 is cut to 157 characters and an ellipsis.
    const QString text = MemoryLedgerError::overBudget(1, 2, 3, {"first\nsecond", line160, line200 + "\nmore"}).errorDescription();
    const QStringList lines = text.split(QLatin1Char('\n'));
    // Three lines of message and blank space, the "Current entries:" line and three entries make
    // 7. The check has to stop the test here, because the lines below index into the list.
    ASSERT_EQ(lines.size(), 7);
    EXPECT_EQ(lines[4], QStringLiteral("1. first"));
    EXPECT_EQ(lines[5], QStringLiteral("2. ") + line160);
    EXPECT_EQ(lines[6], QStringLiteral("3. ") + QString(157, QLatin1Char('b')) + QStringLiteral("\u2026"));
    // Errors compare by their numbers as well as by kind and text, so the equality checks in the
    // tests above really do cover the counts.
    EXPECT_NE(MemoryLedgerError::ambiguous(QStringLiteral("a"), 1), MemoryLedgerError::ambiguous(QStringLiteral("a"), 2));
}

TEST(MemoryTarget, RawValues)
{
    // The order is part of the check: memory comes before user.
    EXPECT_EQ(allMemoryTargets(), (QList<MemoryTarget>{MemoryTarget::memory, MemoryTarget::user}));
    EXPECT_EQ(rawValue(MemoryTarget::user), QStringLiteral("user"));
    EXPECT_EQ(memoryTargetFromRawValue(QStringLiteral("memory")), MemoryTarget::memory);
    // Raw values are matched case-sensitively, and an unknown one gives no target instead of a
    // default.
    EXPECT_EQ(memoryTargetFromRawValue(QStringLiteral("MEMORY")), std::nullopt);
}
