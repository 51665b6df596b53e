// A gateway session's plugin server driven through `handle` with requests as the gateway
// passes them on: the call policy's limits, grants, read-only turns, risks and the builder's
// approval, the upstream's results and errors, and the audit log they leave.
#include "plugins/gateway/PluginGatewaySession.h"
#include "support/EventLoopWait.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QMutex>
#include <QThread>

#include <gtest/gtest.h>

#include <cmath>

using namespace qv;
using namespace std::chrono_literals;

namespace {

// What the upstream does with one call.
struct Upstream {
    enum class Kind { answer, gatewayError, otherError, hold } kind = Kind::answer;
    MCPCallToolResult result = MCPCallToolResult::text(QStringLiteral("done"));
    QString text;
};

class FakeProvider : public PluginToolProviding {
public:
    QMap<QString, Upstream> plans;
    QList<std::pair<QString, std::optional<QJsonObject>>> calls;
    QList<std::function<void(Expected<MCPCallToolResult, PluginCallFailure>)>> held;
    std::function<void()> duringCall;
    int shutdowns = 0;

    void listTools(std::function<void(Expected<QList<QJsonObject>, PluginGatewayError>)> done) override { done(QList<QJsonObject>()); }
    void callTool(const QString& name, const std::optional<QJsonObject>& arguments,
                  std::function<void(Expected<MCPCallToolResult, PluginCallFailure>)> done) override
    {
        calls.append({name, arguments});
        if (duringCall)
            duringCall();
        const Upstream plan = plans.value(name);
        switch (plan.kind) {
        case Upstream::Kind::answer:
            return done(plan.result);
        case Upstream::Kind::gatewayError:
            return done(unexpected(PluginCallFailure(PluginGatewayError::unavailable(plan.text))));
        case Upstream::Kind::otherError:
            return done(unexpected(PluginCallFailure(PluginUpstreamError{plan.text})));
        case Upstream::Kind::hold:
            held.append(std::move(done));
            return;
        }
    }
    void shutdown(std::function<void()> done) override
    {
        ++shutdowns;
        done();
    }
};

GatewayToolRoute route(PluginID plugin, const QString& pluginName, const QString& original, PluginToolRisk risk)
{
    GatewayToolRoute r;
    r.exposed.name = PluginGatewayDescriptor::safeToolName(plugin, original);
    r.exposed.description = original;
    r.exposed.inputSchema = QJsonObject{{"type", "object"}};
    r.originalName = original;
    r.pluginID = plugin;
    r.pluginName = pluginName;
    r.risk = std::move(risk);
    return r;
}

struct Approvals {
    QList<PendingToolApproval> asked;
    QList<std::function<void(ToolApprovalDecision)>> waiting;
    // Answers at once when set, else waits for the test.
    std::optional<ToolApprovalDecision> answer = ToolApprovalDecision::allowOnce;
};

// Two hundred calls would fill the test's output with audit lines.
const QString kQuietAudit = QStringLiteral("ai.quorvantel.one.plugin-audit=false");

struct Logged {
    QtMsgType type;
    QString text;
};

// The audit lines written while it lives.
class AuditCapture {
public:
    AuditCapture()
    {
        QLoggingCategory::setFilterRules(QStringLiteral("ai.quorvantel.one.plugin-audit=true"));
        s_current = this;
        m_previous = qInstallMessageHandler(&AuditCapture::handler);
    }
    ~AuditCapture()
    {
        qInstallMessageHandler(m_previous);
        s_current = nullptr;
        QLoggingCategory::setFilterRules(kQuietAudit);
    }
    QStringList lines() const
    {
        QStringList out;
        for (const Logged& l : logged)
            out.append(l.text);
        return out;
    }
    QList<Logged> logged;

private:
    static void handler(QtMsgType type, const QMessageLogContext& context, const QString& text)
    {
        if (s_current && context.category && QByteArray(context.category) == "ai.quorvantel.one.plugin-audit")
            s_current->logged.append({type, text});
    }
    static inline AuditCapture* s_current = nullptr;
    QtMessageHandler m_previous = nullptr;
};

QByteArray toolsCall(const QString& name, const std::optional<QJsonObject>& arguments, int id = 1)
{
    QJsonObject params{{"name", name}};
    if (arguments)
        params.insert("arguments", *arguments);
    return QJsonDocument(QJsonObject{{"jsonrpc", "2.0"}, {"id", id}, {"method", "tools/call"}, {"params", params}})
        .toJson(QJsonDocument::Compact);
}

const QByteArray kToolsList = R"({"jsonrpc":"2.0","id":7,"method":"tools/list"})";

PluginHTTPRequest post(const QString& path, const QByteArray& body)
{
    return PluginHTTPRequest{QStringLiteral("POST"), path,
                             PluginHTTPHeaders{{QStringLiteral("Host"), QStringLiteral("127.0.0.1:4000")},
                                               {QStringLiteral("Content-Type"), QStringLiteral("application/json")},
                                               {QStringLiteral("Accept"), QStringLiteral("application/json, text/event-stream")}},
                             body};
}

// One request's answer, once it comes.
struct Answer {
    std::shared_ptr<std::optional<PluginHTTPResponse>> response = std::make_shared<std::optional<PluginHTTPResponse>>();
    bool arrived() const { return response->has_value(); }
    QJsonObject json() const { return QJsonDocument::fromJson((*response)->body).object(); }
    QJsonObject result() const { return json().value("result").toObject(); }
    QString text() const { return result().value("content").toArray().at(0).toObject().value("text").toString(); }
    bool isError() const { return result().value("isError").toBool(); }
};

const QString kNotGranted = QStringLiteral("That tool is not granted to this agent session.");
const QString kReadOnly = QStringLiteral("Read-only mode exposes only proven no-cost read tools.");
const QString kDenied = QStringLiteral("The builder denied this plugin action.");
const QString kTooMany = QStringLiteral("This agent already has too many plugin calls running. Try again in a moment.");
const QString kBudget = QStringLiteral("This agent session reached its plugin-call safety limit. Start a new turn to continue.");
const QString kBlockedReason = QStringLiteral("Deleting mail is never done by agents.");

class GatewaySessionTest : public ::testing::Test {
protected:
    std::shared_ptr<FakeProvider> gmail = std::make_shared<FakeProvider>();
    Approvals approvals;
    std::chrono::steady_clock::time_point now{};
    std::unique_ptr<PluginGatewaySession> session;

