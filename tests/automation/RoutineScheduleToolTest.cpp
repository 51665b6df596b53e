// The agents' schedule tool: its definition as the agent tool sees it, and every action with
// its checks, replies and chat notes, over the real routine store in a temp folder.
#include "automation/RoutineScheduleTool.h"
#include "automation/RoutineStore.h"
#include "telemetry/analytics/Analytics.h"
#include "telemetry/analytics/RecordingAnalyticsBackend.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

using namespace qv;

namespace {

const QUuid kAgent = QUuid::fromString(QStringLiteral("0A1B2C3D-0000-4000-8000-000000000001"));
const QUuid kOtherAgent = QUuid::fromString(QStringLiteral("0A1B2C3D-0000-4000-8000-000000000002"));
const QDateTime kNow = QDateTime::fromString(QStringLiteral("2026-03-02T09:17:00Z"), Qt::ISODate);

QString q(const char* text) { return QString::fromUtf8(text); }
QString upperID(const QUuid& id) { return id.toString(QUuid::WithoutBraces).toUpper(); }

QString textOf(const AgentToolOutcome& outcome)
{
    EXPECT_EQ(outcome.result.content.size(), 1);
    return outcome.result.content.at(0).toObject().value(QStringLiteral("text")).toString();
}
bool isError(const AgentToolOutcome& outcome) { return outcome.result.isError.value_or(false); }

class ScheduleToolTest : public ::testing::Test {
public:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        folder = dir.filePath(q("data"));
        QDir().mkpath(folder);
        store = std::make_unique<RoutineStore>(folder + q("/routines.json"));
    }

    AgentToolOutcome call(QJsonObject arguments, const QUuid& agent = kAgent)
    {
        return handleScheduleTool(arguments, agent, *store, kNow, QTimeZone::utc());
    }
    // A failure: error flag set, no note, and the text.
    QString refusal(QJsonObject arguments, const QUuid& agent = kAgent)
    {
        const AgentToolOutcome outcome = call(std::move(arguments), agent);
        EXPECT_TRUE(isError(outcome));
        EXPECT_EQ(outcome.change, std::nullopt);
        return textOf(outcome);
    }
    Routine create(const char* name, const QUuid& agent = kAgent)
    {
        const AgentToolOutcome made = call({{"action", "create"}, {"name", name}, {"prompt", "Triage new mail"}, {"every", "1h"}}, agent);
        EXPECT_FALSE(isError(made)) << textOf(made).toStdString();
        return store->routinesOfAgent(agent).last();
    }

    QTemporaryDir dir;
    QString folder;
    std::shared_ptr<RecordingAnalyticsBackend> analytics = std::make_shared<RecordingAnalyticsBackend>();
    Analytics::OverrideScope analyticsScope{analytics};
    std::unique_ptr<RoutineStore> store;
};

TEST(ScheduleToolDefinition, IsTheOneToolTheAgentSees)
{
    const QList<MCPTool>& tools = routineScheduleToolDefinition();
    ASSERT_EQ(tools.size(), 1);
    const MCPTool& tool = tools.first();
    EXPECT_EQ(tool.name, q("schedule"));
    EXPECT_EQ(tool.description,
              q("Create, list, pause, resume, remove, or run-now a recurring job for yourself. A job is a name, a prompt "
                "(the work to do), and a cadence: every=1h, at=09:00, weekdays=mon-fri, or cron like '0 9 * * 1-5'. "
                "Tightest interval is 15 minutes. Each fire is a fresh chat the builder can read later."));
    EXPECT_EQ(tool.title, std::nullopt);
    EXPECT_EQ(tool.outputSchema, std::nullopt);
    EXPECT_EQ(tool.annotations, (QJsonObject{{"destructiveHint", false}, {"openWorldHint", false}, {"readOnlyHint", false}}));
    EXPECT_EQ(tool.inputSchema.value(q("required")).toArray(), QJsonArray{q("action")});
    const QJsonObject properties = tool.inputSchema.value(q("properties")).toObject();
    EXPECT_EQ(properties.keys(), (QStringList{"action", "at", "cron", "every", "id", "name", "prompt", "weekdays"}));
    for (const QString& key : properties.keys()) {
        const QJsonObject property = properties.value(key).toObject();
        EXPECT_EQ(property.keys(), (QStringList{"description", "type"})) << key.toStdString();
        EXPECT_EQ(property.value(q("type")), q("string"));
    }
    EXPECT_EQ(properties.value(q("id")).toObject().value(q("description")),
              q("Routine id or name. Required for pause/resume/remove/run."));
}

