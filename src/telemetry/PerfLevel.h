#pragma once

#include <QString>

#include <cstdint>
#include <optional>

namespace qv::Perf {

// 0 = off, 1 = on, 2 = verbose.
using Level = uint8_t;

// The level named by a "QVONE_PERF" value. A decimal integer (optional sign, 64-bit range)
// above 1 is verbose, 1 is on, 0 or below is off; otherwise the words of each level in any
// letter case. Anything else, or no value, falls back to on only when the flavour is not the
// standard one and the caller asked for a default of on.
Level parseLevel(const std::optional<QString>& text, bool nonStandardFlavor, bool defaultOn);

namespace detail {
Level readLevel();
}

// The level of this process, read once from "QVONE_PERF" and fixed afterwards. Every
// telemetry operation tests it first, so it is one guarded load.
inline Level level()
{
    static const Level value = detail::readLevel();
    return value;
}

} // namespace qv::Perf
