#pragma once

#include "automation/Routine.h"
#include "base/ContinuousTimer.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimeZone>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

class QFileSystemWatcher;

namespace qv {

class AgentProfile;
class AgentProfileStore;
class ChatStore;
class RoutineStore;
class Workspace;
class WorkspaceStore;

// Makes routines happen while the application runs: sleeps on the continuous clock until the
// soonest enabled routine is due, starts every due routine as a fresh chat of its agent,
// records the outcome on the routine and sleeps again. A routine missed while the app was
// closed fires once, shortly after the scheduler is armed again.
//
// It owns no routine data: everything goes through the store, whose every change re-arms the
// wait. Main thread only.
class RoutineScheduler : public QObject {
    Q_OBJECT
public:
    struct Environment {
        ContinuousSleep sleep;                 // continuousSleep() when unset
        std::function<QDateTime()> now;        // the current UTC time when unset
        // The zone clock times are read in, asked at every pass; routineTimeZone() when unset.
        std::function<QTimeZone()> zone;
        // Where the platform says the system zone changed; the zone files of /etc when unset.
        QStringList zoneFiles;
    };

    static constexpr double kIdleSleep = 3600;
    static constexpr double kOverdueSleep = 30;
    static inline const QString kNoRunnerText = QStringLiteral("No runner.");
    static inline const QString kAgentGoneText = QStringLiteral("That agent is gone.");
    static inline const QString kTerminalOnlySuffix = QStringLiteral(" can only run in a terminal, not on a schedule.");

    explicit RoutineScheduler(RoutineStore& store, Environment environment = {}, QObject* parent = nullptr);
    ~RoutineScheduler() override;

    // Whether an agent is busy now; never, until the window installs its check.
    std::function<bool(const QUuid&)> isAgentBusy;
    // Starts one routine; "No runner." until the window installs `fire`.
    std::function<RoutineFireResult(const Routine&)> run;

    // (Re)starts scheduling from the store's routines; stops first.
    void arm();
    // Drops the store subscription and the wait. Nothing when idle.
    void stop();
    // The firing pass at once, for `now`, with the analytics trigger label.
    void runNow(const QDateTime& now, const QString& trigger);

    bool isArmed() const { return m_task != nullptr; }
    // The zone of the last pass.
    const QTimeZone& zone() const { return m_zone; }
    // Reads the zone now and, when it changed, moves the next runs of clock routines into it
    // and re-arms. Every pass does this; so does a change of the system's zone files.
    void followZone();
    int rearmCount() const { return m_rearmCount; }
    std::optional<double> armedSleepInterval() const { return m_armedSleepInterval; }

    // The smallest next run among enabled routines.
    static std::optional<QDateTime> soonestNextRun(const QList<Routine>& routines);
    // Seconds to sleep; arming never waits under 30 s, re-arming and the loop wait exactly
    // until a routine less than 30 s away.
    static double sleepInterval(const std::optional<QDateTime>& soonest, const QDateTime& now, bool arming);

    // Starts the routine's chat: a new thread of its agent, titled after the routine, in
    // the routine's places, with the scheduled-run preamble before its prompt.
    static RoutineFireResult fire(const Routine& routine, const AgentProfileStore& profiles,
                                  const WorkspaceStore& workspaces, ChatStore& chats);
    // The same with the routine's agent as looked up (none: gone) and the workspaces as listed.
    static RoutineFireResult fire(const Routine& routine, const std::optional<AgentProfile>& profile,
                                  const QList<Workspace>& workspaces, ChatStore& chats);
    // The preamble that tells the agent it runs unattended, then the routine's prompt.
    static QString firePrompt(const Routine& routine);
    // True while one of the agent's chats is running or waiting.
    static bool agentIsBusy(const QUuid& agentID, const ChatStore& chats);

private:
    struct WakeTask;

    void rearm(const QList<Routine>& routines);
    void scheduleWake(double interval);
    void sleepFor(const std::shared_ptr<WakeTask>& task, double interval);
    void wake(const std::shared_ptr<WakeTask>& task);
    void cancelTask();
    void firingPass(const QDateTime& now, const QString& trigger);
    void watchZoneFiles();
    QDateTime currentTime() const;

    RoutineStore& m_store;
    Environment m_env;
    QTimeZone m_zone;
    QFileSystemWatcher* m_zoneWatcher = nullptr;
    std::shared_ptr<WakeTask> m_task;
    QMetaObject::Connection m_storeChanges;
    int m_rearmCount = 0;
    std::optional<double> m_armedSleepInterval;
};

} // namespace qv