    QString read = PluginGatewayDescriptor::safeToolName(PluginID::gmail, "list_threads");
    QString send = PluginGatewayDescriptor::safeToolName(PluginID::gmail, "send_email");
    QString spend = PluginGatewayDescriptor::safeToolName(PluginID::gmail, "buy_storage");
    QString mystery = PluginGatewayDescriptor::safeToolName(PluginID::gmail, "do_thing");
    QString remove = PluginGatewayDescriptor::safeToolName(PluginID::gmail, "delete_everything");
    QString orphan = PluginGatewayDescriptor::safeToolName(PluginID::slack, "post_message");

    void SetUp() override { QLoggingCategory::setFilterRules(kQuietAudit); }

    void open(ChatRunMode mode = ChatRunMode::acceptEdits)
    {
        PluginGatewaySessionSetup setup;
        setup.id = QUuid::createUuid();
        setup.profileID = QUuid::createUuid();
        setup.threadID = QUuid::createUuid();
        setup.mode = mode;
        setup.approval = [this](PendingToolApproval approval, std::function<void(ToolApprovalDecision)> decide) {
            approvals.asked.append(approval);
            if (approvals.answer)
                decide(*approvals.answer);
            else
                approvals.waiting.append(std::move(decide));
        };
        for (const GatewayToolRoute& r :
             {route(PluginID::gmail, "Gmail", "list_threads", PluginToolRisk::safeRead()),
              route(PluginID::gmail, "Gmail", "send_email", PluginToolRisk::externalWrite("Sends mail as you.")),
              route(PluginID::gmail, "Gmail", "buy_storage", PluginToolRisk::creditUse("Charges your card.")),
              route(PluginID::gmail, "Gmail", "do_thing", PluginToolRisk::unknown("Not classified.")),
              route(PluginID::gmail, "Gmail", "delete_everything", PluginToolRisk::blocked(kBlockedReason)),
              route(PluginID::slack, "Slack", "post_message", PluginToolRisk::safeRead())})
            setup.routes.insert(r.exposed.name, r);
        setup.plugins.insert(PluginID::gmail, gmail);
        setup.steadyNow = [this] { return now; };
        session = std::make_unique<PluginGatewaySession>(std::move(setup));
        session->start();
    }

