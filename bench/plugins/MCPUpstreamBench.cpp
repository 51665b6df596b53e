// The relayed MCP upstreams on the paths a lease takes: listing a loopback server's whole
// catalogue of 250 tools over 25 pages, just under 2 MiB of JSON with escapes, non-Latin
// text and emoji, through the real pinned client (time, and the peak memory one listing
// adds); and the cold start of a stdio relay, from nothing to its first tools/list answer,
// and its shutdown.
#include "net/PluginLoopbackHTTPServer.h"
#include "plugins/upstreams/RemoteMCPPlugin.h"
#include "plugins/upstreams/StdioMCPPlugin.h"

#include "../support/PeakMemory.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QThread>
#include <benchmark/benchmark.h>

using namespace qv;
using qv::bench::peakMiB;

namespace {

constexpr int kPages = 25;
constexpr int kToolsPerPage = 10;

bool spinUntil(const std::function<bool()>& done)
{
    for (int i = 0; i < 60'000 && !done(); ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (!done())
            QThread::usleep(100);
    }
    return done();
}

// A tool of about `bytes` of JSON whose text needs escaping and holds several scripts.
QJsonObject colourfulTool(int index, int bytes)
{
    static const QString motif = QStringLiteral("Ünïcödé \"quoted\" \\ path\ttab 東京 🚀👩‍💻 <b>&amp;</b>\n");
    QString description;
    while (QJsonDocument(QJsonObject{{"d", description}}).toJson(QJsonDocument::Compact).size() < bytes)
        description += motif;
    QJsonObject properties;
    for (int p = 0; p < 6; ++p)
        properties.insert(QStringLiteral("arg%1").arg(p), QJsonObject{{"type", "string"}, {"description", motif}});
    return {{"name", QStringLiteral("tool_%1").arg(index)},
            {"description", description},
            {"inputSchema", QJsonObject{{"type", "object"}, {"properties", properties}}}};
}

// A loopback MCP server whose catalogue is 25 pages of 10 tools, 2,000,000 bytes in all.
class CatalogueServer {
public:
    CatalogueServer()
        : m_http([this](PluginHTTPRequest request, PluginHTTPResponder respond) { answer(request, respond); }, {},
                 "ai.quorvantel.one.bench-mcp")
    {
        const int perTool = 2'000'000 / (kPages * kToolsPerPage) - 1200;
        for (int page = 0; page < kPages; ++page) {
            QJsonArray tools;
            for (int i = 0; i < kToolsPerPage; ++i)
                tools.append(colourfulTool(page * kToolsPerPage + i, perTool));
            QJsonObject result{{"tools", tools}};
            if (page + 1 < kPages)
                result.insert("nextCursor", QStringLiteral("p%1").arg(page + 1));
            m_pages.append(result);
            m_catalogueBytes += QJsonDocument(tools).toJson(QJsonDocument::Compact).size();
        }
        if (m_http.start())
            m_url = QStringLiteral("http://127.0.0.1:%1/mcp").arg(m_http.port());
    }
    const QString& url() const { return m_url; }
    qsizetype catalogueBytes() const { return m_catalogueBytes; }

private:
    void answer(const PluginHTTPRequest& request, const PluginHTTPResponder& respond)
    {
        const QJsonObject message = QJsonDocument::fromJson(request.body).object();
        if (!message.contains("id"))
            return respond(PluginHTTPResponse::accepted);
        QJsonObject result;
        if (message["method"] == "initialize") {
            result = {{"protocolVersion", "2025-11-25"}, {"capabilities", QJsonObject{{"tools", QJsonObject{}}}},
                      {"serverInfo", QJsonObject{{"name", "Bench"}, {"version", "1"}}}};
        } else {
            const QString cursor = message["params"].toObject()["cursor"].toString();
            result = m_pages.value(cursor.isEmpty() ? 0 : cursor.mid(1).toInt());
        }
        const QJsonObject reply{{"jsonrpc", "2.0"}, {"id", message["id"]}, {"result", result}};
        respond(PluginHTTPResponse{200, {{QStringLiteral("Content-Type"), QStringLiteral("application/json")}},
                                   QJsonDocument(reply).toJson(QJsonDocument::Compact)});
    }

    QList<QJsonObject> m_pages;
    qsizetype m_catalogueBytes = 0;
    QString m_url;
    PluginLoopbackHTTPServer m_http;
};

PluginGatewayDescriptor loopbackDescriptor(const QString& url)
{
    PluginGatewayDescriptor d;
    d.id = PluginID::unreal;
    d.name = QStringLiteral("Unreal Engine");
    d.upstream = PluginUpstreamKind::remoteMCP(QUrl(url));
    d.allowedHosts = {QStringLiteral("127.0.0.1")};
    return d;
}

// One whole listing by a fresh upstream; the number of tools, or -1 on failure.
int listOnce(const QString& url)
{
    auto made = RemoteMCPPlugin::make(loopbackDescriptor(url), PluginGatewayCredential::loopback());
    if (!made)
        return -1;
    std::optional<int> count;
    (*made)->listTools([&](Expected<QList<QJsonObject>, PluginGatewayError> tools) { count = tools ? int(tools->size()) : -1; });
    spinUntil([&] { return count.has_value(); });
    bool shut = false;
    (*made)->shutdown([&] { shut = true; });
    spinUntil([&] { return shut; });
    return count.value_or(-1);
}

} // namespace

static void BM_RemoteListTools25Pages(benchmark::State& state)
{
    static CatalogueServer server;
    if (server.url().isEmpty()) {
        state.SkipWithError("the loopback server did not start");
        return;
    }
    for (auto _ : state) {
        if (listOnce(server.url()) != kPages * kToolsPerPage) {
            state.SkipWithError("the listing failed");
            return;
        }
    }
    state.counters["catalogue_bytes"] = double(server.catalogueBytes());
    state.counters["peak_MiB"] = peakMiB([] { listOnce(server.url()); });
}
BENCHMARK(BM_RemoteListTools25Pages)->Unit(benchmark::kMillisecond)->Iterations(10);

static void BM_RelayColdStart(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString relay = dir.filePath(QStringLiteral("relay_bench"));
    QFile script(relay);
    if (!script.open(QIODevice::WriteOnly)) {
        state.SkipWithError("no relay script");
        return;
    }
    script.write(R"(#!/bin/sh
read line
printf '%s\n' '{"jsonrpc":"2.0","id":1,"result":{"protocolVersion":"2025-11-25","capabilities":{"tools":{}},"serverInfo":{"name":"Relay","version":"1"}}}'
read line
n=2
while read line; do
  printf '{"jsonrpc":"2.0","id":%d,"result":{"tools":[{"name":"ping","inputSchema":{"type":"object"}}]}}\n' "$n"
  n=$((n+1))
done
)");
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    PluginGatewayDescriptor unity;
    unity.id = PluginID::unity;
    unity.name = QStringLiteral("Unity");
    unity.upstream = PluginUpstreamKind::stdioMCP();
    for (auto _ : state) {
        StdioMCPPlugin upstream(unity, relay, {QStringLiteral("--mcp")});
        std::optional<bool> listed;
        upstream.listTools([&](Expected<QList<QJsonObject>, PluginGatewayError> tools) { listed = tools.has_value(); });
        spinUntil([&] { return listed.has_value(); });
        if (!listed.value_or(false)) {
            state.SkipWithError("the relay did not answer");
            return;
        }
        bool shut = false;
        upstream.shutdown([&] { shut = true; });
        spinUntil([&] { return shut; });
    }
}
BENCHMARK(BM_RelayColdStart)->Unit(benchmark::kMillisecond)->Iterations(20);