TEST_F(ScheduleToolTest, TheActionIsTrimmedLowerCasedAndChecked)
{
    const QString required = q("action is required: create, list, pause, resume, remove, or run.");
    EXPECT_EQ(textOf(handleScheduleTool(std::nullopt, kAgent, *store, kNow, QTimeZone::utc())), required);
    EXPECT_EQ(refusal({}), required);
    EXPECT_EQ(refusal({{"action", 5}}), required);
    EXPECT_EQ(refusal({{"action", "  \n"}}), required);
    EXPECT_EQ(refusal({{"action", "Delete"}}), q("Unknown action delete. Use create, list, pause, resume, remove, or run."));

    const AgentToolOutcome listed = call({{"action", " LIST "}});
    EXPECT_FALSE(isError(listed));
    EXPECT_EQ(textOf(listed), q("You have no routines."));
    EXPECT_EQ(listed.change, std::nullopt);
}

TEST_F(ScheduleToolTest, CreateMakesAnEnabledAgentRoutineAndRepliesWithItsNextRunAndID)
{
    const AgentToolOutcome made =
        call({{"action", "create"}, {"name", " Inbox sweep "}, {"prompt", "Triage new mail"}, {"every", "1h"}});
    ASSERT_FALSE(isError(made)) << textOf(made).toStdString();
    ASSERT_EQ(store->routines().size(), 1);
    const Routine stored = store->routines().first();
    EXPECT_EQ(stored.name, q("Inbox sweep"));
    EXPECT_EQ(stored.agentID, kAgent);
    EXPECT_EQ(stored.author, RoutineAuthor::agent);
    EXPECT_TRUE(stored.enabled);
    EXPECT_EQ(stored.workspaceID, std::nullopt);
    EXPECT_EQ(stored.createdAt, kNow);
    EXPECT_EQ(stored.nextRunAt, kNow.addSecs(3600));
    EXPECT_EQ(textOf(made), q("Scheduled Inbox sweep (every hour). Next run 2026-03-02T10:17:00Z. Id ") + upperID(stored.id) + q("."));
    EXPECT_EQ(made.change, (AgentMindChange{AgentMindChange::Kind::scheduled, q("Inbox sweep"), q("every hour")}));
    EXPECT_EQ(analytics->captures().last().properties.value(q("author")), AnalyticsValue::string("agent"));
}

