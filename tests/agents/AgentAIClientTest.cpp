/*
 * Sends create and delete requests for AI agents to a stub server and checks both the requests and
 * the way an answer becomes data or one error. The two fixture helpers start a call, check that
 * the callback has not run yet, then wait for it on the event loop and return its result. One
 * table of statuses and bodies covers the error kinds and their messages, and a table of ids
 * covers the path of a delete.
 */
#include "agents/drafting/AgentAIClient.h"
#include "account/AuthAPI.h"
#include "support/EventLoopWait.h"
#include "support/StubAccountServer.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QTcpServer>

#include <gtest/gtest.h>

using namespace qv;
using test::StubAccountServer;
using Kind = AgentAIClientError::Kind;

namespace {

// The draft has a description and the agent has none, which is why the create test expects the
// agent's description to be nullopt.
const QByteArray kDraft = R"({"success":true,"data":{"draft":{"name":"Scout","description":"Finds things",)"
                          R"("systemPrompt":"You scout."},"agent":{"id":"ag-1","name":"Scout","systemPrompt":"You scout."}}})";

// Global because a Qt message handler is a plain function pointer and can't capture a test's own
// list.
QStringList logged;
void collect(QtMsgType, const QMessageLogContext&, const QString& message)
{
    logged << message;
}

struct AgentAI : testing::Test {
    StubAccountServer server;
    QNetworkAccessManager* session = AuthAPI::sharedSession();
    // The base address has a path of its own, so the tests also show that /api is kept in front of
    // the agents paths.
    AuthEnvironment environment{QUrl(server.url(QStringLiteral("/api"))), QUrl(QStringLiteral("https://quorvantel.one"))};

    // Another environment can be passed to send the call elsewhere; a null pointer means the stub
    // server.
    Expected<AgentAICreateData, AgentAIClientError> create(std::optional<QString> projectId = std::nullopt,
                                                           const AuthEnvironment* env = nullptr)
    {
        std::optional<Expected<AgentAICreateData, AgentAIClientError>> result;
        AgentAIClient::createAgent(QStringLiteral("a scout"), projectId, true, QStringLiteral("at-1"),
                                   env ? *env : environment, session, [&](auto r) { result.emplace(std::move(r)); });
        // Checked before the event loop runs again, so a callback made from inside createAgent
        // would be caught here.
        EXPECT_FALSE(result) << "never answers within the call";
        EXPECT_TRUE(test::waitFor([&] { return result.has_value(); }));
        // Reached without a result when the wait has timed out. The status -1 stands in no row of
        // the tables, so it can't be taken for an expected status.
        return result ? *result : unexpected(AgentAIClientError::http(-1));
    }

    // Success carries no data, hence the monostate; a caller looks just at whether there is an
    // error.
    Expected<std::monostate, AgentAIClientError> remove(const QString& id)
    {
        std::optional<Expected<std::monostate, AgentAIClientError>> result;
        AgentAIClient::deleteAgent(id, QStringLiteral("at-1"), environment, session,
                                   [&](auto r) { result.emplace(std::move(r)); });
        EXPECT_FALSE(result) << "never answers within the call";
        EXPECT_TRUE(test::waitFor([&] { return result.has_value(); }));
        return result ? *result : unexpected(AgentAIClientError::http(-1));
    }
};

} // namespace

TEST_F(AgentAI, CreateSendsTheDescriptionWithTheAppsHeaders)
{
    server.script("/api/agents/ai", 201, kDraft);
    for (const std::optional<QString>& project : {std::optional<QString>(), std::optional<QString>("p-7")}) {
        auto data = create(project);
        ASSERT_TRUE(data);
        EXPECT_EQ(data->draft, (RemoteAgentDraft{"Scout", "Finds things", "You scout."}));
        ASSERT_TRUE(data->agent);
        EXPECT_EQ(data->agent->id, "ag-1");
        EXPECT_EQ(data->agent->description, std::nullopt);

        const auto& request = server.requests().constLast();
        EXPECT_EQ(request.method, "POST");
        const QJsonObject body = QJsonDocument::fromJson(request.body).object();
        // QJsonObject gives its keys in alphabetical order, so the lists are written that way.
        // Without a project the key must be missing, not null.
        EXPECT_EQ(body.keys(), project ? QStringList({"commit", "projectId", "prompt"}) : QStringList({"commit", "prompt"}));
        EXPECT_EQ(body.value("commit"), true);
        EXPECT_EQ(request.header("authorization"), "Bearer at-1");
        EXPECT_EQ(request.header("x-app-name"), "quorvantel-one");
        EXPECT_TRUE(request.header("user-agent").endsWith(" (Linux)"));
        EXPECT_EQ(request.header("content-type"), "application/json");
    }
}

