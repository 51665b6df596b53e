#pragma once

// One HTTP exchange on a fresh loopback connection, read to the close: what an agent's MCP
// client costs a server per tool call when it does not keep connections.

#include <QByteArray>
#include <QByteArrayView>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace qv::bench {

inline sockaddr_in loopbackAddress(quint16 port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// The whole response, or nothing when the connection failed.
inline QByteArray exchange(const sockaddr_in& address, const QByteArray& request)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    QByteArray response;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0
        && ::send(fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL) == request.size()) {
        char buffer[4096];
        for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;)
            response.append(buffer, n);
    }
    ::close(fd);
    return response;
}

inline bool isOK(const QByteArray& response)
{
    return response.startsWith("HTTP/1.1 200");
}

// Calls per second over every client, and each client's p50 and p99 in microseconds,
// averaged over the clients.
inline void reportCalls(benchmark::State& state, std::vector<double>& micros)
{
    state.SetItemsProcessed(state.iterations());
    if (micros.empty())
        return;
    std::sort(micros.begin(), micros.end());
    state.counters["p50_us"] = benchmark::Counter(micros[micros.size() / 2], benchmark::Counter::kAvgThreads);
    state.counters["p99_us"] = benchmark::Counter(micros[micros.size() * 99 / 100], benchmark::Counter::kAvgThreads);
}

} // namespace qv::bench
