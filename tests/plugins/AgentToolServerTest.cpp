// A gateway session's agent server ("/agent") over the real memory tools on a temporary
// home and a real message router: its tool list in each permission state, the permission
// checks, unknown names, the changes reported through onLearn, handler errors, and the
// limit on how fast an agent may call its own tools.
#include "agents/messaging/AgentMessageRouter.h"
#include "agents/messaging/AgentMessageStore.h"
#include "agents/mind/AgentMindStore.h"
#include "automation/RoutineStore.h"
#include "plugins/gateway/PluginGatewaySession.h"
#include "support/EventLoopWait.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

using namespace qv;
using namespace std::chrono_literals;

namespace {

struct Reply {
    std::shared_ptr<std::optional<PluginHTTPResponse>> response = std::make_shared<std::optional<PluginHTTPResponse>>();
    QJsonObject result() const { return QJsonDocument::fromJson((*response)->body).object().value("result").toObject(); }
    QString text() const { return result().value("content").toArray().at(0).toObject().value("text").toString(); }
    bool isError() const { return result().value("isError").toBool(); }
    QJsonObject error() const { return QJsonDocument::fromJson((*response)->body).object().value("error").toObject(); }
};

class AgentToolServerTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    AgentMindStore minds{dir.filePath(QStringLiteral("Agents"))};
    AgentMessageStore messages{dir.filePath(QStringLiteral("messages.json"))};
    RoutineStore routines{dir.filePath(QStringLiteral("routines.json"))};
    AgentMessageRouter router{messages, 100ms, [](std::chrono::milliseconds, std::function<void()>) { return std::function<void()>([] {}); }};
    AgentProfile me{QUuid::createUuid(), QStringLiteral("Planner")};
    AgentProfile scout{QUuid::createUuid(), QStringLiteral("Scout")};
    QUuid thread = QUuid::createUuid();
    QList<AgentMindChange> learned;
    std::chrono::steady_clock::time_point now{};
    std::unique_ptr<PluginGatewaySession> session;

    void SetUp() override
    {
        router.setRosterProvider([this] { return QList<AgentProfile>{me, scout}; });
        router.setProfileFor([this](const QUuid& id) -> std::optional<AgentProfile> {
            return id == me.id ? me : id == scout.id ? std::optional<AgentProfile>(scout) : std::nullopt;
        });
    }

    void open(bool scheduling, bool messaging, AgentMindStore* store = nullptr)
    {
        PluginGatewaySessionSetup setup;
        setup.id = QUuid::createUuid();
        setup.profileID = me.id;
        setup.threadID = thread;
        setup.agent.minds = store ? store : &minds;
        setup.agent.memoryLimit = 2200;
        setup.agent.allowScheduling = scheduling;
        setup.agent.allowMessaging = messaging;
        setup.agent.router = &router;
        setup.agent.routines = &routines;
        setup.agent.onLearn = [this](const AgentMindChange& change) { learned.append(change); };
        setup.steadyNow = [this] { return now; };
        session = std::make_unique<PluginGatewaySession>(std::move(setup));
        session->start();
    }

    Reply request(const QByteArray& body)
    {
        Reply reply;
        session->handle(PluginHTTPRequest{QStringLiteral("POST"), QStringLiteral("/agent"),
                                          PluginHTTPHeaders{{QStringLiteral("Content-Type"), QStringLiteral("application/json")}}, body},
                        PluginHTTPResponder([slot = reply.response](std::optional<PluginHTTPResponse> r) { *slot = std::move(r); }));
        EXPECT_TRUE(test::waitFor([&] { return reply.response->has_value(); }, 5000));
        return reply;
    }
    Reply call(const QString& name, const QJsonObject& arguments = {})
    {
        return request(QJsonDocument(QJsonObject{{"jsonrpc", "2.0"}, {"id", 1}, {"method", "tools/call"},
                                                 {"params", QJsonObject{{"name", name}, {"arguments", arguments}}}})
                           .toJson(QJsonDocument::Compact));
    }
    QStringList listed()
    {
        QStringList names;
        for (const QJsonValue& tool : request(R"({"jsonrpc":"2.0","id":2,"method":"tools/list"})").result().value("tools").toArray())
            names.append(tool.toObject().value("name").toString());
        return names;
    }
};

