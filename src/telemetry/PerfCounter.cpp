/*
 * Maps each counter to the text its rate is reported under, purely by position, so the table must
 * keep the order of the enum; a value past the end gets a fallback name.
 */
#include "PerfCounter.h"

namespace qv {

const char* name(PerfCounter counter)
{
    static constexpr std::array<const char*, kPerfCounterCount> names = {
        "pty.bytes", "pty.feeds", "pty.writes",
        "chat.stdoutBytes", "chat.lines", "chat.deltaChars", "chat.events",
        "store.bytesWritten", "store.saves", "store.coalescedSaves",
        "render.bodyEvals",
        "sink.events", "sink.bytes", "sink.dropped",
        "app.hangs", "render.framesDropped"};
    const auto i = size_t(counter);
    return i < names.size() ? names[i] : "perf.unknown";
}

} // namespace qv
