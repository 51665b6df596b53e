#pragma once

#include "automation/Routine.h"
#include "ui/kit/KeyedRowsModel.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace qv {

// The one status line of a routine row: its last error as it stands, else "Next " and the
// time until its next run in the age units ("now" for anything under a minute, overdue
// included), else "Paused". Read once when the row is built.
QString routineStatusText(const Routine& routine, const QDateTime& now);
// The status line shows the routine's last error.
bool routineStatusIsWarning(const Routine& routine);
// The page's order: enabled routines first, each group by its next run, store order kept
// between equals. Every routine of every agent appears once, never grouped by agent.
QList<Routine> routinesInPageOrder(QList<Routine> routines);

// The Routines page's rows, keyed by routine id, so a pause, a resume or a new routine
// reaches the list as a move, a change or an insert and a row keeps its hover.
//
// Roles: key, name, agentName, detail (agent · schedule, and " · made by the agent" for a
// routine an agent made), status, statusIsWarning, enabled, switchLabel ("Pause <name>" or
// "Resume <name>"), accessibleLabel, accessibleValue (the status), hasLastRun, agentMade.
class RoutineRowsModel : public KeyedRowsModel {
    Q_OBJECT
public:
    // The name shown for an agent id; none for an agent that is gone.
    using AgentName = std::function<std::optional<QString>(const QUuid& agentID)>;

    explicit RoutineRowsModel(QObject* parent = nullptr);

    void refresh(const QList<Routine>& routines, const AgentName& agentName, const QDateTime& now);

    static QString deletedAgentName();
};

} // namespace qv
