/*
 * Drives nextTurn over real HTTP against a local stub server, and checks both the bytes that go
 * out and the single Result that comes back. A test scripts the server's answer first, then asks,
 * because the reply is fixed before the request arrives. The fixture's ask turns the callback into
 * a return value by running the event loop until the callback has fired. Log output is caught in
 * one list shared by the whole test program, so the handler that fills it is installed around a
 * single ask and then taken off.
 */
#include "autopilot/AutoPilotClient.h"

#include "account/AuthAPI.h"
#include "support/EventLoopWait.h"
#include "support/StubAccountServer.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QTcpServer>

#include <gtest/gtest.h>

using namespace qv;
using test::StubAccountServer;
using Kind = AutoPilotClientError::Kind;
using Result = Expected<AutoPilotDecision, AutoPilotClientError>;

namespace {

// Distinctive enough to be searched for in log lines, and also the exact text expected after
// "Bearer " in the authorization header.
const QString kToken = QStringLiteral("at-secret-token-1");

// Lives outside the fixture because qInstallMessageHandler takes a plain function pointer, which
// cannot capture a list. Whoever installs collect must clear this first, or lines from an earlier
// row are counted again.
QStringList logged;
void collect(QtMsgType, const QMessageLogContext&, const QString& message)
{
    logged << message;
}

// Task mode fills the task and leaves the objective unset; other modes do the reverse. The two
// expected bodies thereby show that an empty task is still written as "" while an unset objective
// drops its key.
AutoPilotTurnRequest sampleRequest(AutoPilotMode mode)
{
    AutoPilotTurnRequest request;
    request.mode = mode;
    request.task = mode == AutoPilotMode::task ? QStringLiteral("Fix the build") : QString();
    request.engine = QStringLiteral("claude");
    request.transcript = QStringLiteral("$ make\n\"ok\"\x1b[0m\t😀");
    request.turnsCompleted = 2;
    request.previousPrompts = {QStringLiteral("one"), QStringLiteral("two")};
    if (mode != AutoPilotMode::task)
        request.objective = QStringLiteral("Ship it");
    request.objectivesCompleted = 1;
    request.completedObjectives = {QStringLiteral("Start")};
    request.cwd = QStringLiteral("/work/project");
    return request;
}

struct AutoPilotClientTest : testing::Test {
    StubAccountServer server;
    // Must stay below server: members are initialised in declaration order and this URL is read
    // from the running stub.
    AuthEnvironment environment{QUrl(server.url(QStringLiteral("/api"))), QUrl(QStringLiteral("https://quorvantel.one"))};

    // The client is taken by value so that it lives until the wait is over. Since result is filled
    // by reference from the callback, the wait has to finish before this function returns.
    Result ask(AutoPilotClient client, const AutoPilotTurnRequest& request, const AuthEnvironment& env, int timeoutMs = 10000)
    {
        std::optional<Result> result;
        client.nextTurn(request, kToken, env, [&](Result r) { result.emplace(std::move(r)); });
        // A callback run inside nextTurn would already have filled result here; it has to come
        // later, from the event loop.
        EXPECT_FALSE(result) << "never answers within the call";
        EXPECT_TRUE(test::waitFor([&] { return result.has_value(); }, timeoutMs));
        // After a timeout the caller gets status -1, which no server sends, so it sees an ordinary
        // failing error instead of reading an empty optional.
        return result ? *result : unexpected(AutoPilotClientError::http(-1));
    }
    Result ask(const AutoPilotTurnRequest& request = sampleRequest(AutoPilotMode::task))
    {
        return ask(AutoPilotClient(), request, environment);
    }
};

} // namespace