    Answer request(const QString& path, const QByteArray& body)
    {
        Answer answer;
        session->handle(post(path, body), PluginHTTPResponder([slot = answer.response](std::optional<PluginHTTPResponse> r) {
            *slot = std::move(r);
        }));
        return answer;
    }
    Answer call(const QString& name, const std::optional<QJsonObject>& arguments = QJsonObject())
    {
        return request(QStringLiteral("/mcp"), toolsCall(name, arguments));
    }
    // Calls and waits for the answer.
    Answer run(const QString& name, const std::optional<QJsonObject>& arguments = QJsonObject())
    {
        Answer answer = call(name, arguments);
        EXPECT_TRUE(test::waitFor([&] { return answer.arrived(); }, 5000)) << name.toStdString();
        return answer;
    }
    QStringList listed(const QString& path = QStringLiteral("/mcp"))
    {
        Answer answer = request(path, kToolsList);
        EXPECT_TRUE(test::waitFor([&] { return answer.arrived(); }, 5000));
        QStringList names;
        for (const QJsonValue& tool : answer.result().value("tools").toArray())
            names.append(tool.toObject().value("name").toString());
        return names;
    }
};

} // namespace

TEST_F(GatewaySessionTest, EachRiskInEachModeRunsAsksOrIsRefused)
{
    enum Expect { runs, asks, readOnly, blocked };
    const struct {
        ChatRunMode mode;
        Expect read, send, spend, mystery, remove;
    } cases[] = {
        {ChatRunMode::acceptEdits, runs, asks, asks, asks, blocked},
        {ChatRunMode::fullAccess, runs, asks, asks, asks, blocked},
        {ChatRunMode::readOnly, runs, readOnly, readOnly, readOnly, readOnly},
    };
    for (const auto& c : cases) {
        approvals = {};
        gmail->calls.clear();
        open(c.mode);
        const std::pair<QString, Expect> tools[] = {{read, c.read}, {send, c.send}, {spend, c.spend}, {mystery, c.mystery}, {remove, c.remove}};
        for (const auto& [name, expect] : tools) {
            const qsizetype askedBefore = approvals.asked.size();
            const qsizetype ranBefore = gmail->calls.size();
            const Answer answer = run(name);
            const bool asked = approvals.asked.size() > askedBefore;
            const bool ran = gmail->calls.size() > ranBefore;
            SCOPED_TRACE(rawValue(c.mode).toStdString() + " " + name.toStdString());
            switch (expect) {
            case runs:
                EXPECT_FALSE(asked);
                EXPECT_TRUE(ran);
                EXPECT_EQ(answer.text(), "done");
                EXPECT_FALSE(answer.isError());
                break;
            case asks:
                EXPECT_TRUE(asked);
                EXPECT_TRUE(ran);
                break;
            case readOnly:
            case blocked:
                EXPECT_FALSE(asked);
                EXPECT_FALSE(ran);
                EXPECT_EQ(answer.text(), expect == readOnly ? kReadOnly : kBlockedReason);
                EXPECT_TRUE(answer.isError());
                break;
            }
        }
        const QStringList all{remove, mystery, read, spend, send, orphan};
        QStringList sorted = all;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(listed(), c.mode == ChatRunMode::readOnly ? QStringList({read, orphan}) : sorted);
    }
}

TEST_F(GatewaySessionTest, UngrantedNamesAndGoneProvidersAreRefused)
{
    open();
    for (const QString& name : {QStringLiteral("gmail__nope"), QStringLiteral("list_threads"), QString()}) {
        const Answer answer = run(name);
        EXPECT_EQ(answer.text(), kNotGranted);
        EXPECT_TRUE(answer.isError());
    }
    const Answer gone = run(orphan);
    EXPECT_EQ(gone.text(), QStringLiteral("Slack disconnected before the tool ran."));
    EXPECT_TRUE(gone.isError());
    EXPECT_EQ(session->activeCalls(), 0);
    EXPECT_EQ(session->callCount(), 4);
}

