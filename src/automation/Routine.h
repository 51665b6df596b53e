#pragma once

#include "app/store/JSONDecodeError.h"
#include "automation/RoutineCadence.h"
#include "base/Expected.h"

#include <QDateTime>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>
#include <variant>

namespace qv {

class AgentProfile;
class Workspace;

// Who made a routine: the user on the Routines page, or the agent through its schedule tool.
enum class RoutineAuthor { builder, agent };

QString rawValue(RoutineAuthor author);
std::optional<RoutineAuthor> routineAuthorFromRawValue(QStringView raw);

// A standing agent's recurring job: a name, the work to do and when. One element of the
// array in "routines.json". A plain value; equality covers every field.
struct Routine {
    QUuid id;
    QUuid agentID;
    QString name;
    QString prompt;
    RoutineCadence cadence;
    bool enabled = true;
    RoutineAuthor author = RoutineAuthor::builder;
    // A workspace's id (its tilde-expanded folder) to run in; none runs in the agent's places.
    std::optional<QString> workspaceID;
    QDateTime createdAt;
    QDateTime nextRunAt;
    std::optional<QDateTime> lastRunAt;
    std::optional<QUuid> lastRunThreadID;
    std::optional<QString> lastError;

    // The folders a run works in: the routine's workspace when it is still in the list and
    // its folder is there, else the agent's own places as they stand.
    QStringList runPlaces(const AgentProfile& agent, const QList<Workspace>& workspaces) const;

    // Reads the keys in field order and fails at the first missing required key, wrong type,
    // bad UUID or date, or unknown "kind" or "author". Absent "enabled" is true, "author"
    // builder, "createdAt" the moment of reading and "nextRunAt" the creation time.
    static Expected<Routine, JSONDecodeError> fromJSON(const QJsonValue& value);
    // Every key; the optional ones only when set.
    QJsonValue toJSON() const;

    bool operator==(const Routine&) const = default;
};

// What starting a routine's chat came to: the thread it started, or why it failed.
struct RoutineFireResult {
    std::variant<QUuid, QString> value;

    static RoutineFireResult started(const QUuid& threadID) { return {threadID}; }
    static RoutineFireResult failed(const QString& message) { return {message}; }
    bool isStarted() const { return value.index() == 0; }

    bool operator==(const RoutineFireResult&) const = default;
};

} // namespace qv
