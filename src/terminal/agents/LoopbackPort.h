#pragma once

namespace qv {

// The first port from `firstPort` on, among `count` ports, that can be bound on 127.0.0.1
// and is not leased to a live session; `firstPort` itself when none can (or `count` is not
// positive). Ports outside 0-65535 are not tried. Blocks briefly on each socket call.
//
// A port found free is only free until the tool that is to serve on it binds it, which can
// be seconds later: two sessions opened together would both find the same one. So a session
// holds its port in a lease, and the ports of live leases are passed over.
int freeLoopbackPort(int firstPort, int count);

// A port from `freeLoopbackPort`, held until the lease is released. Move-only.
class LoopbackPortLease {
public:
    static LoopbackPortLease take(int firstPort, int count);

    LoopbackPortLease(LoopbackPortLease&& other) noexcept;
    LoopbackPortLease& operator=(LoopbackPortLease&& other) noexcept;
    LoopbackPortLease(const LoopbackPortLease&) = delete;
    LoopbackPortLease& operator=(const LoopbackPortLease&) = delete;
    ~LoopbackPortLease();

    int port() const { return m_port; }

private:
    explicit LoopbackPortLease(int port) : m_port(port) {}
    void release();

    int m_port = -1;
};

} // namespace qv