const QStringList kSelfTools{"memory_add", "memory_update", "memory_forget", "memory_search", "skill_used"};

} // namespace

TEST_F(AgentToolServerTest, ListsTheToolsThePermissionsAllowAndChecksThemOnCall)
{
    const QString schedulingOff = QStringLiteral("Scheduling is off for this agent. The builder turns it on in Settings.");
    const QString messagingOff = QStringLiteral("Messaging is off for this agent. The builder turns it on in Settings.");
    const struct {
        bool scheduling;
        bool messaging;
        QStringList tools;
        QString schedule;
        QString roster;
    } cases[] = {
        {false, false, kSelfTools, schedulingOff, messagingOff},
        {false, true, kSelfTools + QStringList{"agents_list", "agent_send"}, schedulingOff, QStringLiteral("- Scout \u2014 no brief")},
        {true, false, kSelfTools + QStringList{"schedule"}, QStringLiteral("action is required: create, list, pause, resume, remove, or run."),
         messagingOff},
        {true, true, kSelfTools + QStringList{"schedule", "agents_list", "agent_send"},
         QStringLiteral("action is required: create, list, pause, resume, remove, or run."), QStringLiteral("- Scout \u2014 no brief")},
    };
    for (const auto& c : cases) {
        open(c.scheduling, c.messaging);
        EXPECT_EQ(listed(), c.tools);
        const Reply schedule = call(QStringLiteral("schedule"), QJsonObject{{"action", ""}});
        EXPECT_EQ(schedule.text(), c.schedule);
        EXPECT_TRUE(schedule.isError());
        const Reply roster = call(QStringLiteral("agents_list"));
        EXPECT_EQ(roster.text(), c.roster);
        EXPECT_EQ(roster.isError(), !c.messaging);
        const Reply send = call(QStringLiteral("agent_send"), QJsonObject{{"to", "scout"}, {"message", "hi"}});
        EXPECT_EQ(send.isError(), !c.messaging);
    }
    EXPECT_EQ(messages.messages().size(), 2) << "only the sessions that allow messaging sent";
    for (const QString& name : {QStringLiteral("memory_nuke"), QStringLiteral("Memory_Add"), QString()}) {
        const Reply unknown = call(name);
        EXPECT_EQ(unknown.text(), QStringLiteral("Unknown agent tool."));
        EXPECT_TRUE(unknown.isError());
    }
}

// Every tool checks its arguments against its own schema before it runs: a required field
// left out, or a number where the schema wants a string, is the caller's error (invalid
// params, the field named), and nothing changes.
TEST_F(AgentToolServerTest, ArgumentsThatDoNotFitAToolsSchemaAreInvalidParamsNamingTheField)
{
    open(true, true);
    const QJsonArray tools = request(R"({"jsonrpc":"2.0","id":2,"method":"tools/list"})").result().value("tools").toArray();
    QStringList tried;
    for (const QJsonValue& value : tools) {
        const QJsonObject tool = value.toObject();
        const QString name = tool.value("name").toString();
        const QJsonObject schema = tool.value("inputSchema").toObject();
        const QStringList required = schema.value("required").toVariant().toStringList();
        const QStringList properties = schema.value("properties").toObject().keys();
        if (properties.isEmpty())
            continue;
        QJsonObject valid;
        for (const QString& field : required)
            valid.insert(field, QStringLiteral("x"));
        struct Case {
            QJsonObject arguments;
            QString message;
        };
        QList<Case> cases;
        if (!required.isEmpty()) {
            QJsonObject missing = valid;
            missing.remove(required.first());
            cases.append({missing, QStringLiteral("Invalid params: \"%1\" is required").arg(required.first())});
        }
        QJsonObject number = valid;
        number.insert(properties.first(), 7);
        cases.append({number, QStringLiteral("Invalid params: \"%1\" must be a string").arg(properties.first())});
        for (const Case& c : cases) {
            const Reply reply = call(name, c.arguments);
            EXPECT_EQ(reply.error().value("code").toInt(), -32602) << name.toStdString();
            EXPECT_EQ(reply.error().value("message").toString(), c.message) << name.toStdString();
        }
        tried.append(name);
    }
    EXPECT_EQ(tried, (kSelfTools + QStringList{"schedule", "agent_send"}));
    EXPECT_TRUE(learned.isEmpty());
    EXPECT_TRUE(messages.messages().isEmpty());
    EXPECT_TRUE(routines.routines().isEmpty());
}

