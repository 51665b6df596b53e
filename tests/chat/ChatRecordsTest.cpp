// The chat records: titles from prompts, labels, place normalisation, cumulative usage,
// equality and hashing over every field, and the revision every change raises.
#include "chat/ChatThread.h"

#include "app/HomeOverride.h"
#include "app/QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>

using namespace qv;

namespace {

// Pins down ChatThread and its parts as plain values: what the setters store, which labels and
// titles come out, and what equality, qHash and the revision make of a change. Many tests run a
// table of inputs and expected results. For identity, sampleThread builds an equal thread on each
// call, everyFieldChange lists single edits, and
// EveryStoredFieldCountsAndEveryChangeRaisesTheRevision applies each to its own copy. A newly
// stored field is covered there only once it has an entry in that list.
QString repeated(const QString& piece, int times)
{
    QString out;
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}

const QString kEllipsis = QStringLiteral("\u2026");

} // namespace

// The limit of 56 counts characters as a reader sees them, not UTF-16 units: 56 families are 448
// units and still fit. A longer line is cut at the last space within the first 56, or right after
// the 56th where there is none.
TEST(ChatThreadTitle, TakesTheFirstLineWithTextAndCutsItAtAWord)
{
    const QString a56 = repeated(QStringLiteral("a"), 56);
    // 80 characters whose last space within the first 56 is the 50th.
    const QString spaced = repeated(QStringLiteral("b"), 49) + QLatin1Char(' ') + repeated(QStringLiteral("c"), 30);
    // Emoji: a family joined with ZWJs and a flag are one character each.
    const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467");
    // Two code points of two UTF-16 units each; a cut by units or code points could leave half a
    // flag.
    const QString flag = QStringLiteral("\U0001F1EB\U0001F1F7");
    const QString arabic = QStringLiteral("مرحبا بالعالم");
    // Cuts worth following: 40 e's and three spaces put the last space at 43, which leaves 42
    // characters, trimmed to 40. The Arabic phrase has 13 characters, so four copies and the
    // spaces between them fill 55, and the 56th is the space to cut at. The e with its combining
    // accent counts once, so with 55 x's it is exactly 56 and stays whole.
    const struct {
        QString prompt;
        QString title;
    } cases[] = {
        {QString(), QStringLiteral("New chat")},
        {QStringLiteral("  \n\t\r\n \u2028 "), QStringLiteral("New chat")},
        {QStringLiteral("\n\n   Fix the login bug  \nand more"), QStringLiteral("Fix the login bug")},
        {QStringLiteral("\r\nfirst\u2028second"), QStringLiteral("first")},
        {QStringLiteral("\u2029\u0085\x0b\x0c") + QStringLiteral("after breaks"), QStringLiteral("after breaks")},
        {a56, a56},
        {a56 + QLatin1Char('a'), a56 + kEllipsis},
        {spaced, repeated(QStringLiteral("b"), 49) + kEllipsis},
        {repeated(QStringLiteral("d"), 80), repeated(QStringLiteral("d"), 56) + kEllipsis},
        // A word break right after the 56th character is not within them.
        {a56 + QStringLiteral(" tail"), a56 + kEllipsis},
        // Trimmed again after the cut: the spaces before the last one go too.
        {repeated(QStringLiteral("e"), 40) + QStringLiteral("   ") + repeated(QStringLiteral("f"), 30),
         repeated(QStringLiteral("e"), 40) + kEllipsis},
        {repeated(family, 56), repeated(family, 56)},
        {repeated(family, 57), repeated(family, 56) + kEllipsis},
        {repeated(flag, 57), repeated(flag, 56) + kEllipsis},
        {QStringLiteral("e\u0301") + repeated(QStringLiteral("x"), 55), QStringLiteral("e\u0301") + repeated(QStringLiteral("x"), 55)},
        {arabic, arabic},
        {repeated(arabic + QLatin1Char(' '), 6), QStringLiteral("مرحبا بالعالم مرحبا بالعالم مرحبا بالعالم مرحبا بالعالم") + kEllipsis},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ChatThread::titleFromPrompt(c.prompt), c.title) << c.prompt.toStdString();
}