// The status decides before the body; only an undecodable success is logged, once.
TEST_F(AgentAI, CreateTurnsEachAnswerIntoDataOrOneError)
{
    // An empty message means the text is not compared in that row; the error itself still is.
    struct Row {
        const char* name;
        int status;
        QByteArray body;
        std::optional<AgentAIClientError> error;
        QString message;
        int logLines;
    };
    const QByteArray noAgent = R"({"success":true,"data":{"draft":{"name":"n","description":"d","systemPrompt":""},"agent":null}})";
    // Success needs 200 or 201 and a body that decodes: a good draft under 202 is still an error.
    // A body that decodes but says success false is unreadable without a log line, while one that
    // does not decode is logged. For a 400, a list of strings is joined with a space, and a list
    // holding anything else falls back to the general text.
    const Row rows[] = {
        {"200", 200, kDraft, std::nullopt, {}, 0},
        {"null agent", 200, noAgent, std::nullopt, {}, 0},
        {"success false", 200, R"({"success":false,"data":{"draft":{"name":"n","description":"d","systemPrompt":"s"}}})",
         AgentAIClientError::of(Kind::unreadable), "Quorvantel AI sent something this build doesn't understand.", 0},
        {"missing draft", 200, R"({"success":true,"data":{}})", AgentAIClientError::of(Kind::unreadable), {}, 1},
        {"not JSON", 201, "<html>", AgentAIClientError::of(Kind::unreadable), {}, 1},
        {"202 with a draft", 202, kDraft, AgentAIClientError::http(202), "Quorvantel returned 202.", 0},
        {"401 whatever the body", 401, R"({"message":"x"})", AgentAIClientError::of(Kind::notSignedIn),
         "Sign in to Quorvantel to create with AI.", 0},
        {"429", 429, {}, AgentAIClientError::of(Kind::rateLimited), "Quorvantel AI is rate limited — try again in a moment.", 0},
        {"503", 503, {}, AgentAIClientError::of(Kind::busy), "Quorvantel AI is busy — try again in a moment.", 0},
        {"404", 404, {}, AgentAIClientError::http(404), "Quorvantel returned 404.", 0},
        {"418 not JSON", 418, "teapot", AgentAIClientError::http(418), "Quorvantel returned 418.", 0},
        {"400 message", 400, R"({"message":"Prompt too short"})", AgentAIClientError::http(400, "Prompt too short"),
         "Prompt too short", 0},
        {"400 message list", 400, R"({"message":["Prompt","too short"]})",
         AgentAIClientError::http(400, "Prompt too short"), "Prompt too short", 0},
        {"400 mixed list", 400, R"({"message":["Prompt",3]})", AgentAIClientError::http(400), "Quorvantel returned 400.", 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        server.script("/api/agents/ai", row.status, row.body);
        logged.clear();
        // The handler serves the whole process, so it is in place just for the one call. It is put
        // back before the assertions, because a failing ASSERT leaves the test at once.
        const QtMessageHandler previous = qInstallMessageHandler(collect);
        auto result = create();
        qInstallMessageHandler(previous);
        EXPECT_EQ(logged.size(), row.logLines);
        if (row.logLines)
            EXPECT_TRUE(logged.constFirst().startsWith("agents/ai response did not decode: ")) << logged.constFirst().toStdString();
        if (!row.error) {
            EXPECT_TRUE(result);
            continue;
        }
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), *row.error);
        if (!row.message.isEmpty())
            EXPECT_EQ(result.error().message(), row.message);
    }
}

// A connection that never gets an HTTP answer is reported as kind http with status 0 and a text in
// detail, which sets it apart from a reply the server did send.
TEST_F(AgentAI, AClosedPortIsAnErrorWithoutStatus)
{
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    // Listening without a port lets the system pick a free one. The number has to be read before
    // close, since a closed server reports 0.
    const quint16 port = closed.serverPort();
    closed.close();
    const AuthEnvironment nowhere{QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port)), QUrl()};
    auto result = create(std::nullopt, &nowhere);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, Kind::http);
    EXPECT_EQ(result.error().status, 0);
    EXPECT_TRUE(result.error().detail && !result.error().detail->isEmpty());
}

// A service-given id stays one path segment of the request that carries the user's token.
TEST_F(AgentAI, DeleteSendsTheIdAsOneSegmentOrNothing)
{
    struct Row {
        QString id;
        QByteArray path; // empty: refused, nothing sent
        int status;
        std::optional<Kind> error;
    };
    // An id must come back unchanged after one decoding: a/b becomes a%2Fb, and %2F becomes %252F,
    // since left as it is it would decode to a slash. The ids . and .. are refused because URL
    // handling resolves such segments, so .. would point above agents; ../admin may be sent, as
    // its encoded slash keeps it one segment. A 404 counts as success, as the agent is gone either
    // way.
    const Row rows[] = {
        {"ag-1", "/api/agents/ag-1", 204, std::nullopt},
        {"gone", "/api/agents/gone", 404, std::nullopt},
        {"a/b", "/api/agents/a%2Fb", 200, std::nullopt},
        {"%2F", "/api/agents/%252F", 200, std::nullopt},
        {"x y", "/api/agents/x%20y", 200, std::nullopt},
        {"../admin", "/api/agents/..%2Fadmin", 200, std::nullopt},
        {"locked", "/api/agents/locked", 401, Kind::notSignedIn},
        {"hot", "/api/agents/hot", 503, Kind::busy},
        {"odd", "/api/agents/odd", 409, Kind::http},
        {"", {}, 0, Kind::http},
        {".", {}, 0, Kind::http},
        {"..", {}, 0, Kind::http},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id.toStdString());
        if (!row.path.isEmpty())
            server.script(row.path, row.status, {});
        // The server keeps the requests of earlier rows, so a row is judged by how the count
        // changes.
        const qsizetype before = server.requests().size();
        auto result = remove(row.id);
        EXPECT_EQ(result.has_value(), !row.error);
        if (row.error)
            EXPECT_EQ(result.error().kind, *row.error);
        if (row.path.isEmpty()) {
            // A refused id still reports its error through the callback, but the server must not
            // have heard of it.
            EXPECT_EQ(server.requests().size(), before);
            continue;
        }
        ASSERT_EQ(server.requests().size(), before + 1);
        EXPECT_EQ(server.requests().constLast().method, "DELETE");
        EXPECT_EQ(server.requests().constLast().path, row.path);
        EXPECT_FALSE(server.requests().constLast().hasHeader("content-type"));
    }
}