TEST_F(AgentToolServerTest, TheScheduleToolChangesOnlyTheSessionAgentsRoutines)
{
    Routine theirs;
    theirs.id = QUuid::createUuid();
    theirs.agentID = scout.id;
    theirs.name = QStringLiteral("Scout's sweep");
    theirs.prompt = QStringLiteral("p");
    theirs.cadence = RoutineCadence::interval(3600);
    theirs.createdAt = theirs.nextRunAt = QDateTime::currentDateTimeUtc();
    ASSERT_TRUE(routines.create(theirs));
    QSignalSpy changed(&routines, &RoutineStore::routinesChanged);

    open(true, false);
    const Reply made = call(QStringLiteral("schedule"),
                            QJsonObject{{"action", "create"}, {"name", "Inbox sweep"}, {"prompt", "Triage"}, {"every", "1h"}});
    EXPECT_FALSE(made.isError()) << made.text().toStdString();
    EXPECT_TRUE(made.text().startsWith(QStringLiteral("Scheduled Inbox sweep (every hour). Next run ")));
    EXPECT_EQ(changed.size(), 1) << "published, so a running scheduler re-arms";
    ASSERT_EQ(learned.size(), 1);
    EXPECT_EQ(learned[0], (AgentMindChange{AgentMindChange::Kind::scheduled, "Inbox sweep", QStringLiteral("every hour")}));
    RoutineStore reread(dir.filePath(QStringLiteral("routines.json")));
    ASSERT_EQ(reread.routinesOfAgent(me.id).size(), 1);
    EXPECT_EQ(reread.routinesOfAgent(me.id).first().author, RoutineAuthor::agent);

    const QString otherID = theirs.id.toString(QUuid::WithoutBraces).toUpper();
    const Reply foreign = call(QStringLiteral("schedule"), QJsonObject{{"action", "remove"}, {"id", otherID}});
    EXPECT_TRUE(foreign.isError());
    EXPECT_EQ(foreign.text(), QStringLiteral("No routine matching ") + otherID + QStringLiteral("."));
    EXPECT_TRUE(call(QStringLiteral("schedule"), QJsonObject{{"action", "list"}}).text().startsWith(QStringLiteral("- Inbox sweep")));
    EXPECT_EQ(learned.size(), 1);
    EXPECT_EQ(routines.routinesOfAgent(scout.id).size(), 1);
}

TEST_F(AgentToolServerTest, ChangesAreReportedOnceAndOnlyWhenMade)
{
    open(false, true);
    const Reply added = call(QStringLiteral("memory_add"), QJsonObject{{"text", "Deploys go through make release"}});
    EXPECT_FALSE(added.isError());
    EXPECT_TRUE(added.text().startsWith(QStringLiteral("Remembered (memory): Deploys go through make release")));
    ASSERT_EQ(learned.size(), 1);
    EXPECT_EQ(learned[0].kind, AgentMindChange::Kind::remembered);

    const Reply none = call(QStringLiteral("memory_search"), QJsonObject{{"query", "coffee"}});
    EXPECT_EQ(none.text(), QStringLiteral("No memory entries matched."));
    EXPECT_FALSE(none.isError());
    const Reply found = call(QStringLiteral("memory_search"), QJsonObject{{"query", "deploys"}});
    EXPECT_EQ(found.text(), QStringLiteral("Deploys go through make release"));

    const Reply refused = call(QStringLiteral("memory_add"), QJsonObject{{"text", "  "}});
    EXPECT_TRUE(refused.isError());
    EXPECT_FALSE(refused.text().isEmpty());
    call(QStringLiteral("agents_list"));
    EXPECT_EQ(learned.size(), 1) << "searches, the roster and refusals change nothing";

    // A message goes out from the turn's thread, and the chat hears of it once.
    const Reply sent = call(QStringLiteral("agent_send"), QJsonObject{{"to", "SCOUT"}, {"message", "Please review PR 12"}});
    EXPECT_EQ(sent.text(), QStringLiteral("Sent to Scout. It is free, so it picks this up now."));
    ASSERT_EQ(learned.size(), 2);
    EXPECT_EQ(learned[1], (AgentMindChange{AgentMindChange::Kind::messaged, "Scout", QStringLiteral("Please review PR 12")}));
    ASSERT_EQ(messages.messages().size(), 1);
    EXPECT_EQ(messages.messages().first().originThreadID, thread);
}

