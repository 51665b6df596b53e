#include "base/SerialQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

using namespace qv;
using namespace std::chrono_literals;

namespace {
struct Log {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<int> entries;

    void add(int value)
    {
        std::lock_guard guard(lock);
        entries.push_back(value);
        changed.notify_all();
    }
    bool waitForSize(size_t size, std::chrono::milliseconds timeout = 5s)
    {
        std::unique_lock guard(lock);
        return changed.wait_for(guard, timeout, [&] { return entries.size() >= size; });
    }
};
} // namespace

TEST(SerialQueue, RunsTasksInOrderAndDelayedTasksWhenDueUnlessCancelled)
{
    Log log;
    SerialQueue queue("ai.quorvantel.one.test-queue");
    std::thread::id worker;
    queue.asyncAfter(60ms, [&] { log.add(4); });
    auto cancelled = queue.asyncAfter(30ms, [&] { log.add(99); });
    queue.asyncAfter(30ms, [&] { log.add(3); });
    for (int i = 0; i < 3; ++i) {
        queue.async([&, i] {
            worker = std::this_thread::get_id();
            EXPECT_TRUE(queue.isCurrentThread());
            log.add(i);
        });
    }
    cancelled->cancel();
    ASSERT_TRUE(log.waitForSize(5));
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(log.entries, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_FALSE(queue.isCurrentThread());
    EXPECT_NE(worker, std::this_thread::get_id());
}

TEST(SerialQueue, WorkOutlivesTheHandleWithoutBlockingItsRelease)
{
    Log log;
    std::atomic<bool> released{false};
    {
        SerialQueue queue("ai.quorvantel.one.test-queue");
        queue.async([&] { log.add(1); });
        // Had the release waited for this task, the flag would still be clear when it runs.
        queue.asyncAfter(150ms, [&] { log.add(released ? 2 : -2); });
    }
    released = true;
    ASSERT_TRUE(log.waitForSize(2));
    EXPECT_EQ(log.entries, (std::vector<int>{1, 2}));
}

TEST(SerialQueue, SyncWaitsForWhatWasQueuedBeforeAndRunsInlineOnItsOwnThread)
{
    Log log;
    SerialQueue queue("ai.quorvantel.one.test-queue");
    // A slow task ahead: sync must not return before it and its own task have run.
    queue.async([&] {
        std::this_thread::sleep_for(80ms);
        log.add(1);
    });
    queue.async([&] { log.add(2); });
    std::thread::id ranOn;
    queue.sync([&] {
        ranOn = std::this_thread::get_id();
        // From the queue's own thread a nested sync runs at once instead of waiting forever.
        queue.sync([&] { log.add(3); });
        log.add(4);
    });
    {
        std::lock_guard guard(log.lock);
        EXPECT_EQ(log.entries, (std::vector<int>{1, 2, 3, 4}));
    }
    EXPECT_NE(ranOn, std::this_thread::get_id());
}