TEST(ChatUsage, TokenLabelCountsInputAndOutput)
{
    // A sum of zero or less gives no label, so -5 + 3 = -2 gives none. From 1000 on it is shown in
    // thousands with one decimal: 1234 becomes 1.2k. In the saturated case INT64_MAX / 1000 lies
    // where doubles are 2 apart, so the label ends in 776.0 and not 775.8.
    const struct {
        int64_t input, output;
        std::optional<QString> label;
    } cases[] = {
        {0, 0, std::nullopt},
        {-5, 3, std::nullopt},
        {1, 0, QStringLiteral("1 tokens")},
        {500, 499, QStringLiteral("999 tokens")},
        {1000, 0, QStringLiteral("1.0k tokens")},
        {1000, 234, QStringLiteral("1.2k tokens")},
        {2'500'000, 0, QStringLiteral("2500.0k tokens")},
        // The sum saturates instead of wrapping negative.
        {INT64_MAX, INT64_MAX, QStringLiteral("9223372036854776.0k tokens")},
    };
    for (const auto& c : cases)
        EXPECT_EQ((ChatUsage{c.input, c.output, 0}.tokenLabel()), c.label) << c.input << " + " << c.output;
}

// No place gives the bare word, a single one adds its last path component, and three add their
// number, which doesn't count the home itself.
TEST(ChatThreadPlaces, LabelNamesHomeAndTheirCount)
{
    ChatThread thread(CodingAgent::claude);
    EXPECT_EQ(thread.placesLabel(), QStringLiteral("Home"));
    thread.setPlaces({QStringLiteral("/Users/me/dev/site")});
    EXPECT_EQ(thread.placesLabel(), QStringLiteral("Home + site"));
    thread.setPlaces({QStringLiteral("/a"), QStringLiteral("/b"), QStringLiteral("/c")});
    EXPECT_EQ(thread.placesLabel(), QStringLiteral("Home + 3 places"));
}

TEST(ChatThreadPlaces, NormalisesOnAPrivateHome)
{
    // Must be in place before any path is normalised, because ~ is expanded to this directory.
    HomeOverride home;
    const QString h = home.home();
    const QStringList in{QStringLiteral("  ~/dev/ "), QStringLiteral("/"), QString(), QStringLiteral("~/dev"),
                         QStringLiteral("/Users/me/work/../site"), QStringLiteral(" \n"), QStringLiteral("/x//y/./"),
                         QStringLiteral("/x/y"), QStringLiteral("/.."), QStringLiteral("~")};
    // Ten entries become four, in order of first appearance. Blank entries and those that come
    // down to the root, / and /.., are dropped; the second ~/dev and /x/y repeat earlier results;
    // the home itself is kept because ~ was listed.
    const QStringList out{h + QStringLiteral("/dev"), QStringLiteral("/Users/me/site"), QStringLiteral("/x/y"), h};
    EXPECT_EQ(ChatThread::normalizedPlaces(in), out);

    // A place that only settles after trimming again is stored settled, so a second load
    // gives the same list back.
    const QStringList unsettled{QStringLiteral("$ / /"), QStringLiteral("/a /"), QStringLiteral(" b/ \t/")};
    // In "/a /" removing the last slash bares a space, and trimming that gives /a. In "$ / /" this
    // happens twice, so one pass of each step isn't enough.
    const QStringList settled = ChatThread::normalizedPlaces(unsettled);
    EXPECT_EQ(settled, (QStringList{QStringLiteral("$"), QStringLiteral("/a"), QStringLiteral("b")}));
    EXPECT_EQ(ChatThread::normalizedPlaces(settled), settled);

    // Links are kept as written, not resolved.
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("real"));
    const QString link = dir.filePath(QStringLiteral("link"));
    ASSERT_TRUE(QDir().mkpath(target));
    ASSERT_TRUE(QFile::link(target, link));
    // Had the link been resolved, both would be the same path and the second would be dropped as a
    // repeat.
    EXPECT_EQ(ChatThread::normalizedPlaces({link, target}), (QStringList{link, target}));

    ChatThread thread(CodingAgent::claude);
    thread.setPlaces(in);
    EXPECT_EQ(thread.places(), out);
}

