#pragma once

#include "PerfAttrs.h"
#include "PerfSignpostID.h"

#include <cstdint>

namespace qv {

// An open interval, returned by Perf::begin and handed to Perf::end. An ordinary value: keep
// it in a local, a field or a map. An inert token (telemetry off, or a verbose interval
// below the verbose level) ends without doing anything.
struct PerfToken {
    PerfSignpost signpost;
    uint64_t startedAt = 0;   // monotonic nanoseconds at begin; 0 in an inert token
    bool live = false;        // whether the interval was really begun
    PerfAttrs attrs;          // given at begin
    bool pushedOnMain = false;

    bool isInert() const { return !live; }

    static PerfToken inert(PerfSignpostID id, PerfAttrs attrs)
    {
        return PerfToken{PerfSignpost{id}, 0, false, std::move(attrs), false};
    }
};

} // namespace qv
