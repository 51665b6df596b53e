#include "RoutineScheduleTool.h"

#include "automation/RoutineStore.h"
#include "mcp/MCPToolDescriptor.h"

#include <QLoggingCategory>
#include <QTimeZone>

namespace qv {

namespace {

Q_LOGGING_CATEGORY(lcScheduleTool, "qv.automation.schedule")

const QString kActions = QStringLiteral("create, list, pause, resume, remove, or run");

// An action's refusal, with the sentence the agent reads.
struct Refusal {
    QString message;
};
template <class T>
using Step = Expected<T, Refusal>;

Refusal refuse(QString message) { return Refusal{std::move(message)}; }

QString isoInstant(const QDateTime& instant) { return instant.toUTC().toString(Qt::ISODate); }
QString upperID(const QUuid& id) { return id.toString(QUuid::WithoutBraces).toUpper(); }

AgentToolOutcome success(const QString& text, std::optional<AgentMindChange> change = std::nullopt)
{
    return AgentToolOutcome{MCPCallToolResult::text(text), std::move(change)};
}

AgentMindChange scheduled(QString text, std::optional<QString> detail = std::nullopt)
{
    return AgentMindChange{AgentMindChange::Kind::scheduled, std::move(text), std::move(detail)};
}

// The routine that "id" (or else "name") names among the agent's own.
Step<Routine> findRoutine(const AgentToolArguments& arguments, const QUuid& agent, const RoutineStore& store)
{
    const QString ref =
        toolStringArgument(QStringLiteral("id"), arguments).value_or(toolStringArgument(QStringLiteral("name"), arguments).value_or(QString()));
    if (ref.isEmpty())
        return unexpected(refuse(QStringLiteral("Pass id= (the routine id or its name).")));
    std::optional<Routine> routine = store.resolve(ref, agent);
    if (!routine)
        return unexpected(refuse(QStringLiteral("No routine matching ") + ref + QLatin1Char('.')));
    return *routine;
}

Step<AgentToolOutcome> runScheduleCreate(const AgentToolArguments& arguments, const QUuid& agent, RoutineStore& store,
                                         const QDateTime& now, const QTimeZone& zone)
{
    const auto argument = [&](const char* key) { return toolStringArgument(QString::fromLatin1(key), arguments); };
    // The cadence is read first, so a missing or bad one is what the agent hears about.
    const auto cadence = RoutineCadence::parse(argument("every"), argument("at"), argument("weekdays"), argument("cron"));
    if (!cadence)
        return unexpected(refuse(cadence.error().message));
    Routine routine;
    routine.id = QUuid::createUuid();
    routine.agentID = agent;
    routine.name = argument("name").value_or(QString());
    routine.prompt = argument("prompt").value_or(QString());
    routine.cadence = *cadence;
    routine.enabled = true;
    routine.author = RoutineAuthor::agent;
    routine.createdAt = now;
    routine.nextRunAt = cadence->nextRun(now, zone);
    const auto stored = store.create(routine);
    if (!stored)
        return unexpected(refuse(stored.error().message));
    const QString summary = stored->cadence.summary();
    return success(QStringLiteral("Scheduled ") + stored->name + QStringLiteral(" (") + summary + QStringLiteral("). ")
                       + QStringLiteral("Next run ") + isoInstant(stored->nextRunAt) + QStringLiteral(". Id ")
                       + upperID(stored->id) + QLatin1Char('.'),
                   scheduled(stored->name, summary));
}

Step<AgentToolOutcome> runScheduleToggle(bool enable, const AgentToolArguments& arguments, const QUuid& agent,
                                         RoutineStore& store, const QDateTime& now, const QTimeZone& zone)
{
    const auto routine = findRoutine(arguments, agent, store);
    if (!routine)
        return unexpected(routine.error());
    if (!store.setEnabled(enable, routine->id, now, zone))
        return unexpected(refuse(QStringLiteral("The routine could not be saved, so it was not changed.")));
    const QString done = (enable ? QStringLiteral("Resumed ") : QStringLiteral("Paused ")) + routine->name;
    return success(done + QLatin1Char('.'), scheduled(done));
}

Step<AgentToolOutcome> runScheduleRemove(const AgentToolArguments& arguments, const QUuid& agent, RoutineStore& store)
{
    const auto routine = findRoutine(arguments, agent, store);
    if (!routine)
        return unexpected(routine.error());
    if (!store.remove(routine->id))
        return unexpected(refuse(QStringLiteral("The routine could not be saved, so it was not removed.")));
    const QString done = QStringLiteral("Removed ") + routine->name;
    return success(done + QLatin1Char('.'), scheduled(done));
}

Step<AgentToolOutcome> runScheduleRun(const AgentToolArguments& arguments, const QUuid& agent, RoutineStore& store,
                                      const QDateTime& now)
{
    const auto routine = findRoutine(arguments, agent, store);
    if (!routine)
        return unexpected(routine.error());
    // The scheduler re-arms on the store's change and fires it at its next pass.
    if (!store.queueRunNow(routine->id, now))
        return unexpected(refuse(QStringLiteral("The routine could not be saved, so it was not queued.")));
    return success(QStringLiteral("Queued ") + routine->name + QStringLiteral(" to run within a minute."),
                   scheduled(QStringLiteral("Queued ") + routine->name, QStringLiteral("run now")));
}

} // namespace

const QList<MCPTool>& routineScheduleToolDefinition()
{
    static const QList<MCPTool> tools = [] {
        auto loaded = loadMCPToolDescriptors({QStringLiteral(":/qv/automation/tools/schedule.json")});
        if (!loaded) {
            qCCritical(lcScheduleTool).noquote() << "schedule tool descriptor refused:" << loaded.error().text();
            return QList<MCPTool>();
        }
        return std::move(loaded).value();
    }();
    return tools;
}

QString describeRoutinesForAgent(const RoutineStore& store, const QUuid& agent)
{
    const QList<Routine> routines = store.routinesOfAgent(agent);
    if (routines.isEmpty())
        return QStringLiteral("You have no routines.");
    const QString dot = QStringLiteral(" \u00B7 ");
    QStringList lines;
    for (const Routine& routine : routines) {
        const QString state = routine.enabled ? QStringLiteral("on") : QStringLiteral("paused");
        const QString next =
            routine.enabled ? QStringLiteral("next ") + isoInstant(routine.nextRunAt) : QStringLiteral("paused");
        lines.append(QStringLiteral("- ") + routine.name + dot + routine.cadence.summary() + dot + state + dot + next + dot
                     + QStringLiteral("id ") + upperID(routine.id));
    }
    return lines.join(QLatin1Char('\n'));
}

AgentToolOutcome handleScheduleTool(const AgentToolArguments& arguments, const QUuid& agent, RoutineStore& store,
                                    const QDateTime& now, const QTimeZone& zone)
{
    const QString action = toolStringArgument(QStringLiteral("action"), arguments).value_or(QString()).toLower();
    Step<AgentToolOutcome> outcome = unexpected(refuse(QStringLiteral("action is required: ") + kActions + QLatin1Char('.')));
    if (action.isEmpty()) {
        // the refusal above
    } else if (action == QLatin1String("create")) {
        outcome = runScheduleCreate(arguments, agent, store, now, zone);
    } else if (action == QLatin1String("list")) {
        outcome = success(describeRoutinesForAgent(store, agent));
    } else if (action == QLatin1String("pause") || action == QLatin1String("resume")) {
        outcome = runScheduleToggle(action == QLatin1String("resume"), arguments, agent, store, now, zone);
    } else if (action == QLatin1String("remove")) {
        outcome = runScheduleRemove(arguments, agent, store);
    } else if (action == QLatin1String("run")) {
        outcome = runScheduleRun(arguments, agent, store, now);
    } else {
        outcome = unexpected(refuse(QStringLiteral("Unknown action ") + action + QStringLiteral(". Use ") + kActions + QLatin1Char('.')));
    }
    if (!outcome)
        return AgentToolOutcome{MCPCallToolResult::text(outcome.error().message, true), std::nullopt};
    return std::move(outcome).value();
}

} // namespace qv