TEST_F(GatewaySessionTest, AFifthCallIsRefusedWhileFourWaitIncludingForTheBuilder)
{
    open();
    approvals.answer.reset();
    gmail->plans[QStringLiteral("list_threads")].kind = Upstream::Kind::hold;
    QList<Answer> waiting{call(send, QJsonObject{{"to", "a"}}), call(send, QJsonObject{{"to", "b"}}), call(read), call(read)};
    ASSERT_TRUE(test::waitFor([&] { return approvals.waiting.size() == 2 && gmail->held.size() == 2; }));
    EXPECT_EQ(session->activeCalls(), 4);

    const Answer fifth = run(read);
    EXPECT_EQ(fifth.text(), kTooMany);
    EXPECT_EQ(session->callCount(), 4) << "a concurrency refusal is not counted";

    approvals.waiting.takeFirst()(ToolApprovalDecision::denyAndStop);
    ASSERT_TRUE(test::waitFor([&] { return waiting[0].arrived(); }));
    EXPECT_EQ(waiting[0].text(), kDenied);
    gmail->plans[QStringLiteral("list_threads")].kind = Upstream::Kind::answer;
    EXPECT_EQ(run(read).text(), "done") << "a slot came free";

    // Dropping an ask without deciding gives its slot back as a denial.
    approvals.waiting.clear();
    ASSERT_TRUE(test::waitFor([&] { return waiting[1].arrived(); }));
    EXPECT_EQ(waiting[1].text(), kDenied);
    for (auto& done : gmail->held)
        done(MCPCallToolResult::text(QStringLiteral("late")));
    ASSERT_TRUE(test::waitFor([&] { return waiting[2].arrived() && waiting[3].arrived(); }));
    EXPECT_EQ(waiting[3].text(), "late");
    EXPECT_EQ(session->activeCalls(), 0);
}

TEST_F(GatewaySessionTest, TheTwoHundredthCallRunsAndTheNextIsRefused)
{
    open();
    EXPECT_EQ(run(QStringLiteral("ungranted")).text(), kNotGranted) << "counted, like every refusal after the budget";
    for (int i = 2; i <= 199; ++i)
        ASSERT_EQ(run(read).text(), "done") << i;
    const Answer last = run(read);
    EXPECT_EQ(last.text(), "done");
    EXPECT_EQ(session->callCount(), 200);
    for (int i = 0; i < 2; ++i) {
        const Answer over = run(read);
        EXPECT_EQ(over.text(), kBudget);
        EXPECT_TRUE(over.isError());
    }
    EXPECT_EQ(session->callCount(), 200);
    EXPECT_EQ(session->activeCalls(), 0);
    EXPECT_EQ(gmail->calls.size(), 199);
}

TEST_F(GatewaySessionTest, AllowForSessionCoversTheSameActionOnly)
{
    open();
    approvals.answer = ToolApprovalDecision::allowForSession;
    const QJsonObject mail{{"to", "ada@example.com"}, {"body", "hi"}};
    run(send, mail);
    approvals.answer = ToolApprovalDecision::deny;
    EXPECT_EQ(run(send, mail).text(), "done") << "not asked again";
    EXPECT_EQ(run(send, QJsonObject{{"body", "hi"}, {"to", "ada@example.com"}}).text(), "done") << "key order is not part of it";
    EXPECT_EQ(approvals.asked.size(), 1);
    EXPECT_EQ(run(send, QJsonObject{{"to", "bob@example.com"}, {"body", "hi"}}).text(), kDenied);
    EXPECT_EQ(run(spend, mail).text(), kDenied) << "another tool asks";
    EXPECT_EQ(approvals.asked.size(), 3);
    EXPECT_EQ(gmail->calls.size(), 3);
}

TEST_F(GatewaySessionTest, ArgumentsWithoutAFingerprintAreAskedAboutEveryTime)
{
    open();
    approvals.answer = ToolApprovalDecision::allowForSession;
    // JSON text cannot hold a NaN, but an upstream's own arguments or a future transport can.
    const QJsonObject arguments{{"amount", std::nan("")}};
    for (int i = 0; i < 3; ++i) {
        std::optional<Expected<MCPCallToolResult, PluginCallFailure>> outcome;
        session->callTool(send, arguments, [&](Expected<MCPCallToolResult, PluginCallFailure> o) { outcome = std::move(o); });
        ASSERT_TRUE(test::waitFor([&] { return outcome.has_value(); }));
        EXPECT_TRUE(outcome->has_value());
    }
    EXPECT_EQ(approvals.asked.size(), 3);
    EXPECT_EQ(gmail->calls.size(), 3);
}