TEST_F(ScheduleToolTest, CreateRefusalsComeInTheirOrder)
{
    create("Inbox sweep");
    struct Case {
        QJsonObject arguments;
        QString text;
    };
    const Case cases[] = {
        {{{"action", "create"}, {"prompt", "x"}, {"every", "1h"}}, q("A routine needs a name.")},
        {{{"action", "create"}, {"name", "x"}}, q("Need a schedule: every=1h, or at=09:00, or cron like '0 9 * * 1-5'.")},
        {{{"action", "create"}, {"name", "x"}, {"every", "1h"}}, q("A routine needs a prompt — the work to do when it fires.")},
        {{{"action", "create"}, {"name", "INBOX Sweep"}, {"prompt", "y"}, {"at", "9am"}},
         q("This agent already has a routine named INBOX Sweep.")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(refusal(c.arguments), c.text);
    EXPECT_EQ(store->routines().size(), 1);

    for (int i = 1; i < 20; ++i)
        create(QStringLiteral("Job %1").arg(i).toUtf8().constData());
    EXPECT_EQ(refusal({{"action", "create"}, {"name", "One more"}, {"prompt", "y"}, {"every", "1h"}}),
              q("This agent already has 20 routines. Pause or remove one first."));
}

TEST_F(ScheduleToolTest, PauseResumeRemoveAndRunFindTheAgentsOwnRoutineByNameOrID)
{
    const Routine sweep = create("Inbox sweep");
    const Routine theirs = create("Inbox sweep", kOtherAgent);

    const AgentToolOutcome paused = call({{"action", "pause"}, {"name", "inbox SWEEP"}});
    EXPECT_EQ(textOf(paused), q("Paused Inbox sweep."));
    EXPECT_EQ(paused.change, (AgentMindChange{AgentMindChange::Kind::scheduled, q("Paused Inbox sweep"), std::nullopt}));
    EXPECT_FALSE(store->routinesOfAgent(kAgent).first().enabled);
    EXPECT_TRUE(store->routinesOfAgent(kOtherAgent).first().enabled);
    EXPECT_EQ(textOf(call({{"action", "pause"}, {"id", upperID(sweep.id)}})), q("Paused Inbox sweep.")) << "already paused";

    const AgentToolOutcome queued = call({{"action", "run"}, {"id", sweep.id.toString(QUuid::WithoutBraces)}, {"name", "ignored"}});
    EXPECT_EQ(textOf(queued), q("Queued Inbox sweep to run within a minute."));
    EXPECT_EQ(queued.change, (AgentMindChange{AgentMindChange::Kind::scheduled, q("Queued Inbox sweep"), q("run now")}));
    const Routine due = store->routinesOfAgent(kAgent).first();
    EXPECT_TRUE(due.enabled);
    EXPECT_EQ(due.nextRunAt, kNow);

    EXPECT_EQ(textOf(call({{"action", "resume"}, {"id", "Inbox sweep"}})), q("Resumed Inbox sweep."));

    const QString otherID = upperID(theirs.id);
    EXPECT_EQ(refusal({{"action", "remove"}, {"id", otherID}}), q("No routine matching ") + otherID + q("."));
    EXPECT_EQ(refusal({{"action", "run"}, {"id", ""}}), q("Pass id= (the routine id or its name)."));
    EXPECT_EQ(refusal({{"action", "pause"}, {"name", "standup"}}), q("No routine matching standup."));

    const AgentToolOutcome removed = call({{"action", "remove"}, {"name", "Inbox sweep"}});
    EXPECT_EQ(textOf(removed), q("Removed Inbox sweep."));
    EXPECT_EQ(removed.change, (AgentMindChange{AgentMindChange::Kind::scheduled, q("Removed Inbox sweep"), std::nullopt}));
    EXPECT_TRUE(store->routinesOfAgent(kAgent).isEmpty());
    EXPECT_EQ(store->routinesOfAgent(kOtherAgent).size(), 1);
}

TEST_F(ScheduleToolTest, ListShowsEachOfTheAgentsRoutinesOnOneLine)
{
    const Routine sweep = create("Inbox sweep");
    const AgentToolOutcome recap =
        call({{"action", "create"}, {"name", "Weekly recap"}, {"prompt", "Sum up"}, {"at", "16:00"}, {"cron", "0 16 * * 5"}});
    ASSERT_FALSE(isError(recap)) << textOf(recap).toStdString();
    const Routine weekly = store->routinesOfAgent(kAgent).last();
    call({{"action", "pause"}, {"name", "Weekly recap"}});
    create("Someone else's", kOtherAgent);

    const AgentToolOutcome listed = call({{"action", "list"}});
    EXPECT_FALSE(isError(listed));
    EXPECT_EQ(listed.change, std::nullopt);
    EXPECT_EQ(textOf(listed), q("- Inbox sweep · every hour · on · next 2026-03-02T10:17:00Z · id ") + upperID(sweep.id)
                                  + q("\n- Weekly recap · Fri at 16:00 · paused · paused · id ") + upperID(weekly.id));
}

TEST_F(ScheduleToolTest, ChangesThatCannotBeSavedSayWhatWasNotDone)
{
    create("Inbox sweep");
    // The folder turns into a file: every write fails, even for root.
    ASSERT_TRUE(QDir(folder).removeRecursively());
    QFile blocker(folder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    EXPECT_EQ(refusal({{"action", "pause"}, {"name", "Inbox sweep"}}), q("The routine could not be saved, so it was not changed."));
    EXPECT_EQ(refusal({{"action", "resume"}, {"name", "Inbox sweep"}}), q("The routine could not be saved, so it was not changed."));
    EXPECT_EQ(refusal({{"action", "remove"}, {"name", "Inbox sweep"}}), q("The routine could not be saved, so it was not removed."));
    EXPECT_EQ(refusal({{"action", "run"}, {"name", "Inbox sweep"}}), q("The routine could not be saved, so it was not queued."));
    EXPECT_EQ(refusal({{"action", "create"}, {"name", "New"}, {"prompt", "p"}, {"every", "1h"}}),
              q("The routine could not be saved, so it was not created."));
    EXPECT_FALSE(isError(call({{"action", "list"}})));
}

} // namespace
