#include "Routine.h"

#include "agents/profiles/AgentProfile.h"
#include "app/store/JSONObjectReader.h"
#include "app/store/JSONObjectWriter.h"
#include "app/workspaces/Workspace.h"

namespace qv {

QString rawValue(RoutineAuthor author)
{
    return author == RoutineAuthor::agent ? QStringLiteral("agent") : QStringLiteral("builder");
}

std::optional<RoutineAuthor> routineAuthorFromRawValue(QStringView raw)
{
    if (raw == QLatin1String("builder"))
        return RoutineAuthor::builder;
    if (raw == QLatin1String("agent"))
        return RoutineAuthor::agent;
    return std::nullopt;
}

QStringList Routine::runPlaces(const AgentProfile& agent, const QList<Workspace>& workspaces) const
{
    if (workspaceID) {
        for (const Workspace& workspace : workspaces) {
            // A workspace whose folder has gone does not end the search: the list may hold
            // the same folder twice.
            if (workspace.id() == *workspaceID && workspace.folderExists())
                return {workspace.id()};
        }
    }
    return agent.places();
}

Expected<Routine, JSONDecodeError> Routine::fromJSON(const QJsonValue& value)
{
    JSONObjectReader r(value);
    Routine routine;
    routine.id = r.required<QUuid>(u"id");
    routine.agentID = r.required<QUuid>(u"agentID");
    routine.name = r.required<QString>(u"name");
    routine.prompt = r.required<QString>(u"prompt");
    routine.cadence = r.required<RoutineCadence>(u"cadence");
    routine.enabled = r.optional<bool>(u"enabled").value_or(true);
    if (const auto author = r.optional<QString>(u"author")) {
        if (const auto known = routineAuthorFromRawValue(*author))
            routine.author = *known;
        else
            r.fail(u"author", QStringLiteral("expected \"builder\" or \"agent\", found \"%1\"").arg(*author));
    }
    routine.workspaceID = r.optional<QString>(u"workspaceID");
    routine.createdAt = r.optional<QDateTime>(u"createdAt").value_or(QDateTime());
    if (!r.hasFailed() && !routine.createdAt.isValid()) {
        // Stored dates carry whole seconds; so does this one, or it would not survive a save.
        const QDateTime now = QDateTime::currentDateTimeUtc();
        routine.createdAt = now.addMSecs(-now.time().msec());
    }
    routine.nextRunAt = r.optional<QDateTime>(u"nextRunAt").value_or(routine.createdAt);
    routine.lastRunAt = r.optional<QDateTime>(u"lastRunAt");
    routine.lastRunThreadID = r.optional<QUuid>(u"lastRunThreadID");
    routine.lastError = r.optional<QString>(u"lastError");
    return r.result(std::move(routine));
}

QJsonValue Routine::toJSON() const
{
    JSONObjectWriter w;
    w.set(u"id", id);
    w.set(u"agentID", agentID);
    w.set(u"name", name);
    w.set(u"prompt", prompt);
    w.set(u"cadence", cadence);
    w.set(u"enabled", enabled);
    w.set(u"author", rawValue(author));
    w.setOptional(u"workspaceID", workspaceID);
    w.set(u"createdAt", createdAt);
    w.set(u"nextRunAt", nextRunAt);
    w.setOptional(u"lastRunAt", lastRunAt);
    w.setOptional(u"lastRunThreadID", lastRunThreadID);
    w.setOptional(u"lastError", lastError);
    return w;
}

} // namespace qv