TEST_F(GatewaySessionTest, TheApprovalShowsTheSummaryAndTheWholeArguments)
{
    open();
    const QString body = QString(200, QLatin1Char('b')) + QStringLiteral("SECRET-TAIL");
    run(send, QJsonObject{{"to", "ada@example.com"}, {"title", "Hi"}, {"prompt", body}});
    ASSERT_EQ(approvals.asked.size(), 1);
    const PendingToolApproval& asked = approvals.asked.first();
    EXPECT_TRUE(asked.id.startsWith("plugin-"));
    EXPECT_EQ(asked.id, asked.id.toLower());
    EXPECT_EQ(QUuid::fromString(asked.id.mid(7)).isNull(), false);
    EXPECT_EQ(asked.toolName, QStringLiteral("mcp__quorvantel_plugins__") + send);
    EXPECT_EQ(asked.title, QStringLiteral("Allow Gmail: Send Email?"));
    ASSERT_TRUE(asked.detail);
    EXPECT_TRUE(asked.detail->startsWith(QStringLiteral("send_email \u00B7 ")));
    EXPECT_FALSE(asked.detail->contains("SECRET-TAIL")) << "the summary cuts values";
    ASSERT_TRUE(asked.arguments);
    EXPECT_TRUE(asked.arguments->contains(body)) << "the card can open the whole body";
    EXPECT_EQ(asked.risk, ToolApprovalRisk::externalWrite);
    EXPECT_EQ(asked.impact, QStringLiteral("Sends mail as you."));
    EXPECT_TRUE(asked.openedAt.isValid());

    run(spend);
    run(mystery, std::nullopt);
    ASSERT_EQ(approvals.asked.size(), 3);
    EXPECT_EQ(approvals.asked[1].risk, ToolApprovalRisk::creditUse);
    EXPECT_EQ(approvals.asked[2].risk, ToolApprovalRisk::unknown);
    EXPECT_EQ(approvals.asked[2].detail, QStringLiteral("do_thing"));
    EXPECT_FALSE(approvals.asked[2].arguments);
}

TEST(GatewayToolTitle, UnderscoresBecomeWordsWithCapitals)
{
    const std::pair<QString, QString> cases[] = {
        {"send_email", "Send Email"}, {"list__threads", "List Threads"}, {"getProfile", "GetProfile"},
        {"", ""}, {"_a_", "A"}, {"\u00E9t\u00E9_r\u00E9sum\u00E9", "\u00C9t\u00E9 R\u00E9sum\u00E9"}, {"a b", "A B"},
    };
    for (const auto& [name, title] : cases)
        EXPECT_EQ(PluginGatewaySession::toolTitle(name), title) << name.toStdString();
}

TEST_F(GatewaySessionTest, UpstreamResultsAndErrorsReachTheAgentAsTheyMay)
{
    open();
    const qsizetype overhead = QJsonDocument(MCPCallToolResult::text(QString()).toJson()).toJson(QJsonDocument::Compact).size();
    QJsonObject nonFinite{{"rate", std::nan("")}};
    MCPCallToolResult odd = MCPCallToolResult::text("x");
    odd.structuredContent = nonFinite;
    const struct {
        Upstream upstream;
        QString text;
        bool error;
    } cases[] = {
        {{Upstream::Kind::answer, MCPCallToolResult::text(QString(kPluginCallResultByteLimit - overhead, 'a')), {}},
         QString(kPluginCallResultByteLimit - overhead, 'a'), false},
        {{Upstream::Kind::answer, MCPCallToolResult::text(QString(kPluginCallResultByteLimit - overhead + 1, 'a')), {}},
         QStringLiteral("Gmail returned more data than Quorvantel can safely pass to an agent."), true},
        {{Upstream::Kind::answer, odd, {}}, QStringLiteral("A connected plugin returned data Quorvantel could not safely validate."), true},
        {{Upstream::Kind::gatewayError, {}, QStringLiteral("Gmail says the mailbox is full.")}, QStringLiteral("Gmail says the mailbox is full."), true},
        {{Upstream::Kind::otherError, {}, QStringLiteral("socket reset at 10.0.0.7")}, kPluginRequestFailedText, true},
        {{Upstream::Kind::answer, MCPCallToolResult::text(QStringLiteral("tool said no"), true), {}}, QStringLiteral("tool said no"), true},
    };
    for (const auto& c : cases) {
        gmail->plans[QStringLiteral("list_threads")] = c.upstream;
        const Answer answer = run(read);
        EXPECT_EQ(answer.text(), c.text);
        EXPECT_EQ(answer.isError(), c.error);
    }
    EXPECT_EQ(session->activeCalls(), 0);
}

