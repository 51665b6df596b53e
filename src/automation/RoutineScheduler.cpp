#include "RoutineScheduler.h"

#include "agents/profiles/AgentProfileStore.h"
#include "app/workspaces/WorkspaceStore.h"
#include "automation/RoutineStore.h"
#include "chat/ChatEngineProfile.h"
#include "chat/ChatStore.h"
#include "chat/ChatThread.h"
#include "telemetry/analytics/Analytics.h"

#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QPointer>

#include <chrono>
#include <cmath>

namespace qv {

// One wake task: a wait and the loop after it. Cancelling flips the flag and drops the wait;
// a task whose wait already ran (a re-arm inside its own pass) is only flagged, so no timer
// is ever torn down from inside its own callback.
struct RoutineScheduler::WakeTask {
    bool cancelled = false;
    std::function<void()> cancelWait;
};

RoutineScheduler::RoutineScheduler(RoutineStore& store, Environment environment, QObject* parent)
    : QObject(parent), m_store(store), m_env(std::move(environment))
{
    if (!m_env.sleep)
        m_env.sleep = continuousSleep();
    if (!m_env.zone) {
        m_env.zone = routineTimeZone;
        if (m_env.zoneFiles.isEmpty())
            m_env.zoneFiles = {QStringLiteral("/etc/localtime"), QStringLiteral("/etc/timezone"), QStringLiteral("/etc")};
    }
    m_zone = m_env.zone();
}

void RoutineScheduler::watchZoneFiles()
{
    if (m_env.zoneFiles.isEmpty() || m_zoneWatcher)
        return;
    // A zone is changed by replacing /etc/localtime, which ends a watch on the file itself:
    // the folder is watched too, and the files added back after each change.
    m_zoneWatcher = new QFileSystemWatcher(this);
    const auto changed = [this] {
        for (const QString& file : std::as_const(m_env.zoneFiles))
            if (!m_zoneWatcher->files().contains(file) && !m_zoneWatcher->directories().contains(file) && QFileInfo::exists(file))
                m_zoneWatcher->addPath(file);
        followZone();
    };
    connect(m_zoneWatcher, &QFileSystemWatcher::fileChanged, this, changed);
    connect(m_zoneWatcher, &QFileSystemWatcher::directoryChanged, this, changed);
    for (const QString& file : std::as_const(m_env.zoneFiles))
        if (QFileInfo::exists(file))
            m_zoneWatcher->addPath(file);
}

void RoutineScheduler::followZone()
{
    const QTimeZone zone = m_env.zone();
    if (zone == m_zone || !zone.isValid())
        return;
    m_zone = zone;
    // The store publishes the moved runs, and that re-arms the wait.
    m_store.rezone(currentTime(), m_zone);
}

RoutineScheduler::~RoutineScheduler() { stop(); }

QDateTime RoutineScheduler::currentTime() const
{
    return m_env.now ? m_env.now() : QDateTime::currentDateTimeUtc();
}

std::optional<QDateTime> RoutineScheduler::soonestNextRun(const QList<Routine>& routines)
{
    std::optional<QDateTime> soonest;
    for (const Routine& routine : routines) {
        if (routine.enabled && (!soonest || routine.nextRunAt < *soonest))
            soonest = routine.nextRunAt;
    }
    return soonest;
}

double RoutineScheduler::sleepInterval(const std::optional<QDateTime>& soonest, const QDateTime& now, bool arming)
{
    if (!soonest)
        return kIdleSleep;
    const double d = double(now.msecsTo(*soonest)) / 1000.0;
    if (d <= 0)
        return kOverdueSleep;
    if (d > kIdleSleep)
        return kIdleSleep;
    return arming ? std::max(d, kOverdueSleep) : d;
}

void RoutineScheduler::arm()
{
    stop();
    watchZoneFiles();
    followZone();
    const QDateTime now = currentTime();
    scheduleWake(sleepInterval(soonestNextRun(m_store.routines()), now, true));
    // The store publishes each new list before it holds it, so the list comes with the signal.
    const QPointer<RoutineScheduler> weak(this);
    m_storeChanges = connect(&m_store, &RoutineStore::routinesChanged, this, [weak](const QList<Routine>& routines) {
        if (weak)
            weak->rearm(routines);
    });
}

void RoutineScheduler::stop()
{
    delete std::exchange(m_zoneWatcher, nullptr);
    if (m_storeChanges)
        disconnect(m_storeChanges);
    m_storeChanges = {};
    cancelTask();
}

void RoutineScheduler::cancelTask()
{
    if (!m_task)
        return;
    std::shared_ptr<WakeTask> task = std::move(m_task);
    task->cancelled = true;
    if (std::function<void()> cancel = std::move(task->cancelWait))
        cancel();
}

void RoutineScheduler::rearm(const QList<Routine>& routines)
{
    if (!m_task)
        return;
    ++m_rearmCount;
    scheduleWake(sleepInterval(soonestNextRun(routines), currentTime(), false));
}

void RoutineScheduler::scheduleWake(double interval)
{
    cancelTask();
    m_armedSleepInterval = interval;
    m_task = std::make_shared<WakeTask>();
    sleepFor(m_task, interval);
}

void RoutineScheduler::sleepFor(const std::shared_ptr<WakeTask>& task, double interval)
{
    const auto delay = std::chrono::milliseconds(std::llround(interval * 1000.0));
    const QPointer<RoutineScheduler> weak(this);
    const std::weak_ptr<WakeTask> weakTask(task);
    task->cancelWait = m_env.sleep(delay, [weak, weakTask] {
        const std::shared_ptr<WakeTask> woken = weakTask.lock();
        if (!woken || woken->cancelled || !weak)
            return;
        weak->wake(woken);
    });
}

void RoutineScheduler::wake(const std::shared_ptr<WakeTask>& task)
{
    // The wait is over: from here a cancel only flags the task.
    task->cancelWait = nullptr;
    const QPointer<RoutineScheduler> weak(this);
    firingPass(currentTime(), QStringLiteral("schedule"));
    if (!weak || task->cancelled)
        return;
    sleepFor(task, sleepInterval(soonestNextRun(m_store.routines()), currentTime(), false));
}

void RoutineScheduler::runNow(const QDateTime& now, const QString& trigger) { firingPass(now, trigger); }

void RoutineScheduler::firingPass(const QDateTime& now, const QString& trigger)
{
    followZone();
    const QList<Routine> due = m_store.dueRoutines(now);
    for (const Routine& routine : due) {
        if (isAgentBusy && isAgentBusy(routine.agentID))
            continue;
        if (!m_store.markFired(routine.id, now, m_zone))
            continue;
        Analytics::capture(AnalyticsEvent::routineFired,
                           {{QStringLiteral("trigger"), AnalyticsValue::string(trigger)}});
        const RoutineFireResult result = run ? run(routine) : RoutineFireResult::failed(kNoRunnerText);
        if (result.isStarted())
            m_store.recordResult(routine.id, std::get<QUuid>(result.value), std::nullopt);
        else
            m_store.recordResult(routine.id, std::nullopt, std::get<QString>(result.value));
    }
}

QString RoutineScheduler::firePrompt(const Routine& routine)
{
    return QStringLiteral("This is a scheduled run of your routine ") + QLatin1Char('"') + routine.name
        + QLatin1Char('"')
        + QStringLiteral(", not a live conversation. Do the work in the prompt below. If there is nothing to do, "
                         "reply with exactly [SILENT] and stop. The builder will read this transcript later.")
        + QStringLiteral("\n\n") + routine.prompt;
}

RoutineFireResult RoutineScheduler::fire(const Routine& routine, const AgentProfileStore& profiles,
                                         const WorkspaceStore& workspaces, ChatStore& chats)
{
    return fire(routine, profiles.lookUpProfile(routine.agentID), workspaces.workspaces(), chats);
}

RoutineFireResult RoutineScheduler::fire(const Routine& routine, const std::optional<AgentProfile>& profile,
                                         const QList<Workspace>& workspaces, ChatStore& chats)
{
    if (!profile)
        return RoutineFireResult::failed(kAgentGoneText);
    if (!ChatEngineProfile::forAgent(profile->engine))
        return RoutineFireResult::failed(profile->name + kTerminalOnlySuffix);
    const QStringList places = routine.runPlaces(*profile, workspaces);

    chats.discardEmptyDrafts(profile->id, std::nullopt);
    ChatThread thread = chats.createAgentThread(*profile);
    thread.setTitle(routine.name);
    thread.setRoutineID(routine.id);
    thread.setResumeCursor(std::nullopt);
    thread.setPlaces(places);
    chats.replaceThread(thread);

    chats.sendTurn(firePrompt(routine), {}, thread.id(), profile);
    return RoutineFireResult::started(thread.id());
}

bool RoutineScheduler::agentIsBusy(const QUuid& agentID, const ChatStore& chats)
{
    return chats.activeThreadCountForProfile(agentID) > 0;
}

} // namespace qv
