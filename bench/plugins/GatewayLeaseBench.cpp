// A cheap tools/call through a live gateway lease, as an agent turn makes it: a fresh
// loopback connection, the HTTP front, the session's policy (a safe read, so no approval)
// and a plugin that answers at once. Each client is its own turn with its own lease, leased
// again before the session's 200-call limit. Beside it, in the same run, the official
// TypeScript MCP SDK's streamable-HTTP server (stateful, JSON answers) serving one tool to
// the same clients. Both at 1, 16 and 128 clients calling without pause; then the
// gateway's resident memory over 100,000 calls.
#include "plugins/PluginEndpointSettings.h"
#include "plugins/gateway/PluginGateway.h"

#include "LoopbackCall.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QThread>
#include <benchmark/benchmark.h>

#include <chrono>
#include <future>
#include <memory>
#include <vector>

#include <unistd.h>

using namespace qv;

namespace {

constexpr int kCallsPerLease = 190;

class InstantProvider : public PluginToolProviding {
public:
    void listTools(std::function<void(Expected<QList<QJsonObject>, PluginGatewayError>)> done) override
    {
        done(QList<QJsonObject>{QJsonObject{{"name", "list_issues"}, {"inputSchema", QJsonObject{{"type", "object"}}}}});
    }
    void callTool(const QString&, const std::optional<QJsonObject>&,
                  std::function<void(Expected<MCPCallToolResult, PluginCallFailure>)> done) override
    {
        done(MCPCallToolResult::text(QStringLiteral("hi")));
    }
    void shutdown(std::function<void()> done) override { done(); }
};

class InstantUpstreams : public PluginUpstreamCreating {
public:
    void makeUpstream(const PluginGatewayDescriptor&, const PluginGatewayCredential&, const QString&,
                      std::function<void(Expected<std::shared_ptr<PluginToolProviding>, PluginGatewayError>)> done) override
    {
        done(std::shared_ptr<PluginToolProviding>(std::make_shared<InstantProvider>()));
    }
};

struct World {
    QThread thread;
    PluginGateway* gateway = nullptr;
    QString tool = PluginGatewayDescriptor::safeToolName(PluginID::github, QStringLiteral("list_issues"));