TEST_F(GatewaySessionTest, TheAuditLogNamesPluginsAndToolsButNeverArgumentsOrResults)
{
    AuditCapture audit;
    open();
    const QString marker = QStringLiteral("MARKER-7f3a");
    const QJsonObject arguments{{"query", marker}};
    gmail->duringCall = [this] { now += 1234ms + 900us; };
    gmail->plans[QStringLiteral("list_threads")].result = MCPCallToolResult::text(marker);
    run(read, arguments);
    gmail->plans[QStringLiteral("send_email")] = {Upstream::Kind::otherError, {}, marker};
    run(send, arguments);
    approvals.answer = ToolApprovalDecision::deny;
    run(spend, arguments);
    run(remove, arguments);
    run(QStringLiteral("nope"), arguments);
    run(orphan, arguments);
    open(ChatRunMode::readOnly);
    run(send, arguments);
    approvals.answer.reset();
    gmail->plans[QStringLiteral("list_threads")].kind = Upstream::Kind::hold;
    for (int i = 0; i < 4; ++i)
        call(read);
    run(read);

    EXPECT_EQ(audit.lines(), (QStringList{
                                 "plugin_call plugin=gmail tool=list_threads status=completed latency_ms=1234",
                                 "plugin_call plugin=gmail tool=send_email status=failed latency_ms=1234",
                                 "plugin_call plugin=gmail tool=buy_storage policy=builder_denied",
                                 "plugin_call plugin=gmail tool=delete_everything policy=block",
                                 "plugin_call policy=deny reason=not_granted",
                                 "plugin_call plugin=gmail tool=send_email policy=deny reason=read_only",
                                 "plugin_call policy=deny reason=concurrency_limit",
                             }));
    for (const Logged& line : audit.logged) {
        EXPECT_FALSE(line.text.contains(marker));
        const bool routine = line.text.contains("status=completed") || line.text.contains("builder_denied");
        EXPECT_EQ(line.type, routine ? QtInfoMsg : QtWarningMsg) << line.text.toStdString();
    }
}

// An upstream names its own tools, so a name can carry what would forge a line or a field.
TEST_F(GatewaySessionTest, TheAuditLogEscapesToolNames)
{
    const QString forged = QStringLiteral("x\nplugin_call plugin=gmail tool=ok policy=allow");
    PluginGatewaySessionSetup setup;
    setup.id = QUuid::createUuid();
    for (const GatewayToolRoute& r : {route(PluginID::gmail, "Gmail", forged, PluginToolRisk::safeRead()),
                                      route(PluginID::gmail, "Gmail", QStringLiteral("caf\u00E9\t\\\u202E"), PluginToolRisk::safeRead())})
        setup.routes.insert(r.exposed.name, r);
    setup.plugins.insert(PluginID::gmail, gmail);
    session = std::make_unique<PluginGatewaySession>(std::move(setup));
    session->start();
    AuditCapture audit;
    run(PluginGatewayDescriptor::safeToolName(PluginID::gmail, forged));
    run(PluginGatewayDescriptor::safeToolName(PluginID::gmail, QStringLiteral("caf\u00E9\t\\\u202E")));
    const QStringList lines = audit.lines();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].startsWith(
        "plugin_call plugin=gmail tool=x\\u000aplugin_call\\u0020plugin=gmail\\u0020tool=ok\\u0020policy=allow status=completed"))
        << lines[0].toStdString();
    EXPECT_TRUE(lines[1].startsWith("plugin_call plugin=gmail tool=caf\\u00e9\\u0009\\\\\\u202e status=completed")) << lines[1].toStdString();
}