TEST_F(AutoPilotClientTest, PostsTheTurnWithTheAppsHeadersInOrderAndTheBodyInFieldOrder)
{
    server.script("/api/autopilot/next", 200, R"({"success":true,"data":{"action":"wait"}})");
    struct Row {
        AutoPilotMode mode;
        QByteArray body;
    };
    const Row rows[] = {
        {AutoPilotMode::task,
         R"({"task":"Fix the build","mode":"task","engine":"claude","transcript":"$ make\n\"ok\"\u001b[0m\t)"
         "\xF0\x9F\x98\x80"
         R"(","turnsCompleted":2,"previousPrompts":["one","two"],"objectivesCompleted":1,)"
         R"("completedObjectives":["Start"],"cwd":"/work/project","os":"linux"})"},
        {AutoPilotMode::review,
         R"({"task":"","mode":"review","engine":"claude","transcript":"$ make\n\"ok\"\u001b[0m\t)"
         "\xF0\x9F\x98\x80"
         R"(","turnsCompleted":2,"previousPrompts":["one","two"],"objective":"Ship it","objectivesCompleted":1,)"
         R"("completedObjectives":["Start"],"cwd":"/work/project","os":"linux"})"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(AutoPilotModes::rawValue(row.mode).toStdString());
        // Stops the test on failure, since the last recorded request might then belong to the
        // previous row or not exist.
        ASSERT_TRUE(ask(sampleRequest(row.mode)));
        const auto& request = server.requests().constLast();
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.path, "/api/autopilot/next");
        EXPECT_EQ(request.body, row.body);
        // Checks the body by parsing as well, so a slip in the handwritten expectation cannot pass
        // as valid JSON.
        EXPECT_TRUE(QJsonDocument::fromJson(request.body).isObject());

        // Filtering by these names lets the network library put headers of its own, such as Host,
        // between them; the relative order of these six still has to match. Names are lowered
        // first because HTTP header names ignore case.
        const QList<QByteArray> ours{"accept", "content-type", "authorization", "x-app-name", "x-app-version", "user-agent"};
        QList<QByteArray> order;
        for (const QByteArray& name : request.headerNames())
            if (ours.contains(name.toLower()))
                order << name.toLower();
        EXPECT_EQ(order, ours);
        EXPECT_EQ(request.header("authorization"), "Bearer " + kToken.toUtf8());
        EXPECT_EQ(request.header("x-app-name"), "quorvantel-one");
        EXPECT_EQ(request.header("x-app-version"), AuthAPI::appVersion().toUtf8());
        EXPECT_EQ(request.header("user-agent"), AuthAPI::userAgent().toUtf8());
        EXPECT_EQ(request.header("accept"), "application/json");
    }
}

