// The thread event reducer: each rule as a row of one table, then random event sequences
// over several threads with the reducer's promises checked after every event.
#include "chat/ChatThread.h"
#include "chat/ThreadEventReducer.h"

#include "ChatApprovalFixtures.h"
#include "ChatEventPrinters.h"
#include "ExpectedThreadStatus.h"

#include <gtest/gtest.h>

#include <QSet>

#include <algorithm>
#include <functional>
#include <limits>
#include <random>

using namespace qv;
using namespace qv::ChatEngineEvents;
using qv::test::approval;
using qv::test::expectedStatus;

namespace {

// Exercises reduceEngineEvent, which applies one engine event to a thread and to the index from
// item id to position that goes with it, and the helpers that build that index and name new items.
// Thread and index travel as a pair: a test makes the index from the thread's items, or starts
// both empty, then passes both to each call, so that the two can be compared afterwards. Single
// rules are table rows with a check of their own. Longer behaviour is checked by feeding one
// thread several events, and last by random sequences compared with a small model.
QString q(const char* text) { return QString::fromUtf8(text); }

// The two times lie an hour apart, so a check on createdAt shows whether an item kept its own time
// or took the time of the event.
const QDateTime kCreated = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
const QDateTime kNow = kCreated.addSecs(3600);
// New item ids use the first eight hex digits in upper case, so this source yields error-1A2B3C4D
// and note-1A2B3C4D, the ids expected further down.
const QUuid kFixedID = QUuid::fromString(q("{1a2b3c4d-5e6f-4a1b-8c2d-3e4f5a6b7c8d}"));

// The creation time is fixed at kCreated, and title and detail stay unset; a test that needs other
// values sets them on the returned item.
ChatItem item(const char* id, ChatItem::Kind kind, const char* text, std::optional<ChatItemStatus> status = {},
              bool streaming = false)
{
    ChatItem i;
    i.id = q(id);
    i.kind = kind;
    i.text = q(text);
    i.status = status;
    i.streaming = streaming;
    i.createdAt = kCreated;
    return i;
}

// The items go in directly and not through the reducer, so no index exists yet. The caller must
// build one with makeItemIndex, or start from an empty one when the list is empty. The thread's
// own id is random and must not be compared.
ChatThread threadWith(QList<ChatItem> items, ChatThreadStatus status = ChatThreadStatus::running)
{
    ChatThread thread(CodingAgent::claude, QUuid::createUuid(), kCreated);
    thread.setItems(std::move(items));
    thread.setStatus(status);
    return thread;
}

TEST(ItemIndexTest, RecordsEachIdAtItsPositionAndALaterDuplicateWins)
{
    EXPECT_TRUE(makeItemIndex({}).isEmpty());
    // The id a stands at positions 0 and 2, and the later one is recorded, so a maps to 2 and b to
    // 1.
    const ChatItemIndex index = makeItemIndex({item("a", ChatItem::Kind::user, ""), item("b", ChatItem::Kind::user, ""),
                                               item("a", ChatItem::Kind::user, "")});
    EXPECT_EQ(index, (ChatItemIndex{{q("a"), 2}, {q("b"), 1}}));

    ChatThread thread = threadWith({item("a", ChatItem::Kind::user, "")});
    // Appending has to change the thread and the index together: the index grown by one entry must
    // equal one rebuilt from the thread's items.
    ChatItemIndex grown = makeItemIndex(thread.items());
    appendIndexedItem(item("b", ChatItem::Kind::assistant, "x"), grown, thread);
    EXPECT_EQ(grown, makeItemIndex(thread.items()));
    EXPECT_EQ(thread.items().last().id, q("b"));
}

// An id source that hands out the given UUIDs in turn, the last one forever.
ChatItemIDSource sequence(QList<QUuid> ids)
{
    // The counter lives in the mutable lambda and goes up with each draw, while min holds the
    // position at the last element: two ids are read at 0, 1, 1, 1 and so on. The list must not be
    // empty, or the position would be -1.
    return [ids = std::move(ids), next = qsizetype(0)]() mutable { return ids[std::min(next++, ids.size() - 1)]; };
}

// A taken id leads to another draw; if the source only repeats itself, a counter starting at 2 is
// put after the id. With error-0000BEEF and error-0000BEEF-2 both in the index and a source that
// knows only that UUID, the result is error-0000BEEF-3.
TEST(UniqueItemIDTest, DrawsAgainWhileTheIndexHoldsTheID)
{
    const QUuid a = QUuid::fromString(q("{0000beef-0000-4000-8000-000000000001}"));
    const QUuid b = QUuid::fromString(q("{abcdef12-0000-4000-8000-000000000002}"));
    struct Case {
        const char* name;
        ChatItemIndex index;
        QList<QUuid> draws;
        const char* expected;
    } cases[] = {
        {"a fresh id: prefix and 8 upper-case digits", {}, {b}, "error-ABCDEF12"},
        {"a taken id is drawn again", {{q("error-0000BEEF"), 0}}, {a, b}, "error-ABCDEF12"},
        {"an id of another prefix is not taken", {{q("note-0000BEEF"), 0}}, {a}, "error-0000BEEF"},
        {"a source that keeps repeating gets a counter", {{q("error-0000BEEF"), 0}}, {a}, "error-0000BEEF-2"},
        {"the counter skips what is taken too",
         {{q("error-0000BEEF"), 0}, {q("error-0000BEEF-2"), 1}},
         {a},
         "error-0000BEEF-3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row gets a fresh sequence, so its draws begin at the first UUID whatever the rows
        // before it used.
        EXPECT_EQ(uniqueItemID(QLatin1StringView("error-"), c.index, sequence(c.draws)), q(c.expected));
    }
}

// The source every owner of a thread passes: a fixed one in tests, and rarely a real one
// that lands on an id a long transcript already holds.
TEST(UniqueItemIDTest, AReducedThreadNeverHoldsTwoItemsWithOneID)
{
    // The thread already holds the very id that the fixed source produces, so even the first error
    // below collides.
    ChatThread thread = threadWith({item("error-1A2B3C4D", ChatItem::Kind::error, "earlier")});
    ChatItemIndex index = makeItemIndex(thread.items());
    // Four errors from one fixed UUID have to end up with four different ids, which only the
    // counter can give: error-1A2B3C4D-2 up to error-1A2B3C4D-5.
    for (int i = 0; i < 4; ++i)
        reduceEngineEvent(thread, index, Error{q("again")}, false, kNow, [] { return kFixedID; });
    // Finishing after a user stop appends a note. Its prefix differs from that of the errors, so
    // the same UUID gives an id that is still free.
    reduceEngineEvent(thread, index, Finished{false}, true, kNow, [] { return kFixedID; });
    // This id is known, so the upsert changes the item in place and adds none.
    reduceEngineEvent(thread, index, Upsert{item("error-1A2B3C4D", ChatItem::Kind::error, "replaced")}, false, kNow);

    // One item from the start, four errors and one stop note make six.
    ASSERT_EQ(thread.items().size(), 6);
    QSet<QString> ids;
    for (const ChatItem& i : thread.items())
        ids.insert(i.id);
    EXPECT_EQ(ids.size(), thread.items().size());
    EXPECT_EQ(index, makeItemIndex(thread.items()));
    // The engine's later update reached the item that first held the id, not a newer one.
    EXPECT_EQ(thread.items()[0].text, q("replaced"));
    EXPECT_EQ(thread.items()[1].text, q("again"));
}

// One row: the starting items and status, the event with the stop flag, and a check run on the
// thread and index after the event. What holds for every row, such as the return value and the
// time, is checked in the loop instead.
struct ReducerCase {
    const char* name;
    QList<ChatItem> items;
    ChatThreadStatus status;
    ChatEngineEvent event;
    bool stoppedByUser;
    // The check returns void because the ASSERT macros leave the enclosing function with a plain
    // return. A failed ASSERT therefore ends only this row's check, and the remaining rows still
    // run.
    std::function<void(const ChatThread&, const ChatItemIndex&)> check;
    // Index entries to plant before the event (a stale one, say).
    ChatItemIndex extraIndex = {};
};

TEST(ThreadEventReducerTest, AppliesEachEventByItsRules)
{
    using K = ChatItem::Kind;
    using S = ChatThreadStatus;
    const ChatItem streamed = item("r1", K::assistant, "Hello", {}, true);
    const ChatItem runningTool = item("t1", K::tool, "", ChatItemStatus::inProgress);
    const ChatItem runningCommand = item("c1", K::command, "", ChatItemStatus::inProgress);
    const ChatItem doneTool = item("t2", K::tool, "ok", ChatItemStatus::completed);
    // Serves two rows: as an update where t1 is already stored and as a new item where it is not.
    // Its text is empty and its time is kNow, so the update row can see that the stored text and
    // creation time survive while status, title, detail and streaming are taken over.
    ChatItem titled = item("t1", K::tool, "", ChatItemStatus::completed, true);
    titled.title = q("Read");
    titled.detail = q("main.cpp");
    titled.createdAt = kNow;

    const QList<ReducerCase> cases = {
        {"cursor sets the resume cursor", {}, S::running, Cursor{q("sess-1")}, false,
         [](const ChatThread& t, const ChatItemIndex&) { EXPECT_EQ(t.resumeCursor(), q("sess-1")); }},
        {"upsert of a known id with empty text keeps text and creation time", {item("t1", K::tool, "old output")},
         S::running, Upsert{titled}, false,
         [](const ChatThread& t, const ChatItemIndex&) {
             ASSERT_EQ(t.items().size(), 1);
             const ChatItem& i = t.items()[0];
             EXPECT_EQ(i.text, q("old output"));
             EXPECT_EQ(i.createdAt, kCreated);
             EXPECT_EQ(i.status, ChatItemStatus::completed);
             EXPECT_EQ(i.title, q("Read"));
             EXPECT_EQ(i.detail, q("main.cpp"));
             EXPECT_TRUE(i.streaming);
         }},
        {"upsert of a known id with text replaces the text", {streamed}, S::running,
         Upsert{item("r1", K::assistant, "Final")}, false,
         [](const ChatThread& t, const ChatItemIndex&) {
             ASSERT_EQ(t.items().size(), 1);
             EXPECT_EQ(t.items()[0].text, q("Final"));
             // The streaming flag comes from the upsert, where it is false, so a final text also
             // ends the streaming state.
             EXPECT_FALSE(t.items()[0].streaming);
             EXPECT_EQ(t.items()[0].createdAt, kCreated);
         }},
        {"upsert of an unknown id appends and records it", {streamed}, S::running, Upsert{titled}, false,
         [](const ChatThread& t, const ChatItemIndex& index) {
             ASSERT_EQ(t.items().size(), 2);
             EXPECT_EQ(t.items()[1].createdAt, kNow); // a new item keeps its own time
             EXPECT_EQ(index.value(q("t1")), 1);
         }},
        {"a delta for a known id appends its text and nothing else", {streamed}, S::running,
         Delta{q("r1"), q(", world")}, false,
         [](const ChatThread& t, const ChatItemIndex&) {
             ASSERT_EQ(t.items().size(), 1);
             EXPECT_EQ(t.items()[0].text, q("Hello, world"));
             EXPECT_TRUE(t.items()[0].streaming);
         }},
        {"a delta for an unknown id makes a streaming assistant item", {}, S::running, Delta{q("r9"), q("Hi")}, false,
         [](const ChatThread& t, const ChatItemIndex& index) {
             ASSERT_EQ(t.items().size(), 1);
             const ChatItem& i = t.items()[0];
             EXPECT_EQ(i.id, q("r9"));
             EXPECT_EQ(i.kind, K::assistant);
             EXPECT_EQ(i.text, q("Hi"));
             EXPECT_TRUE(i.streaming);
             EXPECT_FALSE(i.status);
             EXPECT_EQ(i.createdAt, kNow);
             EXPECT_EQ(index.value(q("r9")), 0);
         }},
        {"an index entry past the end counts as unknown and is overwritten", {streamed}, S::running,
         Delta{q("ghost"), q("text")}, false,
         [](const ChatThread& t, const ChatItemIndex& index) {
             ASSERT_EQ(t.items().size(), 2);
             EXPECT_EQ(t.items()[0].text, q("Hello"));
             EXPECT_EQ(t.items()[1].text, q("text"));
             // The planted entry said 7 while the thread held one item. Reading through it would
             // run past the end of the list, so the reducer must compare the position with the
             // list size, append at 1 and correct the entry.
             EXPECT_EQ(index.value(q("ghost")), 1);
         },
         {{q("ghost"), 7}}},
        {"a negative index entry counts as unknown", {streamed}, S::running, Upsert{item("neg", K::note, "n")}, false,
         [](const ChatThread& t, const ChatItemIndex& index) {
             EXPECT_EQ(t.items()[0].text, q("Hello"));
             EXPECT_EQ(index.value(q("neg")), 1);
         },
         {{q("neg"), -1}}},
        {"usage adds to the totals", {}, S::running, Usage{{10, 5, 0.25}}, false,
         [](const ChatThread& t, const ChatItemIndex&) { EXPECT_EQ(t.usage(), (ChatUsage{110, 55, 1.25})); }},
        {"approvalOpened waits", {}, S::running, ApprovalOpened{approval("a1")}, false,
         [](const ChatThread& t, const ChatItemIndex&) { EXPECT_EQ(t.status(), S::waiting); }},
        {"approvalResolved runs again", {}, S::waiting, ApprovalResolved{q("a1")}, false,
         [](const ChatThread& t, const ChatItemIndex&) { EXPECT_EQ(t.status(), S::running); }},
        {"approvalResolved leaves idle alone", {}, S::idle, ApprovalResolved{q("a1")}, false,
         [](const ChatThread& t, const ChatItemIndex&) { EXPECT_EQ(t.status(), S::idle); }},
        {"approvalResolved leaves error alone", {}, S::error, ApprovalResolved{q("a1")}, false,
         [](const ChatThread& t, const ChatItemIndex&) { EXPECT_EQ(t.status(), S::error); }},
        {"learned changes nothing but the time", {streamed}, S::running, Learned{}, false,
         [&](const ChatThread& t, const ChatItemIndex&) {
             EXPECT_EQ(t.items(), QList<ChatItem>{streamed});
             EXPECT_EQ(t.status(), S::running);
         }},
        {"an error after the user stopped is dropped", {streamed}, S::running, Error{q("Killed")}, true,
         [](const ChatThread& t, const ChatItemIndex&) {
             // A dropped error still counts as an applied event: the loop below expects a new time
             // and a higher revision for this row too.
             EXPECT_EQ(t.items().size(), 1);
             EXPECT_EQ(t.status(), S::running);
         }},
        {"an error adds an error item and sets error", {streamed}, S::running, Error{q("Boom")}, false,
         [](const ChatThread& t, const ChatItemIndex& index) {
             ASSERT_EQ(t.items().size(), 2);
             const ChatItem& i = t.items()[1];
             EXPECT_EQ(i.id, q("error-1A2B3C4D"));
             EXPECT_EQ(i.kind, K::error);
             EXPECT_EQ(i.text, q("Boom"));
             EXPECT_FALSE(i.streaming);
             EXPECT_EQ(index.value(i.id), 1);
             EXPECT_EQ(t.status(), S::error);
         }},
        {"finished ok after an error stays error", {}, S::error, Finished{true}, false,
         [](const ChatThread& t, const ChatItemIndex&) { EXPECT_EQ(t.status(), S::error); }},
        {"finished not ok sets error without an item", {streamed}, S::running, Finished{false}, false,
         [](const ChatThread& t, const ChatItemIndex&) {
             // The failure shows only in the status. The text of a failure comes with a separate
             // Error event, which is the one that adds an item.
             EXPECT_EQ(t.status(), S::error);
             EXPECT_EQ(t.items().size(), 1);
         }},
        {"finished ok settles the turn", {streamed, runningTool, runningCommand, doneTool}, S::waiting, Finished{true},
         false,
         [](const ChatThread& t, const ChatItemIndex&) {
             // The row starts in waiting, so finishing must settle a turn whose approval was never
             // resolved as well as a running one.
             EXPECT_EQ(t.status(), S::idle);
             ASSERT_EQ(t.items().size(), 4);
             EXPECT_FALSE(t.items()[0].streaming);
             EXPECT_FALSE(t.items()[0].status); // a text item has no status to settle
             EXPECT_EQ(t.items()[1].status, ChatItemStatus::completed);
             EXPECT_EQ(t.items()[2].status, ChatItemStatus::completed);
             EXPECT_EQ(t.items()[3].status, ChatItemStatus::completed);
         }},
        {"finished after a stop fails running work and notes the stop", {streamed, runningTool, runningCommand, doneTool},
         S::error, Finished{false}, true,
         [](const ChatThread& t, const ChatItemIndex& index) {
             // A stop outranks an earlier error: the row starts in error and still ends idle,
             // whereas a finish without a stop leaves error in place.
             EXPECT_EQ(t.status(), S::idle);
             ASSERT_EQ(t.items().size(), 5);
             EXPECT_FALSE(t.items()[0].streaming);
             EXPECT_EQ(t.items()[1].status, ChatItemStatus::failed);
             EXPECT_EQ(t.items()[2].status, ChatItemStatus::failed);
             // Only work still in progress is failed by the stop; a tool that had completed keeps
             // its result.
             EXPECT_EQ(t.items()[3].status, ChatItemStatus::completed);
             const ChatItem& note = t.items()[4];
             EXPECT_EQ(note.id, q("note-1A2B3C4D"));
             EXPECT_EQ(note.kind, K::note);
             EXPECT_EQ(note.text, q("Stopped by you"));
             EXPECT_EQ(index.value(note.id), 4);
         }},
    };
    for (const ReducerCase& c : cases) {
        SCOPED_TRACE(c.name);
        ChatThread thread = threadWith(c.items, c.status);
        // Every row starts from these totals, which is why the usage row expects 110, 55 and 1.25
        // after adding 10, 5 and 0.25.
        thread.setUsage({100, 50, 1.0});
        ChatItemIndex index = makeItemIndex(thread.items());
        // Planted entries go in after the index is built, so that they lie over the correct ones
        // and reach the reducer as stale positions.
        index.insert(c.extraIndex);
        // Read after all the setup, so the rise checked below can only come from the event itself.
        const uint64_t revision = thread.revision();
        const bool finished =
            reduceEngineEvent(thread, index, c.event, c.stoppedByUser, kNow, [] { return kFixedID; });
        // The return value is true for Finished and for no other event, even when that event sets
        // the thread to error.
        EXPECT_EQ(finished, std::holds_alternative<Finished>(c.event));
        EXPECT_EQ(thread.updatedAt(), kNow);
        EXPECT_GT(thread.revision(), revision);
        c.check(thread, index);
    }
}

// UsageTotal carries a running count, so only its growth since the last one is added: 100 and then
// 150 input tokens give 150, not 250. A count lower than the last one is taken as a fresh start
// and added whole, so 10 after 150 gives 160. Usage is added as it is. Sums stop at the limits of
// int64_t.
TEST(ThreadEventReducerTest, UsageTotalsTurnIntoGrowthAndSumsSaturate)
{
    ChatThread thread = threadWith({});
    ChatItemIndex index;
    auto apply = [&](ChatEngineEvent e) { reduceEngineEvent(thread, index, e, false, kNow); };
    apply(UsageTotal{{100, 50, 0.10}});
    EXPECT_EQ(thread.usage(), (ChatUsage{100, 50, 0.10}));
    apply(UsageTotal{{150, 80, 0.12}});
    EXPECT_EQ(thread.usage().inputTokens, 150);
    EXPECT_EQ(thread.usage().outputTokens, 80);
    apply(UsageTotal{{10, 5, 0.01}}); // a new count: added whole
    EXPECT_EQ(thread.usage().inputTokens, 160);
    EXPECT_EQ(thread.usage().outputTokens, 85);
    // The cost is built from several floating-point steps, 0.10, then 0.02, then 0.01, so it is
    // compared with a tolerance.
    EXPECT_NEAR(thread.usage().costUsd, 0.13, 1e-12);

    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
    // The totals are already positive here, so this addition passes the upper limit and must be
    // held at kMax; the next one adds 1 to a full total and must leave it there.
    apply(Usage{{kMax, kMax, 0}});
    apply(Usage{{1, 1, 0}});
    EXPECT_EQ(thread.usage().inputTokens, kMax);
    EXPECT_EQ(thread.usage().outputTokens, kMax);
    thread.setUsage({});
    // The two fields reach the lower limit in opposite orders: input goes to kMin and then gets
    // -1, output goes to -1 and then gets kMin. Both sums would overflow without the clamp.
    apply(Usage{{kMin, -1, 0}});
    apply(Usage{{-1, kMin, 0}});
    EXPECT_EQ(thread.usage().inputTokens, kMin);
    EXPECT_EQ(thread.usage().outputTokens, kMin);
}

// Two events in the same millisecond leave the same updatedAt; the revision still tells
// the states apart.
TEST(ThreadEventReducerTest, EveryEventRaisesTheRevisionEvenWithinOneMillisecond)
{
    ChatThread thread = threadWith({});
    ChatItemIndex index;
    uint64_t last = thread.revision();
    // The three events make an item, change no content, and append to the item. Learned is the
    // telling one, as the revision must rise even though nothing visible did.
    for (const ChatEngineEvent& e : ChatEngineEventBatch{Delta{q("a"), q("x")}, Learned{}, Delta{q("a"), q("y")}}) {
        reduceEngineEvent(thread, index, e, false, kNow);
        EXPECT_GT(thread.revision(), last);
        last = thread.revision();
    }
}

// Sends 400 random events to three threads for each of 40 seeds and checks the result after every
// step. The ASSERT macros end the test at the first broken promise, and the trace names the seed.
// A seed repeats its sequence on one standard library only, since the result of
// uniform_int_distribution is left to the implementation.
TEST(ThreadEventReducerTest, RandomSequencesKeepTheReducersPromises)
{
    using K = ChatItem::Kind;
    const QStringList ids = {q("a"), q("b"), q("c"), q("d"), q("e")};
    for (unsigned seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        // Both bounds of the distribution are inclusive, hence n - 1: pick(3) gives 0, 1 or 2, and
        // n must be at least 1.
        auto pick = [&](int n) { return int(std::uniform_int_distribution<int>(0, n - 1)(random)); };
        // One thread with its own index, and beside them what the test expects: whether a stop is
        // pending and which text each id should have.
        struct Model {
            ChatThread thread = threadWith({});
            ChatItemIndex index;
            bool stopped = false;
            QHash<QString, QString> texts; // what each item's text must be
        };
        QList<Model> threads(3);
        for (int step = 0; step < 400; ++step) {
            Model& m = threads[pick(threads.size())];
            // Five ids for all three threads make repeats frequent, so upserts and deltas often
            // meet an existing item, and the same id lives in several threads at once.
            const QString id = ids[pick(ids.size())];
            // The step number makes each piece distinct and the semicolon marks its end, so deltas
            // from steps 12 and 15 read 12;15; and a lost, doubled or swapped piece shows.
            const QString text = QString::number(step) + QLatin1Char(';');
            ChatEngineEvent event;
            switch (pick(12)) {
            case 0: event = Cursor{text}; break;
            case 1: case 2: {
                const K kind = pick(2) ? K::tool : K::command;
                ChatItem i = item("", kind, "", pick(2) ? std::optional(ChatItemStatus::inProgress) : std::nullopt, pick(2));
                i.id = id;
                // About a third of the upserts carry no text, which exercises the rule that an
                // empty text leaves the stored one alone.
                i.text = pick(3) ? text : QString();
                event = Upsert{i};
                break;
            }
            case 3: case 4: case 5: event = Delta{id, text}; break;
            case 6: event = Usage{{step, 1, 0.5}}; break;
            case 7: event = ApprovalOpened{approval(text)}; break;
            case 8: event = ApprovalResolved{text}; break;
            case 9: event = Learned{}; break;
            case 10: event = Error{text}; break;
            default: event = Finished{pick(2) == 0}; break;
            }
            // Set before the event is applied, so a stop can fall on any event, Finished included.
            // It stays set for this thread until its turn finishes.
            if (pick(20) == 0)
                m.stopped = true;

            // This must be a copy: it keeps the list as it was, while after, below, refers to the
            // thread's live items.
            const QList<ChatItem> before = m.thread.items();
            const ChatThreadStatus statusBefore = m.thread.status();
            const QDateTime now = kCreated.addMSecs(step);
            const bool finished = reduceEngineEvent(m.thread, m.index, event, m.stopped, now);
            const QList<ChatItem>& after = m.thread.items();

            ASSERT_EQ(finished, std::holds_alternative<Finished>(event)) << ::testing::PrintToString(event);
            // Rebuilding the index from the items catches a wrong or missing position as well as
            // two items sharing an id.
            ASSERT_EQ(m.index, makeItemIndex(after));
            ASSERT_GE(after.size(), before.size());
            // Items keep their place and new ones come only at the end; otherwise positions
            // already in the index would point to the wrong item.
            for (qsizetype i = 0; i < before.size(); ++i)
                ASSERT_EQ(after[i].id, before[i].id) << "item " << i << " moved";
            ASSERT_EQ(m.thread.status(), expectedStatus(statusBefore, event, m.stopped))
                << ::testing::PrintToString(event);
            ASSERT_EQ(m.thread.updatedAt(), now);

            if (const auto* upsert = std::get_if<Upsert>(&event)) {
                // The model's text rule: a text replaces the old one, and an empty text counts
                // only when the id is new. After a delta of 7; an empty upsert leaves 7; in place.
                if (!upsert->item.text.isEmpty() || !m.texts.contains(upsert->item.id))
                    m.texts[upsert->item.id] = upsert->item.text;
            } else if (const auto* delta = std::get_if<Delta>(&event)) {
                // A missing key starts as an empty string, which matches the reducer making a new
                // item from a delta with an unknown id.
                m.texts[delta->id] += delta->text;
            }
            for (const ChatItem& i : after) {
                // Error and note items are left out because the reducer makes them under ids of
                // its own, which the model does not record.
                if (i.kind == K::tool || i.kind == K::command || i.kind == K::assistant)
                    ASSERT_EQ(i.text, m.texts.value(i.id)) << i.id.toStdString();
            }
            if (finished) {
                for (const ChatItem& i : after) {
                    ASSERT_FALSE(i.streaming);
                    // An item without a status passes too, since an empty optional is not equal to
                    // inProgress.
                    if (i.kind == K::tool || i.kind == K::command)
                        ASSERT_NE(i.status, ChatItemStatus::inProgress);
                }
                m.stopped = false; // the owner clears its stop mark with the turn
            }
        }
    }
}

} // namespace