TEST_F(GatewaySessionTest, ASessionThatEndsAnswersWhatItStillHolds)
{
    open();
    gmail->plans[QStringLiteral("list_threads")].kind = Upstream::Kind::hold;
    const Answer waiting = call(read);
    approvals.answer.reset();
    const Answer asking = call(send);
    ASSERT_TRUE(test::waitFor([&] { return gmail->held.size() == 1 && approvals.waiting.size() == 1; }));
    bool closed = false;
    session->close([&] { closed = true; });
    EXPECT_TRUE(closed);
    EXPECT_EQ(gmail->shutdowns, 1);
    EXPECT_EQ(run(read).text(), kPluginSessionEndedText);
    EXPECT_TRUE(listed().isEmpty());
    approvals.waiting.first()(ToolApprovalDecision::allowOnce);
    ASSERT_TRUE(test::waitFor([&] { return asking.arrived(); }));
    EXPECT_EQ(asking.text(), kPluginSessionEndedText);
    EXPECT_EQ(gmail->calls.size(), 1) << "an approval after the close runs nothing";

    session.reset();
    {
        const auto done = gmail->held.takeFirst();
        done(MCPCallToolResult::text(QStringLiteral("too late")));
    }
    ASSERT_TRUE(test::waitFor([&] { return waiting.arrived(); }));
    EXPECT_EQ(waiting.text(), kPluginSessionEndedText);
}

TEST_F(GatewaySessionTest, ApprovalsDecidedOnTheMainThreadComeBackToTheSessionsThread)
{
    QThread gatewayThread;
    gatewayThread.start();
    QMutex lock;
    std::function<void(ToolApprovalDecision)> decide;
    QThread* askedOn = nullptr;
    QThread* upstreamOn = nullptr;
    gmail->duringCall = [&] { upstreamOn = QThread::currentThread(); };

    PluginGatewaySessionSetup setup;
    setup.routes.insert(send, route(PluginID::gmail, "Gmail", "send_email", PluginToolRisk::externalWrite("Sends mail as you.")));
    setup.plugins.insert(PluginID::gmail, gmail);
    setup.approval = [&](PendingToolApproval, std::function<void(ToolApprovalDecision)> d) {
        QMutexLocker locked(&lock);
        askedOn = QThread::currentThread();
        decide = std::move(d);
    };
    auto* actor = new PluginGatewaySession(std::move(setup));
    actor->start();
    actor->moveToThread(&gatewayThread);

    Answer answer;
    QMetaObject::invokeMethod(actor, [actor, slot = answer.response, body = toolsCall(send, QJsonObject{{"to", "ada@example.com"}})] {
        actor->handle(post(QStringLiteral("/mcp"), body),
                      PluginHTTPResponder([slot](std::optional<PluginHTTPResponse> r) { *slot = std::move(r); }));
    });
    ASSERT_TRUE(test::waitFor([&] {
        QMutexLocker locked(&lock);
        return bool(decide);
    }));
    {
        QMutexLocker locked(&lock);
        EXPECT_EQ(askedOn, &gatewayThread);
        decide(ToolApprovalDecision::allowOnce);
        decide = {};
    }
    ASSERT_TRUE(test::waitFor([&] { return answer.arrived(); }));
    EXPECT_EQ(answer.text(), "done");
    EXPECT_EQ(upstreamOn, &gatewayThread);

    QMetaObject::invokeMethod(actor, &QObject::deleteLater);
    gatewayThread.quit();
    ASSERT_TRUE(gatewayThread.wait(5000));
}

TEST_F(GatewaySessionTest, AgentPathReachesTheAgentServerAndEveryOtherThePluginServer)
{
    open();
    const QByteArray initialize = R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-03-26","capabilities":{},"clientInfo":{"name":"t","version":"0"}}})";
    const struct {
        QString path;
        QString name;
        QString instructions;
    } cases[] = {
        {"/agent", "Quorvantel Agent", "Memory and skill tools for this named agent. Writes go to its home folder."},
        {"/mcp", "Quorvantel Plugins", "Only tools enabled for this named agent are listed. Approval is enforced by Quorvantel One."},
        {"/agent/", "Quorvantel Plugins", "Only tools enabled for this named agent are listed. Approval is enforced by Quorvantel One."},
    };
    for (const auto& c : cases) {
        Answer answer = request(c.path, initialize);
        ASSERT_TRUE(test::waitFor([&] { return answer.arrived(); }));
        EXPECT_EQ(answer.result().value("serverInfo").toObject().value("name").toString(), c.name) << c.path.toStdString();
        EXPECT_EQ(answer.result().value("serverInfo").toObject().value("version").toString(), "0.1.0");
        EXPECT_EQ(answer.result().value("instructions").toString(), c.instructions);
    }
}