TEST_F(AgentToolServerTest, AStoreFailureIsAnErrorResultAndNoChange)
{
    // The home's parent is a file, so nothing can be written under it.
    const QString blocked = dir.filePath(QStringLiteral("blocked"));
    QFile file(blocked);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    AgentMindStore broken(blocked + QStringLiteral("/Agents"));
    open(false, false, &broken);
    const Reply failed = call(QStringLiteral("memory_add"), QJsonObject{{"text", "A fact"}});
    EXPECT_TRUE(failed.isError());
    EXPECT_FALSE(failed.text().isEmpty());
    EXPECT_TRUE(learned.isEmpty());
    // The session goes on serving.
    EXPECT_EQ(call(QStringLiteral("nothing")).text(), QStringLiteral("Unknown agent tool."));
}

TEST_F(AgentToolServerTest, TwentyCallsInTenSecondsAndNoMore)
{
    open(false, false);
    for (int i = 0; i < 20; ++i) {
        now += 400ms;
        ASSERT_EQ(call(QStringLiteral("memory_search"), QJsonObject{{"query", "x"}}).text(), QStringLiteral("No memory entries matched.")) << i;
    }
    // The first call was at 0.4 s, the twentieth at 8 s; now it is just before 10.4 s.
    now += 2400ms - 1ms;
    const Reply tooFast = call(QStringLiteral("memory_add"), QJsonObject{{"text", "Should not be written"}});
    EXPECT_EQ(tooFast.text(), QStringLiteral("This agent is calling its own tools too quickly. Wait a moment and try again."));
    EXPECT_TRUE(tooFast.isError());
    EXPECT_TRUE(learned.isEmpty()) << "a refused call runs nothing";
    EXPECT_EQ(call(QStringLiteral("memory_search"), QJsonObject{{"query", "Should"}}).isError(), true) << "refusals do not free a slot";
    now += 1ms;
    EXPECT_EQ(call(QStringLiteral("memory_search"), QJsonObject{{"query", "Should"}}).text(), QStringLiteral("No memory entries matched."))
        << "ten seconds after the first, one slot is free again";
}

TEST_F(AgentToolServerTest, TheSessionServesOnItsOwnThreadAndTheToolsRunOnTheMainThread)
{
    QThread gatewayThread;
    gatewayThread.setObjectName(QStringLiteral("gateway"));
    gatewayThread.start();
    open(false, true);
    PluginGatewaySession* actor = session.release();
    actor->moveToThread(&gatewayThread);
    QThread* learnedOn = nullptr;
    QObject::connect(&minds, &AgentMindStore::mindsChanged, [&] { learnedOn = QThread::currentThread(); });

    Reply reply;
    const QByteArray body = R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"memory_add","arguments":{"text":"Ships on Fridays"}}})";
    QMetaObject::invokeMethod(actor, [&, slot = reply.response] {
        actor->handle(PluginHTTPRequest{QStringLiteral("POST"), QStringLiteral("/agent"),
                                        PluginHTTPHeaders{{QStringLiteral("Content-Type"), QStringLiteral("application/json")}}, body},
                      PluginHTTPResponder([slot](std::optional<PluginHTTPResponse> r) { *slot = std::move(r); }));
    });
    ASSERT_TRUE(test::waitFor([&] { return reply.response->has_value(); }));
    EXPECT_TRUE(reply.text().startsWith(QStringLiteral("Remembered (memory): Ships on Fridays")));
    EXPECT_EQ(learned.size(), 1);
    EXPECT_EQ(learnedOn, QThread::currentThread()) << "the mind store is written on the main thread";

    QMetaObject::invokeMethod(actor, &QObject::deleteLater);
    gatewayThread.quit();
    ASSERT_TRUE(gatewayThread.wait(5000));
}
