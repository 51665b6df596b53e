// A scripted client: curl runs the handshake and the tool calls, as a shell script would,
// and every answer is compared whole: status line, headers and body.
#include "MCPTestHost.h"

#include <QProcess>
#include <QTemporaryDir>

using namespace qv;
using namespace qv::test;

namespace {

QByteArray curl(const MCPTestHost& host, const QByteArray& body, const QStringList& headers = {})
{
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("body.json")));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(body);
    file.close();

    QStringList arguments{QStringLiteral("-sS"), QStringLiteral("-i"), QStringLiteral("-H"),
                          QStringLiteral("Content-Type: application/json"), QStringLiteral("-H"),
                          QStringLiteral("Accept: application/json, text/event-stream")};
    for (const QString& header : headers)
        arguments << QStringLiteral("-H") << header;
    arguments << QStringLiteral("--data-binary") << QLatin1Char('@') + file.fileName() << host.url();
    QProcess process;
    process.start(QStringLiteral("curl"), arguments);
    EXPECT_TRUE(process.waitForFinished(30'000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    return process.readAllStandardOutput();
}

QByteArray ok(const QByteArray& body)
{
    return "HTTP/1.1 200 OK\r\nCache-Control: no-store\r\nConnection: close\r\nContent-Length: "
        + QByteArray::number(body.size()) + "\r\nContent-Type: application/json\r\n\r\n" + body;
}

const QByteArray kAccepted = "HTTP/1.1 202 Accepted\r\nCache-Control: no-store\r\nConnection: close\r\nContent-Length: 0\r\n\r\n";

QByteArray initialize(const char* version)
{
    return R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":")" + QByteArray(version)
        + R"(","capabilities":{},"clientInfo":{"name":"curl","version":"8"}}})";
}

QByteArray initialized(const char* version)
{
    return R"({"id":0,"jsonrpc":"2.0","result":{"capabilities":{"tools":{"listChanged":false}},"instructions":"Two tools for tests.","protocolVersion":")"
        + QByteArray(version) + R"(","serverInfo":{"name":"Quorvantel Test","version":"1.2.3"}}})";
}

} // namespace

TEST(MCPCurl, RunsTheHandshakeAndCallsBothTools)
{
    MCPTestHost host;
    const QString version = QStringLiteral("MCP-Protocol-Version: 2025-11-25");

    EXPECT_EQ(curl(host, initialize("2025-11-25")), ok(initialized("2025-11-25")));
    EXPECT_EQ(curl(host, R"({"jsonrpc":"2.0","method":"notifications/initialized"})", {version}), kAccepted);

    EXPECT_EQ(curl(host, R"({"jsonrpc":"2.0","id":1,"method":"tools/list","params":{}})", {version}),
              ok(R"({"id":1,"jsonrpc":"2.0","result":{"tools":[)"
                 R"({"description":"Answers with the text it was given.","inputSchema":{"properties":{"text":{"description":"What to say back.","type":"string"}},"required":["text"],"type":"object"},"name":"echo","title":"Echo"},)"
                 R"({"description":"Always fails, with a tool error the model can read.","inputSchema":{"properties":{},"type":"object"},"name":"fail"}]}})"));

    EXPECT_EQ(curl(host, R"({"jsonrpc":"2.0","id":"two","method":"tools/call","params":{"name":"echo","arguments":{"text":"h\u00e9llo \"/\" ✓"}}})", {version}),
              ok(R"({"id":"two","jsonrpc":"2.0","result":{"content":[{"text":"héllo \"/\" ✓","type":"text"}]}})"));
    EXPECT_EQ(curl(host, R"({"jsonrpc":"2.0","id":3,"method":"tools/call","params":{"name":"echo","arguments":{}}})", {version}),
              ok(R"({"id":3,"jsonrpc":"2.0","result":{"content":[{"text":"echo needs a \"text\" string.","type":"text"}],"isError":true}})"));
    EXPECT_EQ(curl(host, R"({"jsonrpc":"2.0","id":4,"method":"tools/call","params":{"name":"fail","arguments":{}}})", {version}),
              ok(R"({"id":4,"jsonrpc":"2.0","result":{"content":[{"text":"This tool always fails.","type":"text"}],"isError":true}})"));
    EXPECT_EQ(curl(host, R"({"jsonrpc":"2.0","id":5,"method":"ping"})", {version}), ok(R"({"id":5,"jsonrpc":"2.0","result":{}})"));
}

TEST(MCPCurl, SpeaksTheOlderVersionsAndTheirBatches)
{
    MCPTestHost host;
    for (const char* version : {"2025-06-18", "2025-03-26", "2024-11-05"})
        EXPECT_EQ(curl(host, initialize(version)), ok(initialized(version))) << version;
    // A version the server does not know is answered with its newest.
    EXPECT_EQ(curl(host, initialize("2023-01-01")), ok(initialized("2025-11-25")));

    const QByteArray batch = R"([{"jsonrpc":"2.0","method":"notifications/initialized"},)"
                             R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"echo","arguments":{"text":"a"}}},)"
                             R"({"jsonrpc":"2.0","id":2,"method":"ping"}])";
    const QByteArray answers = R"([{"id":1,"jsonrpc":"2.0","result":{"content":[{"text":"a","type":"text"}]}},{"id":2,"jsonrpc":"2.0","result":{}}])";
    EXPECT_EQ(curl(host, batch, {QStringLiteral("MCP-Protocol-Version: 2025-03-26")}), ok(answers));
    EXPECT_EQ(curl(host, batch), ok(answers));

    const QByteArray refused = R"({"error":{"code":-32600,"message":"Invalid Request: protocol version 2025-06-18 does not accept batches"},"id":null,"jsonrpc":"2.0"})";
    EXPECT_EQ(curl(host, batch, {QStringLiteral("MCP-Protocol-Version: 2025-06-18")}),
              "HTTP/1.1 400 Bad Request\r\nCache-Control: no-store\r\nConnection: close\r\nContent-Length: "
                  + QByteArray::number(refused.size()) + "\r\nContent-Type: application/json\r\n\r\n" + refused);
}
