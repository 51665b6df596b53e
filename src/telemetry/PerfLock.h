#pragma once

#include <atomic>
#include <thread>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace qv {

// A small lock for telemetry's short holds (an append, a few additions, a swap). It spins
// briefly and then yields, and never enters the kernel to wake a waiter, which a contended
// std::mutex does on every unlock; those wake-ups were most of the cost of an interval.
// Meets BasicLockable, so std::lock_guard works.
class PerfLock {
public:
    void lock() noexcept
    {
        for (int spins = 0;; ++spins) {
            if (!m_held.exchange(true, std::memory_order_acquire))
                return;
            while (m_held.load(std::memory_order_relaxed)) {
                if (spins++ < 64) {
#if defined(__x86_64__) || defined(__i386__)
                    _mm_pause();
#endif
                } else {
                    std::this_thread::yield();
                }
            }
        }
    }

    void unlock() noexcept { m_held.store(false, std::memory_order_release); }

private:
    std::atomic<bool> m_held{false};
};

} // namespace qv