TEST(ChatThreadPlaces, ExistingDirectoriesAreAskedOfTheDisk)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("folder"));
    const QString file = dir.filePath(QStringLiteral("file.txt"));
    const QString missing = dir.filePath(QStringLiteral("missing"));
    const QString linkToFolder = dir.filePath(QStringLiteral("to-folder"));
    const QString danglingLink = dir.filePath(QStringLiteral("dangling"));
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    ASSERT_TRUE(QFile::link(folder, linkToFolder));
    ASSERT_TRUE(QFile::link(missing, danglingLink));

    ChatThread thread(CodingAgent::claude);
    thread.setPlaces({file, folder, missing, linkToFolder, danglingLink, dir.path()});
    // The plain file, the missing path and the dangling link drop out. The link to a folder counts
    // as a directory and comes back under its own path.
    EXPECT_EQ(thread.existingPlaceDirectories(), (QStringList{folder, linkToFolder, dir.path()}));
    // This also leaves the link to the folder dangling, so two entries vanish though the thread
    // wasn't touched: the answer is worked out anew on each call.
    ASSERT_TRUE(QDir(folder).removeRecursively());
    EXPECT_EQ(thread.existingPlaceDirectories(), QStringList{dir.path()});
}

// The engine reports running totals, not amounts per turn. The first total replaces the usage; a
// later one adds only its growth over the total before it, which the thread keeps in
// engineUsageTotal.
TEST(ChatThreadUsage, EngineTotalsReplaceThenAddTheirGrowth)
{
    ChatThread thread(CodingAgent::claude);
    thread.addUsage({7, 3, 0.5}); // per-turn amounts before the first total are replaced
    thread.recordEngineUsageTotal(100, 10, 0.01);
    EXPECT_EQ(thread.usage(), (ChatUsage{100, 10, 0.01}));
    thread.recordEngineUsageTotal(150, 30, 0.03);
    EXPECT_EQ(thread.usage().inputTokens, 150);
    EXPECT_EQ(thread.usage().outputTokens, 30);
    EXPECT_DOUBLE_EQ(thread.usage().costUsd, 0.03);

    // Counts that went down are a restart: added whole.
    thread.recordEngineUsageTotal(20, 5, 0.001);
    EXPECT_EQ(thread.usage().inputTokens, 170);
    EXPECT_EQ(thread.usage().outputTokens, 35);
    EXPECT_DOUBLE_EQ(thread.usage().costUsd, 0.031);
    EXPECT_EQ(thread.engineUsageTotal(), (ChatUsage{20, 5, 0.001}));

    // Growth in tokens with a cost that fell or is undefined adds no cost.
    thread.recordEngineUsageTotal(30, 5, 0.0);
    EXPECT_EQ(thread.usage().inputTokens, 180);
    EXPECT_DOUBLE_EQ(thread.usage().costUsd, 0.031);
    thread.recordEngineUsageTotal(31, 5, std::nan(""));
    EXPECT_EQ(thread.usage().inputTokens, 181);
    EXPECT_DOUBLE_EQ(thread.usage().costUsd, 0.031);

    // One count up and one down is a restart too; saturated figures never wrap.
    thread.recordEngineUsageTotal(40, 1, 0.0);
    EXPECT_EQ(thread.usage().inputTokens, 221);
    EXPECT_EQ(thread.usage().outputTokens, 36);
    // 221 plus the growth of INT64_MAX - 40 exceeds the range and is held at INT64_MAX; the repeat
    // must not push it past that.
    thread.recordEngineUsageTotal(INT64_MAX, INT64_MAX, 0.0);
    thread.recordEngineUsageTotal(INT64_MAX, INT64_MAX, 0.0);
    EXPECT_EQ(thread.usage().inputTokens, INT64_MAX);
    EXPECT_EQ(thread.usage().outputTokens, INT64_MAX);
}

