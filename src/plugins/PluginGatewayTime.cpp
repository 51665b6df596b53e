#include "plugins/PluginGatewayTime.h"

#include <cmath>

namespace qv {

namespace {

std::chrono::milliseconds waitFor(double seconds)
{
    constexpr double kLongest = 1e15; // milliseconds (thousands of years); keeps the cast defined
    if (!(seconds > 0)) // also NaN
        return std::chrono::milliseconds(0);
    return std::chrono::milliseconds(qint64(std::min(std::ceil(seconds * 1000.0), kLongest)));
}

} // namespace

PluginGatewayTime::PluginGatewayTime(Now now, Sleep sleep)
    : m_now(std::move(now))
    , m_sleep(std::move(sleep))
{
}

PluginGatewayTime::Sleep PluginGatewayTime::sleepOver(ContinuousSleep sleep)
{
    return [sleep = std::move(sleep)](double seconds, std::function<void()> wake) {
        return sleep(waitFor(seconds), std::move(wake));
    };
}

PluginGatewayTime PluginGatewayTime::live()
{
    return PluginGatewayTime([] { return QDateTime::currentDateTimeUtc(); }, sleepOver(continuousSleep()));
}

} // namespace qv
