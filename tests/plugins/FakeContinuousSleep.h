#pragma once

#include "base/ContinuousTimer.h"

#include <memory>
#include <vector>

namespace qv::test {

// A continuous clock that only moves when the test says: every wait is recorded, and fire()
// ends the pending waits of one length.
class FakeContinuousSleep {
public:
    struct Wait {
        std::chrono::milliseconds delay;
        std::function<void()> wake;
        bool cancelled = false;
        bool fired = false;
    };

    ContinuousSleep sleep()
    {
        return [this](std::chrono::milliseconds delay, std::function<void()> wake) -> std::function<void()> {
            auto wait = std::make_shared<Wait>(Wait{delay, std::move(wake)});
            m_waits.push_back(wait);
            return [wait] { wait->cancelled = true; };
        };
    }

    // How many waits of `delay` are pending.
    int pending(std::chrono::milliseconds delay) const
    {
        int count = 0;
        for (const auto& wait : m_waits)
            count += wait->delay == delay && !wait->cancelled && !wait->fired;
        return count;
    }

    // Ends every pending wait of `delay`; returns how many there were.
    int fire(std::chrono::milliseconds delay)
    {
        int count = 0;
        const auto waits = m_waits;
        for (const auto& wait : waits) {
            if (wait->delay != delay || wait->cancelled || wait->fired)
                continue;
            wait->fired = true;
            ++count;
            wait->wake();
        }
        return count;
    }

private:
    std::vector<std::shared_ptr<Wait>> m_waits;
};

} // namespace qv::test
