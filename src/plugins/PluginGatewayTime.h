#pragma once

#include "base/ContinuousTimer.h"

#include <QDateTime>

#include <functional>

namespace qv {

// The clock the gateway reads and sleeps on, given to it at construction. `now` is the
// current time as the gateway sees it; `sleep` waits the given number of seconds and then
// calls back on the calling thread's event loop, returning the operation that cancels the
// wait (a cancelled wait never calls back). Both may be called from any thread whose event
// loop runs. Tests build one from their own pair of functions.
class PluginGatewayTime {
public:
    using Now = std::function<QDateTime()>;
    using Sleep = std::function<std::function<void()>(double seconds, std::function<void()> wake)>;

    PluginGatewayTime(Now now, Sleep sleep);

    // The system's UTC time, and waits on the continuous clock, which keeps counting while
    // the computer sleeps.
    static PluginGatewayTime live();
    // The live clock's sleep over any continuous sleep (the live one is continuousSleep()).
    static Sleep sleepOver(ContinuousSleep sleep);

    QDateTime now() const { return m_now(); }
    // Waits round up to the next whole millisecond; a negative or NaN wait is no wait.
    std::function<void()> sleep(double seconds, std::function<void()> wake) const { return m_sleep(seconds, std::move(wake)); }

private:
    Now m_now;
    Sleep m_sleep;
};

} // namespace qv
