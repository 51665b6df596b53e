// The shared cache of workspace indexes: one walk per root at a time, ages served strictly
// below 30 s (1.5 s when empty), "~" keys, parallel roots and the bound on kept roots.
#include "chat/FileMentionCatalog.h"

#include "support/EventLoopWait.h"

#include <QDir>
#include <QMutex>
#include <QSemaphore>
#include <gtest/gtest.h>

#include <atomic>

using namespace qv;
using namespace std::chrono_literals;

namespace {

// Requests go to one catalog whose clock and walker are both lambdas over the fixture's members,
// so a test moves time by adding to `now` and holds walks open with `gated` and `gate`. Walks run
// off the test's thread, which is why the counters are atomic. The members after `catalog` are
// destroyed before it, so a test must see its walks finish before it ends.
class FileMentionCatalogTest : public ::testing::Test {
protected:
    // Each walk names one entry after its root and its call number; it waits for `gate`
    // when the test holds it closed.
    FileMentionCatalog catalog{[this] { return now; },
                               [this](const QString& root) {
                                   // Taken once per walk and written into the entry, so an index
                                   // tells which walk made it: relPath "2" can come from the
                                   // second walk alone.
                                   const int call = ++calls;
                                   {
                                       // Two walks may append at the same moment, and QStringList
                                       // has no locking of its own.
                                       QMutexLocker lock(&mutex);
                                       walked << root;
                                   }
                                   ++running;
                                   maxRunning = std::max(maxRunning.load(), running.load());
                                   // Read once per walk. Clearing `gated` later does not free a
                                   // walk already blocked here; that takes a permit from `gate`.
                                   if (gated)
                                       gate.acquire();
                                   --running;
                                   FileMentionIndex index;
                                   if (!emptyWalks)
                                       index.entries << FileMentionEntry{root, QString::number(call), false, false};
                                   return index;
                               }};
    std::chrono::steady_clock::time_point now{1000s};
    std::atomic<int> calls{0};
    std::atomic<int> running{0};
    std::atomic<int> maxRunning{0};
    std::atomic<bool> gated{false};
    std::atomic<bool> emptyWalks{false};
    QSemaphore gate;
    QMutex mutex;
    QStringList walked;

    // Uses EXPECT because gtest's ASSERT macros need a function returning void.
    FileMentionIndex result(QFuture<FileMentionIndex> future)
    {
        EXPECT_TRUE(test::waitFor([&] { return future.isFinished(); }));
        return future.result();
    }
};

TEST_F(FileMentionCatalogTest, ConcurrentRequestsShareOneWalk)
{
    // Closed before the first request, so that walk is still running when the second request
    // comes.
    gated = true;
    QFuture<FileMentionIndex> first = catalog.index("/ws");
    QFuture<FileMentionIndex> second = catalog.index("/ws");
    ASSERT_TRUE(test::waitFor([&] { return calls == 1; }));
    // One permit is enough for one walk only; a second walk would stay blocked and the wait in
    // `result` would fail.
    gate.release();
    EXPECT_EQ(result(first), result(second));
    EXPECT_EQ(calls, 1);
}

TEST_F(FileMentionCatalogTest, AgesAreStrictAndEmptyIndexesExpireSoon)
{
    const FileMentionIndex walked = result(catalog.index("/ws"));
    // 29.9 s is under the 30 s limit, so the held index is served and `calls` stays at 1.
    now += 29'900ms;
    EXPECT_EQ(result(catalog.index("/ws")), walked);
    EXPECT_EQ(calls, 1);

    now += 100ms; // exactly 30 s old is stale
    gated = true;
    QFuture<FileMentionIndex> renewed = catalog.index("/ws");
    // A request during the renewed walk waits for it rather than taking the old index.
    QFuture<FileMentionIndex> waiting = catalog.index("/ws");
    EXPECT_FALSE(waiting.isFinished());
    gate.release();
    EXPECT_EQ(result(renewed).entries.first().relPath, "2");
    EXPECT_EQ(result(waiting), result(renewed));

    // Set only after the second walk has ended, so that walk still returned an entry. The next
    // root's walk is the third.
    emptyWalks = true;
    gated = false;
    EXPECT_TRUE(result(catalog.index("/empty")).entries.isEmpty());
    // At 1,499 ms the empty index is still served. That read does not renew its age, as 1 ms later
    // it is exactly 1.5 s old and a fourth walk runs.
    now += 1'499ms;
    result(catalog.index("/empty"));
    EXPECT_EQ(calls, 3);
    now += 1ms;
    result(catalog.index("/empty"));
    EXPECT_EQ(calls, 4);
}

TEST_F(FileMentionCatalogTest, TildeSharesTheSlotAndTwoRootsWalkAtOnce)
{
    result(catalog.index("~/proj"));
    result(catalog.index(QDir::homePath() + "/proj"));
    EXPECT_EQ(calls, 1);
    // The walker was handed the expanded path, so "~" is resolved before the walk and not just for
    // the key.
    EXPECT_EQ(walked, QStringList({QDir::homePath() + "/proj"}));

    gated = true;
    QFuture<FileMentionIndex> a = catalog.index("/a");
    QFuture<FileMentionIndex> b = catalog.index("/b");
    // Both walks have to be blocked at the gate together; if roots took turns, `running` would
    // never pass 1.
    ASSERT_TRUE(test::waitFor([&] { return running == 2; }));
    gate.release(2);
    result(a);
    result(b);
    EXPECT_EQ(maxRunning, 2);
}

TEST_F(FileMentionCatalogTest, KeepsSixteenRootsDroppingTheLeastRecentlyUsedIdleOne)
{
    // Fills all sixteen slots with finished walks. The clock stands still in this test, so the
    // order of use can't come from time stamps.
    for (int i = 0; i < 16; ++i)
        result(catalog.index("/r" + QString::number(i)));
    result(catalog.index("/r0")); // r0 is now the most recent; r1 the least
    // Holds the seventeenth walk open, which shows that the idle slot is dropped when the request
    // is made and not when its walk ends.
    gated = true;
    QFuture<FileMentionIndex> seventeenth = catalog.index("/r16");
    EXPECT_EQ(catalog.slotKeys().size(), 16);
    EXPECT_FALSE(catalog.slotKeys().contains("/r1"));
    EXPECT_TRUE(catalog.slotKeys().contains("/r0"));
    EXPECT_TRUE(catalog.slotKeys().contains("/r16"));
    gated = false;
    gate.release();
    result(seventeenth);
    // 17 by now: sixteen roots and /r16. /r0 is still held and adds nothing, while /r1 was dropped
    // and has to be walked again, giving 18.
    const int before = calls;
    result(catalog.index("/r0"));
    EXPECT_EQ(calls, before);
    result(catalog.index("/r1"));
    EXPECT_EQ(calls, before + 1);
}

TEST_F(FileMentionCatalogTest, WalkingSlotsStayUntilTheirWalksEnd)
{
    // With every walk held, no slot is idle, so none can be dropped and the count goes past the
    // bound to 17.
    gated = true;
    QList<QFuture<FileMentionIndex>> walks;
    for (int i = 0; i < 17; ++i)
        walks << catalog.index("/w" + QString::number(i));
    EXPECT_EQ(catalog.slotKeys().size(), 17);
    // One permit per walk, so all of them finish in whatever order they reach the gate.
    gate.release(17);
    for (const QFuture<FileMentionIndex>& w : walks)
        result(w);
    // Once the walks are over the bound holds again, without a further request. Which root went is
    // left open here.
    EXPECT_EQ(catalog.slotKeys().size(), 16);
}

} // namespace