namespace {

// Gives the optional fields values too, so that a change that resets one, as title.reset() does,
// has something to clear. streaming is left at its default for a change to turn on.
ChatItem sampleItem(const QString& id)
{
    ChatItem item;
    item.id = id;
    item.kind = ChatItem::Kind::tool;
    item.text = QStringLiteral("result");
    item.title = QStringLiteral("Read");
    item.detail = QStringLiteral("/tmp/a");
    item.toolName = QStringLiteral("Read");
    item.status = ChatItemStatus::completed;
    item.exitCode = 0;
    item.createdAt = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
    item.attachments = {{QStringLiteral("/tmp/a"), QStringLiteral("a"), false, 3}};
    return item;
}

// The id and times are fixed so that two calls give equal threads; a random id would break the
// first comparison in the identity test.
ChatThread sampleThread()
{
    const QDateTime at = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
    ChatThread thread(CodingAgent::claude, QUuid::fromString(QStringLiteral("{6f0e8f43-5b55-4d1e-9b7c-2f7f0d3c1a11}")), at);
    thread.setItems({sampleItem(QStringLiteral("a")), sampleItem(QStringLiteral("b"))});
    thread.setPlaces({QStringLiteral("/srv/one")});
    thread.setUsage({10, 20, 0.0});
    thread.setProviderOptions({{QStringLiteral("effort"), ChatProviderOptionValue::string(QStringLiteral("high"))}});
    return thread;
}

// One change to one stored field, as a caller makes it.
struct FieldChange {
    const char* what;
    std::function<void(ChatThread&)> apply;
};

// Starts from the item stored as b, so upserting the result swaps that item for one that differs
// by the given change alone. Changing the id is the exception: no item z exists, so the thread
// gains a third item.
ChatItem changedItem(std::function<void(ChatItem&)> change)
{
    ChatItem item = sampleItem(QStringLiteral("b"));
    change(item);
    return item;
}

// Each entry must move its field away from what sampleThread holds, or the inequality checks fail.
// Some go for close values: an empty resume cursor isn't the same as none, an all-zero engine
// total isn't the same as no total, and usage differs by a single token.
std::vector<FieldChange> everyFieldChange()
{
    const auto item = [](const char* what, std::function<void(ChatItem&)> change) {
        // The change is captured by value because the returned function outlives this call's
        // parameter.
        return FieldChange{what, [change](ChatThread& t) { t.upsertItem(changedItem(change)); }};
    };
    return {
        {"profileID", [](ChatThread& t) { t.setProfileID(QUuid::createUuid()); }},
        {"provider", [](ChatThread& t) { t.setProvider(CodingAgent::codex); }},
        {"places", [](ChatThread& t) { t.setPlaces({QStringLiteral("/srv/two")}); }},
        {"title", [](ChatThread& t) { t.setTitle(QStringLiteral("Renamed")); }},
        {"items", [](ChatThread& t) { t.setItems({}); }},
        {"item added", [](ChatThread& t) { t.upsertItem(sampleItem(QStringLiteral("c"))); }},
        {"item text appended", [](ChatThread& t) { t.appendItemText(QStringLiteral("a"), u"more"); }},
        {"resumeCursor", [](ChatThread& t) { t.setResumeCursor(QStringLiteral("session")); }},
        {"resumeCursor empty", [](ChatThread& t) { t.setResumeCursor(QString()); }},
        {"mode", [](ChatThread& t) { t.setMode(ChatRunMode::readOnly); }},
        {"plan", [](ChatThread& t) { t.setPlan(true); }},
        {"model", [](ChatThread& t) { t.setModel(QStringLiteral("opus")); }},
        {"providerOptions", [](ChatThread& t) {
             t.setProviderOptions({{QStringLiteral("effort"), ChatProviderOptionValue::string(QStringLiteral("low"))}});
         }},
        {"providerOption kind", [](ChatThread& t) {
             t.setProviderOptions({{QStringLiteral("effort"), ChatProviderOptionValue::boolean(true)}});
         }},
        {"status", [](ChatThread& t) { t.setStatus(ChatThreadStatus::running); }},
        {"usage", [](ChatThread& t) { t.setUsage({10, 21, 0.0}); }},
        {"usage added", [](ChatThread& t) { t.addUsage({0, 0, 0.25}); }},
        {"engineUsageTotal", [](ChatThread& t) { t.setEngineUsageTotal(ChatUsage{}); }},
        {"engine total recorded", [](ChatThread& t) { t.recordEngineUsageTotal(1, 1, 0); }},
        {"routineID", [](ChatThread& t) { t.setRoutineID(QUuid::createUuid()); }},
        {"createdAt", [](ChatThread& t) { t.setCreatedAt(t.createdAt().addSecs(1)); }},
        {"updatedAt", [](ChatThread& t) { t.setUpdatedAt(t.updatedAt().addMSecs(1)); }},
        item("item id", [](ChatItem& i) { i.id = QStringLiteral("z"); }),
        item("item kind", [](ChatItem& i) { i.kind = ChatItem::Kind::command; }),
        item("item text", [](ChatItem& i) { i.text += QLatin1Char('!'); }),
        item("item title", [](ChatItem& i) { i.title.reset(); }),
        item("item detail", [](ChatItem& i) { i.detail = QString(); }),
        item("item toolName", [](ChatItem& i) { i.toolName = QStringLiteral("Write"); }),
        item("item status", [](ChatItem& i) { i.status = ChatItemStatus::failed; }),
        item("item streaming", [](ChatItem& i) { i.streaming = true; }),
        item("item exitCode", [](ChatItem& i) { i.exitCode = 1; }),
        item("item createdAt", [](ChatItem& i) { i.createdAt = i.createdAt.addMSecs(1); }),
        item("item attachment", [](ChatItem& i) { i.attachments[0].byteSize.reset(); }),
    };
}

} // namespace

