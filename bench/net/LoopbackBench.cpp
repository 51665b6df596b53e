// The loopback server on the path a hook script takes: a POST over a real loopback
// connection, answered and closed. And the parser alone, fed as the kernel hands bytes over.
#include "net/PluginHTTPRequestParser.h"
#include "net/PluginLoopbackHTTPServer.h"

#include <QByteArray>
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace qv;

namespace {

QByteArray requestWithBody(qsizetype bodyBytes)
{
    return "POST /hook HTTP/1.1\r\nHost: 127.0.0.1:4711\r\nContent-Type: application/json\r\nContent-Length: "
           + QByteArray::number(bodyBytes) + "\r\n\r\n" + QByteArray(bodyBytes, 'x');
}

// A head of about `headBytes` in header lines of a hundred bytes.
QByteArray requestWithHead(qsizetype headBytes)
{
    QByteArray head = "POST /hook HTTP/1.1\r\nContent-Length: 0\r\n";
    while (head.size() + 100 < headBytes)
        head += "X-Header-" + QByteArray::number(head.size()).rightJustified(6, '0') + ": " + QByteArray(81, 'v') + "\r\n";
    return head + "\r\n";
}

void feed(PluginHTTPRequestParser& parser, const QByteArray& bytes, qsizetype piece)
{
    for (qsizetype at = 0; at < bytes.size(); at += piece)
        parser.append(QByteArrayView(bytes).sliced(at, std::min(piece, bytes.size() - at)));
}

} // namespace

// A head arriving in small reads: each read must cost the same however much came before.
static void BM_ParseHeadInSmallReads(benchmark::State& state)
{
    const QByteArray request = requestWithHead(state.range(0));
    for (auto _ : state) {
        PluginHTTPRequestParser parser;
        feed(parser, request, 16);
        if (parser.status() != PluginHTTPRequestParser::Status::complete)
            state.SkipWithError("request not parsed");
    }
    state.SetBytesProcessed(state.iterations() * request.size());
}
BENCHMARK(BM_ParseHeadInSmallReads)->RangeMultiplier(4)->Range(512, 32'768);

// Bodies in reads of at most 64 KiB, as the server reads them.
static void BM_ParseBodyInFullReads(benchmark::State& state)
{
    const QByteArray request = requestWithBody(state.range(0));
    for (auto _ : state) {
        PluginHTTPRequestParser parser;
        feed(parser, request, 65'536);
        benchmark::DoNotOptimize(parser.request().body.size());
    }
    state.SetBytesProcessed(state.iterations() * request.size());
}
BENCHMARK(BM_ParseBodyInFullReads)->RangeMultiplier(16)->Range(1024, 2'097'152);

// One hook post end to end: connect, send, read the 202 to the close.
static void BM_LoopbackRoundTrip(benchmark::State& state)
{
    PluginLoopbackHTTPServer server([](PluginHTTPRequest, PluginHTTPResponder respond) {
        respond(PluginHTTPResponse::accepted);
    });
    const auto port = server.start();
    if (!port) {
        state.SkipWithError("server did not start");
        return;
    }
    const QByteArray request = requestWithBody(state.range(0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(*port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    char buffer[4096];
    for (auto _ : state) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            state.SkipWithError("connect failed");
            ::close(fd);
            return;
        }
        for (qsizetype sent = 0; sent < request.size();) {
            const ssize_t n = ::send(fd, request.constData() + sent, size_t(request.size() - sent), MSG_NOSIGNAL);
            if (n <= 0)
                break;
            sent += n;
        }
        qsizetype got = 0;
        for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;)
            got += n;
        ::close(fd);
        if (got == 0)
            state.SkipWithError("no response");
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LoopbackRoundTrip)->Arg(256)->Arg(65'536)->Arg(1'572'864)->UseRealTime();
