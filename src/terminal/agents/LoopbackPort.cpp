#include "LoopbackPort.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <utility>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace qv {

namespace {

// Leased ports with how many leases hold each (the first port is handed out again when
// every other one is taken).
struct Leases {
    std::mutex lock;
    std::map<int, int> count;
};

Leases& leases()
{
    static Leases shared;
    return shared;
}

bool isLeased(int port)
{
    Leases& l = leases();
    std::lock_guard guard(l.lock);
    return l.count.count(port) != 0;
}

bool canBind(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return bound;
}

} // namespace

int freeLoopbackPort(int firstPort, int count)
{
    const int last = std::min(firstPort + std::max(count, 0) - 1, 65535);
    for (int port = std::max(firstPort, 0); port <= last; ++port)
        if (!isLeased(port) && canBind(port))
            return port;
    return firstPort;
}

LoopbackPortLease LoopbackPortLease::take(int firstPort, int count)
{
    // Found and leased under one lock, so that two sessions on two threads never share one.
    Leases& l = leases();
    static std::mutex taking;
    std::lock_guard guard(taking);
    const int port = freeLoopbackPort(firstPort, count);
    std::lock_guard leaseGuard(l.lock);
    ++l.count[port];
    return LoopbackPortLease(port);
}

LoopbackPortLease::LoopbackPortLease(LoopbackPortLease&& other) noexcept : m_port(std::exchange(other.m_port, -1)) {}

LoopbackPortLease& LoopbackPortLease::operator=(LoopbackPortLease&& other) noexcept
{
    if (this != &other) {
        release();
        m_port = std::exchange(other.m_port, -1);
    }
    return *this;
}

LoopbackPortLease::~LoopbackPortLease()
{
    release();
}

void LoopbackPortLease::release()
{
    if (m_port < 0)
        return;
    Leases& l = leases();
    std::lock_guard guard(l.lock);
    const auto it = l.count.find(std::exchange(m_port, -1));
    if (it != l.count.end() && --it->second == 0)
        l.count.erase(it);
}

} // namespace qv
