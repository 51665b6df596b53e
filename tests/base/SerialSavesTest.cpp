// The write queue of a store: the caller never waits on a write, writes run in order with a
// stale one skipped, outcomes reach the owner's thread in order, and nothing queued is lost
// when the owner goes.
#include "base/SerialSaves.h"

#include <QCoreApplication>
#include <QObject>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

using namespace qv;
using namespace std::chrono_literals;

namespace {

// A write that holds until the test lets it go.
struct Gate {
    std::mutex lock;
    std::condition_variable changed;
    bool open = false;
    bool entered = false;

    void pass()
    {
        std::unique_lock guard(lock);
        entered = true;
        changed.notify_all();
        changed.wait(guard, [&] { return open; });
    }
    void waitEntered()
    {
        std::unique_lock guard(lock);
        changed.wait_for(guard, 5s, [&] { return entered; });
    }
    void release()
    {
        std::lock_guard guard(lock);
        open = true;
        changed.notify_all();
    }
};

TEST(SerialSaves, TheCallerNeverWaitsAndOnlyTheNewestOfTheWaitingWritesRuns)
{
    QObject owner;
    SerialSaves saves(QByteArrayLiteral("test.saves"), &owner);
    Gate gate;
    std::mutex lock;
    std::vector<int> written;
    std::vector<std::pair<int, bool>> reported;
    const std::thread::id ownerThread = std::this_thread::get_id();
    bool reportedOffThread = false;
    const auto write = [&](int n, bool ok) {
        return [&, n, ok]() -> Expected<Ok, SaveError> {
            if (n == 1)
                gate.pass();
            std::lock_guard guard(lock);
            written.push_back(n);
            return ok ? Expected<Ok, SaveError>(Ok{}) : unexpected(SaveError{QStringLiteral("disk full")});
        };
    };
    const auto report = [&](int n) {
        return [&, n](const Expected<Ok, SaveError>& outcome) {
            reportedOffThread = reportedOffThread || std::this_thread::get_id() != ownerThread;
            reported.emplace_back(n, outcome.has_value());
        };
    };

    const auto started = std::chrono::steady_clock::now();
    saves.submit(write(1, true), report(1));
    gate.waitEntered();
    // The first write is stuck on the disk; these queue behind it without waiting.
    saves.submit(write(2, true), report(2));
    saves.submit(write(3, false), report(3));
    EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);
    EXPECT_FALSE(saves.isIdle());
    gate.release();

    saves.drain();
    EXPECT_TRUE(saves.isIdle());
    EXPECT_EQ(written, (std::vector<int>{1, 3})) << "the second write was stale before it could start";
    EXPECT_EQ(reported, (std::vector<std::pair<int, bool>>{{1, true}, {3, false}}));
    EXPECT_FALSE(reportedOffThread);

    // Outcomes that arrive without a drain come through the owner's event loop.
    saves.submit(write(4, true), report(4));
    for (int i = 0; i < 500 && reported.size() < 3; ++i) {
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(2ms);
    }
    EXPECT_EQ(reported.back(), std::make_pair(4, true));
}

TEST(SerialSaves, WritesStillQueuedRunWhenTheOwnerGoesOrTheAppQuits)
{
    std::atomic<int> written{0};
    {
        QObject owner;
        SerialSaves saves(QByteArrayLiteral("test.saves-going"), &owner);
        saves.submit([&]() -> Expected<Ok, SaveError> {
            std::this_thread::sleep_for(50ms);
            ++written;
            return Ok{};
        }, [](const Expected<Ok, SaveError>&) { ADD_FAILURE() << "no report reaches an owner that went"; });
    }
    EXPECT_EQ(written.load(), 1);

    SerialSaves a(QByteArrayLiteral("test.saves-a"), nullptr);
    SerialSaves b(QByteArrayLiteral("test.saves-b"), nullptr);
    for (SerialSaves* saves : {&a, &b})
        saves->submit([&]() -> Expected<Ok, SaveError> {
            std::this_thread::sleep_for(30ms);
            ++written;
            return Ok{};
        });
    SerialSaves::waitForAll();
    EXPECT_EQ(written.load(), 3);
}

} // namespace
