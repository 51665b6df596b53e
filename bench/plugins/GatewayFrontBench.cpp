// A cheap tools/call as an agent's MCP client sends it to the gateway: a fresh loopback
// connection, every check of the HTTP front, a session that answers at once, and the
// response read to the close. It measures what the gateway adds around a tool, at 1, 16 and
// 128 clients calling without pause.
#include "plugins/PluginGatewayHTTPFront.h"
#include "plugins/PluginGatewayListener.h"

#include "LoopbackCall.h"

#include <QByteArray>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

using namespace qv;

namespace {

const QString kToken = QStringLiteral("bench-token-0123456789abcdefghijklmnopqrstu");

class InstantSession : public PluginGatewaySessionDirectory {
public:
    std::optional<QDateTime> sessionExpiry(const QString& digest) const override
    {
        if (digest != m_digest)
            return std::nullopt;
        return QDateTime::currentDateTimeUtc().addSecs(900);
    }
    void serve(const QString&, PluginGatewayEndpoint, PluginHTTPRequest, PluginHTTPResponder respond) override
    {
        respond(PluginHTTPResponse{200, {{QStringLiteral("Content-Type"), QStringLiteral("application/json")}},
                                   R"({"jsonrpc":"2.0","id":1,"result":{"content":[{"type":"text","text":"hi"}]}})"});
    }

private:
    const QString m_digest = PluginGatewayHTTPFront::tokenDigest(kToken);
};

struct Gateway {
    InstantSession sessions;
    PluginGatewayHTTPFront front{sessions, PluginGatewayTime::live()};
    std::atomic<quint16> port{0};
    PluginGatewayListener listener{[this](PluginHTTPRequest request, PluginHTTPResponder respond) {
        front.handle(std::move(request), std::move(respond), port.load());
    }};
    Gateway()
    {
        if (const auto started = listener.ensure())
            port = *started;
    }
};

Gateway& gateway()
{
    static Gateway shared;
    return shared;
}

QByteArray toolsCall(quint16 port)
{
    const QByteArray body = R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"echo","arguments":{"text":"hi"}}})";
    return "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port)
        + "\r\nContent-Type: application/json\r\nAccept: application/json, text/event-stream\r\n"
          "MCP-Protocol-Version: 2025-06-18\r\nAuthorization: Bearer "
        + kToken.toLatin1() + "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

} // namespace

// Per-client p50 and p99 in microseconds (averaged over the clients), and calls per second
// over all of them.
static void BM_GatewayToolsCall(benchmark::State& state)
{
    Gateway& g = gateway();
    if (g.port == 0) {
        state.SkipWithError("gateway listener did not start");
        return;
    }
    const sockaddr_in address = bench::loopbackAddress(g.port);
    const QByteArray request = toolsCall(g.port);
    std::vector<double> micros;
    micros.reserve(1 << 16);
    for (auto _ : state) {
        const auto begin = std::chrono::steady_clock::now();
        if (!bench::isOK(bench::exchange(address, request))) {
            state.SkipWithError("a call failed");
            break;
        }
        micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - begin).count());
    }
    bench::reportCalls(state, micros);
}
BENCHMARK(BM_GatewayToolsCall)->Threads(1)->Threads(16)->Threads(128)->UseRealTime()->MinTime(0.5);
