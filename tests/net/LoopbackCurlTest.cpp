// The server as the hook scripts reach it: through curl.
#include "LoopbackTestSupport.h"

#include "app/QtPrinters.h"

#include <QProcess>
#include <QTemporaryDir>

using namespace qv;
using namespace qv::test;

namespace {

struct CurlResult {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Posts `body` from a file, as a hook script does, and returns the response body.
CurlResult curlPost(quint16 port, const QByteArray& body, const QStringList& extra)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("body.json"));
    QFile f(file);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(body);
    f.close();

    QProcess curl;
    curl.start(QStringLiteral("curl"),
               QStringList{QStringLiteral("-sS"), QStringLiteral("-X"), QStringLiteral("POST"),
                           QStringLiteral("-H"), QStringLiteral("Content-Type: application/json"),
                           QStringLiteral("--data-binary"), QLatin1Char('@') + file}
                   + extra + QStringList{QStringLiteral("http://127.0.0.1:%1/hook?x=1").arg(port)});
    EXPECT_TRUE(curl.waitForFinished(60'000));
    return {curl.exitCode(), curl.readAllStandardOutput(), curl.readAllStandardError()};
}

} // namespace

TEST(LoopbackCurl, PostsSmallAndLargeBodiesWithinOneSecond)
{
    RecordingServer server;
    const QByteArray small = R"({"hook_event_name":"Stop"})";
    CurlResult got = curlPost(server.port(), small, {QStringLiteral("-m"), QStringLiteral("1")});
    EXPECT_EQ(got.exitCode, 0) << got.err.toStdString();
    EXPECT_EQ(got.out, small);

    // Over 1 MiB curl sends "Expect: 100-continue" and would wait a whole second for it.
    const QByteArray large = '"' + QByteArray(1'572'864 - 2, 'x') + '"';
    got = curlPost(server.port(), large, {QStringLiteral("-m"), QStringLiteral("1")});
    EXPECT_EQ(got.exitCode, 0) << got.err.toStdString();
    EXPECT_EQ(got.out.size(), large.size());
    EXPECT_EQ(got.out, large);

    const QList<PluginHTTPRequest> requests = server.requests();
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests.at(0).path, "/hook?x=1");
    EXPECT_EQ(requests.at(0).header(u"content-type"), "application/json");
    EXPECT_EQ(requests.at(1).header(u"expect"), "100-continue");
}

TEST(LoopbackCurl, ServesASlowClientWithinTheDeadline)
{
    RecordingServer server;
    const QByteArray body(40'000, 's');
    const CurlResult got = curlPost(server.port(), body, {QStringLiteral("--limit-rate"), QStringLiteral("16k")});
    EXPECT_EQ(got.exitCode, 0) << got.err.toStdString();
    EXPECT_EQ(got.out, body);
}

TEST(LoopbackCurl, ServesHTTP10)
{
    RecordingServer server;
    const CurlResult got = curlPost(server.port(), "{}", {QStringLiteral("--http1.0"), QStringLiteral("-i")});
    EXPECT_EQ(got.exitCode, 0) << got.err.toStdString();
    EXPECT_TRUE(got.out.startsWith("HTTP/1.1 200 OK\r\n")) << got.out.toStdString();
    EXPECT_TRUE(got.out.endsWith("\r\n\r\n{}"));
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests().first().header(u"host"), QStringLiteral("127.0.0.1:%1").arg(server.port()));
}

TEST(LoopbackCurl, ReportsATooLargeBody)
{
    RecordingServer server;
    const CurlResult got = curlPost(server.port(), QByteArray(2'097'153, 'x'), {QStringLiteral("-w"), QStringLiteral("%{http_code}")});
    EXPECT_EQ(got.exitCode, 0) << got.err.toStdString();
    EXPECT_EQ(got.out, "{\"error\":\"Request too large\"}413");
    EXPECT_TRUE(server.requests().isEmpty());
}