    World()
    {
        const auto settings = PluginEndpointSettings::fromJson(
            R"({"github": {"endpoint": "https://github.test/mcp", "hosts": {"mcp": "github.test"}}})");
        gateway = new PluginGateway(PluginGateway::Options{PluginGatewayTime::live(), std::make_shared<InstantUpstreams>(),
                                                           PluginGatewayDescriptor::buildCatalogue(settings)});
        gateway->moveToThread(&thread);
        thread.start();
    }
    ~World()
    {
        QMetaObject::invokeMethod(gateway, &QObject::deleteLater);
        thread.quit();
        thread.wait();
    }

    std::optional<PluginGatewayLaunch> lease()
    {
        PluginGatewayLeaseRequest r;
        r.profileID = QUuid::createUuid();
        r.threadID = QUuid::createUuid();
        r.workspacePath = QStringLiteral("/work/space");
        r.enabledPluginIDs = {QStringLiteral("github")};
        r.credentials = {{QStringLiteral("github"), PluginGatewayCredential::bearer(QStringLiteral("ghp_bench"))}};
        r.approval = [](PendingToolApproval, std::function<void(ToolApprovalDecision)> decide) {
            decide(ToolApprovalDecision::deny);
        };
        auto promise = std::make_shared<std::promise<std::optional<PluginGatewayLaunch>>>();
        auto future = promise->get_future();
        gateway->lease(std::move(r), [promise](Expected<PluginGatewayLaunch, PluginGatewayError> result) {
            promise->set_value(result ? std::optional(*result) : std::nullopt);
        });
        return future.get();
    }
};

World& world()
{
    static World shared;
    return shared;
}

QByteArray post(quint16 port, const QByteArray& body, const QByteArray& extraHeaders)
{
    return "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port)
        + "\r\nContent-Type: application/json\r\nAccept: application/json, text/event-stream\r\nConnection: close\r\n"
        + extraHeaders + "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

QByteArray toolsCall(const QString& name)
{
    return QJsonDocument(QJsonObject{{"jsonrpc", "2.0"}, {"id", 1}, {"method", "tools/call"},
                                     {"params", QJsonObject{{"name", name}, {"arguments", QJsonObject{{"text", "hi"}}}}}})
        .toJson(QJsonDocument::Compact);
}

// The SDK's server in a child process, initialized once; every client calls "echo" in that
// session.
struct SDKServer {
    QProcess node;
    quint16 port = 0;
    QByteArray session;
    QString failure;

    SDKServer()
    {
        const QString source = QStringLiteral(QV_SOURCE_DIR_PATH);
        const QString modules = source + QStringLiteral("/third_party/mcp-node");
        if (!QFile::exists(modules + QStringLiteral("/node_modules/@modelcontextprotocol/sdk/package.json"))) {
            failure = QStringLiteral("the MCP SDK is not installed; run scripts/setup.sh");
            return;
        }
        node.start(QStringLiteral("node"), {source + QStringLiteral("/tests/mcp/node/sdk-server.cjs"), modules, QStringLiteral("json")});
        while (port == 0 && node.waitForReadyRead(20'000)) {
            const QByteArray line = node.readLine().trimmed();
            if (line.startsWith("PORT "))
                port = quint16(line.mid(5).toUInt());
        }
        if (port == 0) {
            failure = QStringLiteral("the SDK server did not start");
            return;
        }
        const QByteArray init = R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2025-06-18","capabilities":{},"clientInfo":{"name":"bench","version":"1"}}})";
        const QByteArray answer = bench::exchange(bench::loopbackAddress(port), post(port, init, {}));
        for (const QByteArray& line : answer.left(answer.indexOf("\r\n\r\n")).split('\n'))
            if (line.toLower().startsWith("mcp-session-id:"))
                session = line.mid(15).trimmed();
        if (session.isEmpty()) {
            failure = QStringLiteral("the SDK server gave no session");
            return;
        }
        bench::exchange(bench::loopbackAddress(port),
                        post(port, R"({"jsonrpc":"2.0","method":"notifications/initialized"})", headers()));
    }
    ~SDKServer()
    {
        node.kill();
        node.waitForFinished();
    }
    QByteArray headers() const { return "Mcp-Session-Id: " + session + "\r\nMCP-Protocol-Version: 2025-06-18\r\n"; }
};

SDKServer& sdkServer()
{
    static SDKServer shared;
    return shared;
}

// One client's turns: a lease, calls until near the session's limit, then the next lease.
struct Turns {
    std::optional<PluginGatewayLaunch> launch;
    int calls = 0;
    QByteArray request;

    bool next()
    {
        if (launch && calls < kCallsPerLease)
            return true;
        if (launch)
            world().gateway->release(launch->sessionID);
        launch = world().lease();
        calls = 0;
        if (!launch)
            return false;
        request = post(launch->endpoint.port(), toolsCall(world().tool), "Authorization: Bearer " + launch->bearerToken.toLatin1() + "\r\n");
        return true;
    }
    ~Turns()
    {
        if (launch)
            world().gateway->release(launch->sessionID);
    }
};

double residentMiB()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * double(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0) : 0;
}

} // namespace

static void BM_GatewayLeaseToolsCall(benchmark::State& state)
{
    Turns turns;
    std::vector<double> micros;
    micros.reserve(1 << 16);
    sockaddr_in address{};
    for (auto _ : state) {
        if (!turns.next()) {
            state.SkipWithError("the lease failed");
            break;
        }
        address = bench::loopbackAddress(turns.launch->endpoint.port());
        const auto begin = std::chrono::steady_clock::now();
        const QByteArray answer = bench::exchange(address, turns.request);
        micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - begin).count());
        ++turns.calls;
        if (!bench::isOK(answer) || !answer.contains("\"hi\"")) {
            state.SkipWithError("a call failed");
            break;
        }
    }
    bench::reportCalls(state, micros);
}
BENCHMARK(BM_GatewayLeaseToolsCall)->Threads(1)->Threads(16)->Threads(128)->UseRealTime()->MinTime(0.5);

static void BM_SDKServerToolsCall(benchmark::State& state)
{
    SDKServer& server = sdkServer();
    if (!server.failure.isEmpty()) {
        state.SkipWithError(server.failure.toStdString().c_str());
        return;
    }
    const sockaddr_in address = bench::loopbackAddress(server.port);
    const QByteArray request = post(server.port, toolsCall(QStringLiteral("echo")), server.headers());
    std::vector<double> micros;
    micros.reserve(1 << 16);
    for (auto _ : state) {
        const auto begin = std::chrono::steady_clock::now();
        const QByteArray answer = bench::exchange(address, request);
        micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - begin).count());
        if (!bench::isOK(answer)) {
            state.SkipWithError("a call failed");
            break;
        }
    }
    bench::reportCalls(state, micros);
}
BENCHMARK(BM_SDKServerToolsCall)->Threads(1)->Threads(16)->Threads(128)->UseRealTime()->MinTime(0.5);

// Resident memory of the whole process after 10,000 calls (everything warmed) and after
// 100,000, leases and all: flat when nothing a turn leaves behind accumulates.
static void BM_GatewayResidentMemoryOver100kCalls(benchmark::State& state)
{
    for (auto _ : state) {
        Turns turns;
        double warm = 0;
        for (int i = 0; i < 100'000; ++i) {
            if (!turns.next() || !bench::isOK(bench::exchange(bench::loopbackAddress(turns.launch->endpoint.port()), turns.request))) {
                state.SkipWithError("a call failed");
                return;
            }
            ++turns.calls;
            if (i == 9'999)
                warm = residentMiB();
        }
        state.counters["rss_after_10k_MiB"] = warm;
        state.counters["rss_after_100k_MiB"] = residentMiB();
    }
}
BENCHMARK(BM_GatewayResidentMemoryOver100kCalls)->Iterations(1)->Unit(benchmark::kSecond);
