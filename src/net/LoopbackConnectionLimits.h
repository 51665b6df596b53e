#pragma once

#include <chrono>

namespace qv {

// How long and how many connections a loopback server keeps for its clients. Any local
// process can connect, so none of them may hold the server's descriptors for ever.
struct LoopbackConnectionLimits {
    // A request must have fully arrived this long after its connection opened; otherwise the
    // connection is closed without a reply (a silent client, or one sending a byte at a time).
    std::chrono::milliseconds requestDeadline{10'000};
    // Open connections. A new one beyond this replaces the oldest that is still sending its
    // request; when every open one is being answered, the new one is closed at once.
    int maxConnections = 64;
    // After the response, how long the rest of what the client sends is read and dropped, so
    // that closing does not reset the connection before the client has read the response.
    std::chrono::milliseconds lingerTime{2'000};
};

} // namespace qv