TEST(ChatThreadIdentity, EveryStoredFieldCountsAndEveryChangeRaisesTheRevision)
{
    const ChatThread base = sampleThread();
    EXPECT_EQ(sampleThread(), base);
    EXPECT_EQ(qHash(sampleThread()), qHash(base));
    for (const FieldChange& change : everyFieldChange()) {
        // A fresh copy for each change, so that a change without effect can't hide behind an
        // earlier one.
        ChatThread changed = base;
        EXPECT_EQ(changed.revision(), base.revision()) << "a copy keeps its revision";
        change.apply(changed);
        EXPECT_NE(changed, base) << change.what;
        // A field left out of qHash shows up here as two equal hashes.
        EXPECT_NE(qHash(changed), qHash(base)) << change.what;
        EXPECT_GT(changed.revision(), base.revision()) << change.what;
    }
}

TEST(ChatThreadIdentity, RevisionIsNeitherComparedNorRepeated)
{
    ChatThread a = sampleThread();
    ChatThread b = a;
    b.setTitle(a.title()); // same value, new revision
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    EXPECT_NE(a.revision(), b.revision());
    // Both threads started from one revision and each was set once. Counters kept per thread would
    // now agree, so new revisions have to come from a source the threads share.
    a.setTitle(a.title());
    EXPECT_NE(a.revision(), b.revision()) << "two threads never share a revision";

    // Appending to an item that is not there changes nothing.
    const uint64_t before = a.revision();
    EXPECT_FALSE(a.appendItemText(QStringLiteral("nope"), u"x"));
    EXPECT_EQ(a.revision(), before);
}