// The status decides before the body; only an undecodable success is logged, and the log
// never holds the body or the token.
TEST_F(AutoPilotClientTest, TurnsEachAnswerIntoADecisionOrOneError)
{
    // An empty description means "not compared", except with status 400, where an empty server
    // message must come through as an empty description.
    struct Row {
        const char* name;
        int status;
        QByteArray body;
        Result expected;
        QString description;
        int logLines;
    };
    // Positional, so it depends on the field order of AutoPilotDecision: "why" is the reason and
    // "goal" the objective, as the first row's JSON spells out.
    AutoPilotDecision full{AutoPilotAction::advance, "next", "why", "goal", "m-1", 3, 2};
    // Two kinds of row end as unreadable: "success false" decodes and logs nothing, while a body
    // that does not decode logs one line. A good decision under 201 is still an error, as 200
    // alone is read. For 400, ["a","b"] becomes "a b"; the 404 page has no message, so the text
    // falls back to the status.
    const Row rows[] = {
        {"full decision", 200,
         R"({"success":true,"data":{"action":"advance","prompt":"next","reason":"why","objective":"goal",)"
         R"("model":"m-1","turnsRemaining":3,"objectivesRemaining":2}})",
         full, {}, 0},
        {"only wait", 200, R"({"success":true,"data":{"action":"wait"}})", AutoPilotDecision{}, {}, 0},
        {"nulls read as defaults", 200, R"({"success":true,"data":{"action":"wait","prompt":null,"turnsRemaining":null}})",
         AutoPilotDecision{}, {}, 0},
        {"success false", 200, R"({"success":false,"data":{"action":"prompt","prompt":"SECRET-BODY"}})",
         unexpected(AutoPilotClientError::of(Kind::unreadable)),
         "Quorvantel sent something this build doesn't understand.", 0},
        {"unknown action", 200, R"({"success":true,"data":{"action":"dance","prompt":"SECRET-BODY"}})",
         unexpected(AutoPilotClientError::of(Kind::unreadable)), {}, 1},
        {"no data", 200, R"({"success":true,"note":"SECRET-BODY"})", unexpected(AutoPilotClientError::of(Kind::unreadable)),
         {}, 1},
        {"prompt of the wrong type", 200, R"({"success":true,"data":{"action":"prompt","prompt":7}})",
         unexpected(AutoPilotClientError::of(Kind::unreadable)), {}, 1},
        {"fractional count", 200, R"({"success":true,"data":{"action":"wait","turnsRemaining":1.5}})",
         unexpected(AutoPilotClientError::of(Kind::unreadable)), {}, 1},
        {"not JSON", 200, "SECRET-BODY <html>", unexpected(AutoPilotClientError::of(Kind::unreadable)), {}, 1},
        {"400 message list", 400, R"({"message":["a","b"]})", unexpected(AutoPilotClientError::http(400, "a b")), "a b", 0},
        {"400 empty message", 400, R"({"message":""})", unexpected(AutoPilotClientError::http(400, "")), "", 0},
        {"404 html", 404, "<html>nope</html>", unexpected(AutoPilotClientError::http(404)), "Quorvantel returned 404.", 0},
        {"204", 204, {}, unexpected(AutoPilotClientError::http(204)), "Quorvantel returned 204.", 0},
        {"201 with a decision", 201, R"({"success":true,"data":{"action":"wait"}})",
         unexpected(AutoPilotClientError::http(201)), {}, 0},
        {"401", 401, R"({"message":"x"})", unexpected(AutoPilotClientError::of(Kind::notSignedIn)),
         "Sign in to Quorvantel to use Auto.", 0},
        {"402", 402, R"({"message":"x"})", unexpected(AutoPilotClientError::of(Kind::credits)),
         "You are out of Quorvantel credits.", 0},
        {"429", 429, {}, unexpected(AutoPilotClientError::of(Kind::rateLimited)),
         "Auto is rate limited — it will retry in a moment.", 0},
        {"503", 503, R"({"message":"x"})", unexpected(AutoPilotClientError::of(Kind::busy)),
         "Quorvantel AI is busy — Auto will retry in a moment.", 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        server.script("/api/autopilot/next", row.status, row.body);
        logged.clear();
        // Installed just around the call and put back before the first ASSERT, because a failing
        // ASSERT returns from the test and would leave collect in place for the tests after it.
        const QtMessageHandler previous = qInstallMessageHandler(collect);
        const Result result = ask();
        qInstallMessageHandler(previous);
        ASSERT_EQ(logged.size(), row.logLines) << logged.join('\n').toStdString();
        if (row.logLines)
            EXPECT_TRUE(logged.constFirst().startsWith("autopilot/next response did not decode: "));
        for (const QString& line : std::as_const(logged)) {
            EXPECT_FALSE(line.contains("SECRET-BODY")) << line.toStdString();
            EXPECT_FALSE(line.contains(kToken)) << line.toStdString();
        }
        // Has to hold before going on: the lines below read the value or the error of both sides.
        ASSERT_EQ(result.has_value(), row.expected.has_value());
        if (result) {
            EXPECT_EQ(*result, *row.expected);
            continue;
        }
        EXPECT_EQ(result.error(), row.expected.error());
        if (!row.description.isEmpty() || row.status == 400)
            EXPECT_EQ(result.error().description(), row.description);
    }
}

TEST_F(AutoPilotClientTest, TransportFailuresAreErrorsWithoutStatus)
{
    // Listening without naming a port lets the system pick a free one. Closing the socket then
    // leaves a port number nobody listens on, so the connection is refused at once.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    const AuthEnvironment nowhere{QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port)), QUrl()};
    const Result refused = ask(AutoPilotClient(), sampleRequest(AutoPilotMode::task), nowhere);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, Kind::http);
    // Status 0 marks a failure in which no HTTP answer arrived. The transport's own text travels
    // in detail and serves as the description.
    EXPECT_EQ(refused.error().status, 0);
    EXPECT_TRUE(refused.error().detail && !refused.error().detail->isEmpty());
    EXPECT_EQ(refused.error().description(), *refused.error().detail);

    StubAccountServer::Answer stalled;
    // A decision that would be accepted if it arrived whole, so a client that ignored its time
    // limit could not end in the expected error.
    stalled.body = R"({"success":true,"data":{"action":"wait"}})";
    stalled.stallBody = true;
    server.script("/api/autopilot/next", stalled);
    QElapsedTimer clock;
    clock.start();
    const Result timedOut =
        ask(AutoPilotClient(nullptr, std::chrono::milliseconds(300)), sampleRequest(AutoPilotMode::task), environment);
    ASSERT_FALSE(timedOut);
    EXPECT_EQ(timedOut.error().status, 0);
    // The client's limit is 300 ms and ask waits up to 10000 ms, so staying under 5000 shows the
    // client gave up by itself.
    EXPECT_LT(clock.elapsed(), 5000);
}

TEST_F(AutoPilotClientTest, CancellingAbortsTheRequestInFlight)
{
    StubAccountServer::Answer slow;
    slow.body = R"({"success":true,"data":{"action":"wait"}})";
    // Longer than the 2000 ms allowed after the cancel below, so that the delayed answer is not
    // mistaken for the result of cancelling.
    slow.delayMs = 3000;
    server.script("/api/autopilot/next", slow);
    AutoPilotClient client;
    std::optional<Result> result;
    // Calls nextTurn directly because ask blocks until the answer and drops the returned cancel
    // function.
    auto cancel = client.nextTurn(sampleRequest(AutoPilotMode::task), kToken, environment,
                                  [&](Result r) { result.emplace(std::move(r)); });
    // Cancelling before the server sees a connection would test a request that had not yet left.
    ASSERT_TRUE(test::waitFor([&] { return server.connections() > 0; }));
    QElapsedTimer clock;
    clock.start();
    cancel();
    // A cancelled turn still reports back, as an error with status 0, so a caller that cancels
    // must be ready for its callback.
    ASSERT_TRUE(test::waitFor([&] { return result.has_value(); }));
    EXPECT_LT(clock.elapsed(), 2000);
    // Tests the Expected inside the optional; the optional itself was checked just above.
    ASSERT_FALSE(*result);
    EXPECT_EQ(result->error().status, 0);
}
