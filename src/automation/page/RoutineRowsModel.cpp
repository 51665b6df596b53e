/*
 * Turns routines into the row maps a list view shows. refresh sorts a copy, looks up agent names,
 * composes the texts and passes the complete list to setRows in one call. Times are worded against
 * the now it is given, so a row's status ages until the next refresh.
 */
#include "automation/page/RoutineRowsModel.h"

#include "ui/kit/Formatting.h"

#include <algorithm>

namespace qv {

QString routineStatusText(const Routine& routine, const QDateTime& now)
{
    if (routine.lastError)
        return *routine.lastError;
    // An error has already won, even for a paused routine. The pause comes before the time, so no
    // next run is promised that won't happen.
    if (!routine.enabled)
        return QStringLiteral("Paused");
    // The age text counted forward: from now to the next run.
    return QStringLiteral("Next ") + shortAge(now, routine.nextRunAt);
}

bool routineStatusIsWarning(const Routine& routine)
{
    return routine.lastError.has_value();
}

QList<Routine> routinesInPageOrder(QList<Routine> routines)
{
    std::stable_sort(routines.begin(), routines.end(), [](const Routine& a, const Routine& b) {
        // A paused routine due at 8:00 therefore comes after an enabled one due at 17:00; times
        // are compared only within a group.
        if (a.enabled != b.enabled)
            return a.enabled;
        return a.nextRunAt < b.nextRunAt;
    });
    return routines;
}

// These names must match the keys of the maps built in refresh, which also carry "key", the row's
// identity.
RoutineRowsModel::RoutineRowsModel(QObject* parent)
    : KeyedRowsModel({"name", "agentName", "detail", "status", "statusIsWarning", "enabled", "switchLabel",
                      "accessibleLabel", "accessibleValue", "hasLastRun", "agentMade"},
                     parent)
{
}

QString RoutineRowsModel::deletedAgentName()
{
    return QStringLiteral("Deleted agent");
}

void RoutineRowsModel::refresh(const QList<Routine>& routines, const AgentName& agentName, const QDateTime& now)
{
    static const QString dot = QStringLiteral(" \u00B7 ");
    static const QString madeByAgent = QStringLiteral(" \u00B7 made by the agent");
    QList<QVariantMap> rows;
    const QList<Routine> ordered = routinesInPageOrder(routines);
    rows.reserve(ordered.size());
    for (const Routine& routine : ordered) {
        // Calling an empty std::function would throw, so a missing lookup is treated like an agent
        // that is gone.
        const QString agent = (agentName ? agentName(routine.agentID) : std::nullopt).value_or(deletedAgentName());
        const QString summary = routine.cadence.summary();
        const bool agentMade = routine.author == RoutineAuthor::agent;
        const QString status = routineStatusText(routine, now);
        QString detail = agent + dot + summary;
        QString label = routine.name + QStringLiteral(", ") + agent + QStringLiteral(", ") + summary;
        if (agentMade) {
            detail += madeByAgent;
            label += madeByAgent;
        }
        // The key comes from the routine's id, so renaming or reordering doesn't change which row
        // it is.
        rows.append({
            {QStringLiteral("key"), routine.id.toString(QUuid::WithoutBraces)},
            {QStringLiteral("name"), routine.name},
            {QStringLiteral("agentName"), agent},
            {QStringLiteral("detail"), detail},
            {QStringLiteral("status"), status},
            {QStringLiteral("statusIsWarning"), routineStatusIsWarning(routine)},
            {QStringLiteral("enabled"), routine.enabled},
            {QStringLiteral("switchLabel"),
             (routine.enabled ? QStringLiteral("Pause ") : QStringLiteral("Resume ")) + routine.name},
            {QStringLiteral("accessibleLabel"), label},
            {QStringLiteral("accessibleValue"), status},
            {QStringLiteral("hasLastRun"), routine.lastRunThreadID.has_value()},
            {QStringLiteral("agentMade"), agentMade},
        });
    }
    setRows(rows);
}

} // namespace qv
