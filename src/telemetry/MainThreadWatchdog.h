#pragma once

#include "PerfHangSummary.h"
#include "PerfLock.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class QObject;

namespace qv {

class PerfSampler;

// Notices a main thread that has had work in hand for a quarter of a second without turning
// its event loop, and reports the stall when the thread moves again: how long it lasted,
// when it began and which named main-thread interval was open.
//
// The main thread beats at every wake-up of its event dispatcher and before every event it
// delivers (busy), and when the dispatcher is about to block (idle); a watcher thread looks
// at the latest beat every 50 ms. A thread turning through many short events beats with each
// of them, so it is never judged stalled.
class MainThreadWatchdog final : public std::enable_shared_from_this<MainThreadWatchdog> {
public:
    struct Beat {
        uint64_t at = 0;   // clock reading of the latest activity; 0 before the first
        bool busy = false; // false when the main thread is about to wait for events
    };

    // What the watcher carries from one check to the next.
    struct WatchState {
        uint64_t stallStart = 0; // 0: no stall in progress
        std::optional<QString> during;
    };

    using Clock = uint64_t (*)();                  // nanoseconds, steady
    using Sleep = std::function<void()>;           // one pause between checks
    using HangHandler = std::function<void(const PerfHangSummary::Hang&)>;

    static constexpr uint64_t kStallNs = 250'000'000;
    static constexpr int kPauseMicroseconds = 50'000;
    static constexpr size_t kStackBytes = 65536;

    // `intervals` names what the main thread is doing; `clock` and `sleep` are the steady
    // clock and a 50 ms pause unless a test gives its own.
    MainThreadWatchdog(HangHandler onHang, const PerfSampler& intervals, Clock clock = nullptr, Sleep sleep = {});
    ~MainThreadWatchdog();
    MainThreadWatchdog(const MainThreadWatchdog&) = delete;
    MainThreadWatchdog& operator=(const MainThreadWatchdog&) = delete;

    // Hooks the main thread's event dispatcher and application event filter (when an
    // application exists) and starts the watcher thread. Call once, on a watchdog held by a
    // shared_ptr.
    void start();
    // The watcher leaves its loop at its next check; the hooks are removed. Any thread.
    void stop();

    // One beat of the main thread: one lock and one clock reading.
    void noteActivity(bool busy)
    {
        const uint64_t now = m_clock();
        std::lock_guard lock(m_beatLock);
        m_beat = {now, busy};
    }

    Beat beat() const;

    // One check of the watcher: judges the latest beat and reports a stall that has ended.
    void check(WatchState& state);
    // The watcher's loop: pause, check, until stopped.
    void watch();

    bool stopping() const;

private:
    void removeHooks();

    HangHandler m_onHang;
    const PerfSampler& m_intervals;
    Clock m_clock;
    Sleep m_sleep;

    mutable PerfLock m_beatLock;
    Beat m_beat;

    mutable std::mutex m_stoppingLock;
    bool m_stopping = false;

    std::mutex m_hooksLock;
    QObject* m_hooks = nullptr; // lives on the main thread while started
};

} // namespace qv
