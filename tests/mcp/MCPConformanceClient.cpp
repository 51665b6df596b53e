// Test-only: our MCP client as the conformance suite drives it in "client --command" mode.
// The suite passes the server URL as the last argument and the scenario in
// MCP_CONFORMANCE_SCENARIO. The client connects, lists the tools, calls each (add_numbers
// with two numbers, the others without arguments) and disconnects; for the auth scenarios
// it signs in with the OAuth authoriser, its browser a plain GET whose redirect is read
// rather than followed. Exits 0 when every step succeeded.
#include "mcp/MCPClient.h"
#include "mcp/MCPOAuthAuthorizer.h"
#include "mcp/MCPStreamableHTTPTransport.h"
#include "plugins/PinnedMCPHTTPClient.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

#include <cstdio>

using namespace qv;

namespace {

class MemoryTokens : public MCPOAuthTokenStorage {
public:
    std::optional<MCPOAuthTokens> load() override { return m_tokens; }
    void save(const MCPOAuthTokens& tokens) override { m_tokens = tokens; }
    void clear() override { m_tokens.reset(); }

private:
    std::optional<MCPOAuthTokens> m_tokens;
};

// The authorisation servers of the auth scenarios listen on ports of their own, which the
// pinned policy of the MCP endpoint does not reach; their requests go out plainly.
class PlainHTTP : public MCPHTTPClient {
public:
    quint64 open(MCPHTTPRequest request, QObject* context, MCPHTTPStreamHandlers handlers) override
    {
        QNetworkRequest networkRequest{QUrl(request.url)};
        for (const auto& [name, value] : std::as_const(request.headers))
            networkRequest.setRawHeader(name, value);
        QNetworkReply* reply = m_manager.sendCustomRequest(networkRequest, request.method, request.body);
        const quint64 id = ++m_next;
        m_replies.insert(id, reply);
        auto headSent = std::make_shared<bool>(false);
        auto head = [reply, handlers, headSent] {
            if (std::exchange(*headSent, true) || !handlers.head)
                return;
            MCPHTTPHead value{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), {}};
            for (const auto& pair : reply->rawHeaderPairs())
                value.headers.append(pair);
            handlers.head(value);
        };
        QObject::connect(reply, &QNetworkReply::readyRead, context, [reply, handlers, head] {
            head();
            if (handlers.data)
                handlers.data(reply->readAll());
        });
        QObject::connect(reply, &QNetworkReply::finished, context, [this, id, reply, handlers, head] {
            m_replies.remove(id);
            reply->deleteLater();
            const bool answered = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
            if (answered)
                head();
            if (handlers.data && answered)
                handlers.data(reply->readAll());
            if (handlers.end)
                handlers.end(answered ? std::nullopt : std::optional<QString>(reply->errorString()));
        });
        return id;
    }
    void cancel(quint64 exchange) override
    {
        if (QNetworkReply* reply = m_replies.take(exchange)) {
            reply->disconnect();
            reply->abort();
            reply->deleteLater();
        }
    }

private:
    QNetworkAccessManager m_manager;
    QHash<quint64, QNetworkReply*> m_replies;
    quint64 m_next = 0;
};

int fail(const QString& step, const MCPClientError& error)
{
    std::fprintf(stderr, "%s failed: %s\n", qPrintable(step), qPrintable(error.message));
    QCoreApplication::exit(1);
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <server URL>\n", argv[0]);
        return 2;
    }
    const QString url = QString::fromLocal8Bit(argv[argc - 1]);
    const QString scenario = qEnvironmentVariable("MCP_CONFORMANCE_SCENARIO");

    // Each scenario's servers are on this computer, on the port of its URL.
    PluginPinnedHTTP::Policy policy;
    policy.allowedHosts = {QUrl(url).host(), QStringLiteral("127.0.0.1"), QStringLiteral("localhost")};
    policy.allowLoopbackHTTP = true;
    policy.loopbackPort = QUrl(url).port();
    auto http = std::make_shared<PinnedMCPHTTPClient>(std::make_shared<PinnedHttpClient>(), policy);

    MCPStreamableHTTPOptions options;
    options.endpoint = url;
    QNetworkAccessManager browser;
    browser.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    if (scenario.startsWith(QLatin1String("auth/"))) {
        MCPOAuthConfiguration oauth;
        oauth.endpoint = QUrl(url);
        oauth.storage = std::make_shared<MemoryTokens>();
        oauth.allowLoopbackHTTP = true;
        oauth.redirectURI = QUrl(QStringLiteral("http://localhost:3000/callback"));
        oauth.delegate = [&browser](const QUrl& authorization, std::function<void(Expected<QUrl, MCPClientError>)> done) {
            QNetworkReply* reply = browser.get(QNetworkRequest(authorization));
            QObject::connect(reply, &QNetworkReply::finished, reply, [reply, done] {
                reply->deleteLater();
                const QUrl back = reply->url().resolved(QUrl(QString::fromUtf8(reply->rawHeader("Location"))));
                if (reply->rawHeader("Location").isEmpty())
                    return done(unexpected(MCPClientError{MCPClientError::Kind::unauthorized,
                                                          QStringLiteral("the authorisation page did not redirect"), 0}));
                done(back);
            });
        };
        options.authorizer = std::make_shared<MCPOAuthAuthorizer>(std::make_shared<PlainHTTP>(), oauth);
    }
    MCPClient client({QStringLiteral("quorvantel-conformance"), QStringLiteral("0.1.0")},
                     std::make_unique<MCPStreamableHTTPTransport>(http, options));

    QTimer::singleShot(0, &app, [&] {
        client.connectToServer([&](Expected<MCPInitializeResult, MCPClientError> hello) {
            if (!hello)
                return void(fail(QStringLiteral("initialize"), hello.error()));
            if (!hello->offersTools)
                return client.disconnectFromServer([] { QCoreApplication::exit(0); });
            client.listAllTools([&](Expected<QList<QJsonObject>, MCPClientError> tools) {
                if (!tools)
                    return void(fail(QStringLiteral("tools/list"), tools.error()));
                auto remaining = std::make_shared<int>(int(tools->size()));
                const auto finished = [&client] { client.disconnectFromServer([] { QCoreApplication::exit(0); }); };
                if (*remaining == 0)
                    return finished();
                for (const QJsonObject& tool : *tools) {
                    const QString name = tool.value(QStringLiteral("name")).toString();
                    QJsonObject arguments;
                    if (name == QLatin1String("add_numbers"))
                        arguments = {{QStringLiteral("a"), 2}, {QStringLiteral("b"), 3}};
                    client.callTool(name, arguments, [name, remaining, finished](Expected<MCPCallToolResult, MCPClientError> result) {
                        if (!result)
                            return void(fail(QStringLiteral("tools/call ") + name, result.error()));
                        if (--*remaining == 0)
                            finished();
                    });
                }
            });
        });
    });
    return app.exec();
}