// 0.0 and -0.0 compare equal but differ in their sign bit, so a hash over the raw bits would give
// equal threads different hashes, and a QHash could then miss a key it holds.
TEST(ChatThreadIdentity, NegativeZeroCostHashesAsZero)
{
    ChatThread a = sampleThread();
    ChatThread b = sampleThread();
    a.setUsage({1, 2, 0.0});
    b.setUsage({1, 2, -0.0});
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    EXPECT_EQ(qHash(ChatUsage{0, 0, -0.0}), qHash(ChatUsage{}));
}

TEST(ChatThreadItems, UpsertReplacesByIdAndAppendsOtherwise)
{
    ChatThread thread = sampleThread();
    ChatItem replacement = sampleItem(QStringLiteral("a"));
    replacement.text = QStringLiteral("new");
    // The id a exists, so the item is swapped where it stands, at index 0; c is new and goes to
    // the end.
    thread.upsertItem(replacement);
    thread.upsertItem(sampleItem(QStringLiteral("c")));
    ASSERT_EQ(thread.items().size(), 3);
    EXPECT_EQ(thread.items()[0].text, QStringLiteral("new"));
    EXPECT_EQ(thread.items()[2].id, QStringLiteral("c"));
    EXPECT_TRUE(thread.appendItemText(QStringLiteral("a"), u" and more"));
    EXPECT_EQ(thread.items()[0].text, QStringLiteral("new and more"));
}

TEST(ChatThreadState, GeneralAndActive)
{
    // Without a profile id a chat is general; setting one ends that. The default title is the same
    // text that titleFromPrompt gives for a blank prompt.
    ChatThread thread(CodingAgent::claude);
    EXPECT_TRUE(thread.isGeneralChat());
    EXPECT_EQ(thread.title(), QStringLiteral("New chat"));
    thread.setProfileID(QUuid::createUuid());
    EXPECT_FALSE(thread.isGeneralChat());
    // Waiting counts as active just like running, while an error does not.
    const struct {
        ChatThreadStatus status;
        bool active;
    } cases[] = {{ChatThreadStatus::idle, false}, {ChatThreadStatus::running, true},
                 {ChatThreadStatus::waiting, true}, {ChatThreadStatus::error, false}};
    for (const auto& c : cases) {
        thread.setStatus(c.status);
        EXPECT_EQ(thread.isActive(), c.active) << rawValue(c.status).toStdString();
    }
}

TEST(ChatRecordEnums, RawValuesRoundTripExactly)
{
    for (ChatRunMode m : allChatRunModes())
        EXPECT_EQ(chatRunModeFromRawValue(rawValue(m)), m);
    EXPECT_EQ(rawValue(ChatRunMode::fullAccess), QStringLiteral("fullAccess"));
    EXPECT_EQ(chatRunModeFromRawValue(QStringLiteral("readonly")), std::nullopt);
    for (auto s : {ChatThreadStatus::idle, ChatThreadStatus::running, ChatThreadStatus::waiting, ChatThreadStatus::error})
        EXPECT_EQ(chatThreadStatusFromRawValue(rawValue(s)), s);
    for (auto s : {ChatItemStatus::inProgress, ChatItemStatus::completed, ChatItemStatus::failed})
        EXPECT_EQ(chatItemStatusFromRawValue(rawValue(s)), s);
    // In the enumerators' order, because the loop turns each index into a Kind. A kind inserted in
    // the middle shifts the names after it.
    const QStringList kinds{QStringLiteral("user"), QStringLiteral("assistant"), QStringLiteral("reasoning"), QStringLiteral("tool"),
                            QStringLiteral("command"), QStringLiteral("error"), QStringLiteral("note")};
    for (qsizetype i = 0; i < kinds.size(); ++i) {
        EXPECT_EQ(rawValue(ChatItem::Kind(i)), kinds[i]);
        EXPECT_EQ(chatItemKindFromRawValue(kinds[i]), ChatItem::Kind(i));
    }
    EXPECT_EQ(chatItemKindFromRawValue(QStringLiteral("User")), std::nullopt);
    EXPECT_EQ(chatItemKindFromRawValue(QString()), std::nullopt);
}
