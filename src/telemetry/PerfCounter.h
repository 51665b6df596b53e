#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace qv {

// The counted costs. The number indexes the totals; the name is the key of the counter's
// rate in sample lines and snapshots.
enum class PerfCounter : uint8_t {
    ptyBytes,             // "pty.bytes"
    ptyFeeds,             // "pty.feeds"
    ptyWrites,            // "pty.writes" (nothing counts it)
    chatStdoutBytes,      // "chat.stdoutBytes"
    chatLines,            // "chat.lines"
    chatDeltaChars,       // "chat.deltaChars"
    chatEvents,           // "chat.events"
    storeBytesWritten,    // "store.bytesWritten"
    storeSaves,           // "store.saves"
    storeCoalescedSaves,  // "store.coalescedSaves"
    renderBodyEvals,      // "render.bodyEvals"
    sinkEvents,           // "sink.events"
    sinkBytes,            // "sink.bytes"
    sinkDropped,          // "sink.dropped"
    appHangs,             // "app.hangs"
    renderFramesDropped,  // "render.framesDropped"
};

inline constexpr int kPerfCounterCount = 16;

// Static ASCII text.
const char* name(PerfCounter counter);

} // namespace qv
