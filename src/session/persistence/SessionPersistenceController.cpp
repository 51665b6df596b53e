#include "session/persistence/SessionPersistenceController.h"

#include "panes/store/SessionPaneRestorer.h"
#include "panes/store/SessionStore.h"
#include "session/SessionPaneRecordCodec.h"
#include "session/persistence/SessionSnapshotCapture.h"
#include "session/SessionTranscripts.h"
#include "telemetry/Perf.h"

#include <QCoreApplication>

namespace qv {

namespace {

const QString kUnsupportedSchema = QStringLiteral("session.json uses an unsupported schema and is read-only here.");
const QString kTranscriptNotSaved = QStringLiteral("A session transcript could not be saved.");
const QString kSnapshotNotSaved = QStringLiteral("session.json could not be saved.");

// The thread panes whose transcripts a document keeps in side files.
QSet<QUuid> threadsWithTranscripts(const AppSessionSnapshot& snapshot)
{
    QSet<QUuid> ids;
    for (const SessionPaneRecord& record : snapshot.panes)
        if (const auto* thread = std::get_if<ThreadPaneSnapshot>(&record); thread && !thread->thread.items.isEmpty())
            ids.insert(thread->id);
    return ids;
}

// Runs on the main thread once control returns there, unless the controller is gone.
void onMainThread(const QPointer<SessionPersistenceController>& self,
                  std::function<void(SessionPersistenceController&)> work)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    QMetaObject::invokeMethod(
        app,
        [self, work = std::move(work)] {
            if (self)
                work(*self);
        },
        Qt::QueuedConnection);
}

} // namespace

// What the writes left on disk, touched only on the write queue.
struct SessionPersistenceController::Writer {
    enum class Outcome { unchanged, saved, transcriptFailed, snapshotFailed };

    SessionSnapshotDisk disk;
    std::optional<AppSessionSnapshot> lastSavedContent;
    QHash<QUuid, SessionTranscripts::Stamp> lastTranscriptStamps;
    // The side files session.json relies on (none known while it may be missing), and those
    // session.previous.json relies on.
    std::optional<QSet<QUuid>> currentFileTranscripts;
    QSet<QUuid> previousFileTranscripts;

    void noteLoaded(const SessionSnapshotDisk::Load& load)
    {
        if (!load.snapshot)
            return;
        // A load without a problem read session.json; one with a problem fell back to the
        // previous copy, which stays where it is.
        if (load.problem)
            previousFileTranscripts = threadsWithTranscripts(*load.snapshot);
        else
            currentFileTranscripts = threadsWithTranscripts(*load.snapshot);
    }

    Outcome save(const AppSessionSnapshot& snapshot)
    {
        if (lastSavedContent && lastSavedContent->sameContent(snapshot))
            return Outcome::unchanged;
        SessionTranscripts::Result split = SessionTranscripts::extract(snapshot);
        QHash<QUuid, SessionTranscripts::Stamp> stamps;
        stamps.reserve(split.transcripts.size());
        bool failed = false;
        for (auto it = split.transcripts.cbegin(); it != split.transcripts.cend(); ++it) {
            const auto known = lastTranscriptStamps.constFind(it.key());
            if (known != lastTranscriptStamps.constEnd() && *known == it->stamp) {
                stamps.insert(it.key(), it->stamp);
                continue;
            }
            if (disk.saveTranscript(it->items, it.key())) {
                stamps.insert(it.key(), it->stamp);
            } else {
                qCCritical(Perf::logger(PerfCategory::store), "transcript sidecar save failed");
                failed = true;
            }
        }
        lastTranscriptStamps = std::move(stamps);
        if (failed)
            return Outcome::transcriptFailed;
        if (!disk.save(split.stripped)) {
            // Whether the old session.json was rotated before the failure is unknown: what
            // either file may rely on stays.
            previousFileTranscripts.unite(currentFileTranscripts.value_or(QSet<QUuid>()));
            currentFileTranscripts.reset();
            return Outcome::snapshotFailed;
        }
        lastSavedContent = snapshot;
        if (currentFileTranscripts)
            previousFileTranscripts = *currentFileTranscripts;
        QSet<QUuid> written(split.transcripts.keyBegin(), split.transcripts.keyEnd());
        currentFileTranscripts = written;
        disk.pruneTranscripts(written.unite(previousFileTranscripts));
        return Outcome::saved;
    }
};

SessionPersistenceController::SessionPersistenceController(SessionSnapshotDisk disk,
                                                           std::optional<AgentResumeTranscripts> transcripts,
                                                           Timers timers, QObject* parent)
    : m_snapshotPath(disk.url), m_transcripts(std::move(transcripts)), m_writer(std::make_shared<Writer>()),
      m_writeQueue(kQueueLabel), m_debounce(timers.debounce), m_heartbeat(timers.heartbeat)
{
    setParent(parent);
    m_writer->disk = std::move(disk);
    if (!m_debounce)
        m_debounce = new QTimer(this);
    if (!m_heartbeat)
        m_heartbeat = new QTimer(this);
    m_debounce->setInterval(kDebounce);
    m_heartbeat->setInterval(kHeartbeat);
    // The heartbeat only bounds the delay: the system may batch it.
    m_heartbeat->setTimerType(Qt::VeryCoarseTimer);
    m_debounce->setSingleShot(true);
    connect(m_debounce, &QTimer::timeout, this, &SessionPersistenceController::runScheduledSave);
    connect(m_heartbeat, &QTimer::timeout, this, &SessionPersistenceController::heartbeatSave);
}

SessionPersistenceController::~SessionPersistenceController()
{
    QObject::disconnect(m_changeConnection);
    if (m_debounce)
        m_debounce->stop();
    if (m_heartbeat)
        m_heartbeat->stop();
}

SessionPersistenceFactory SessionPersistenceController::factory()
{
    return [](const QString& snapshotPath, ContinuityCheck, const AgentResumeTranscripts& transcripts) {
        SessionSnapshotDisk disk;
        disk.url = snapshotPath;
        return std::make_unique<SessionPersistenceController>(std::move(disk), transcripts);
    };
}

// --- Restore

void SessionPersistenceController::restore(SessionStore& store, WorkspaceList workspaces)
{
    if (m_didRestore)
        return;
    m_didRestore = true;
    m_isRestoring = true;
    m_store = &store;
    m_workspaces = std::move(workspaces);
    QPointer<SessionPersistenceController> self(this);
    QPointer<SessionStore> target(&store);
    m_writeQueue.async([writer = m_writer, transcripts = m_transcripts, self, target] {
        const SessionSnapshotDisk::Load load = writer->disk.load();
        writer->noteLoaded(load);
        AgentResumeIndex index;
        if (load.snapshot && transcripts)
            index = transcripts->index();
        onMainThread(self, [load, index = std::move(index), target](SessionPersistenceController& controller) {
            if (target) {
                controller.finishRestore(*target, load, index);
            } else {
                controller.m_isRestoring = false;
                emit controller.restoreFinished();
            }
        });
    });
}

void SessionPersistenceController::finishRestore(SessionStore& store, const SessionSnapshotDisk::Load& load,
                                                 const AgentResumeIndex& index)
{
    setLastError(load.problem);
    m_isReadOnly = load.isReadOnly;
    if (load.snapshot && load.snapshot->schemaVersion != AppSessionSnapshot::currentSchemaVersion) {
        m_isReadOnly = true;
        setLastError(kUnsupportedSchema);
    } else if (load.snapshot) {
        const QList<Workspace> workspaces = m_workspaces ? m_workspaces() : QList<Workspace>();
        if (std::optional<SessionRestorePlan> plan = restorePlan(*load.snapshot, workspaces)) {
            applyPlan(*plan, store, [index](const TerminalContinuity& continuity) { return index.canResume(continuity); });
            m_carried.carriedTabs = std::move(plan->carriedTabs);
            m_carried.carriedActiveTabs = std::move(plan->carriedActiveTabs);
            m_carried.carriedPanes = std::move(plan->carriedPanes);
        }
    }
    m_isRestoring = false;
    if (std::exchange(m_changedWhileRestoring, false))
        scheduleSave();
    emit restoreFinished();
}

void SessionPersistenceController::applyPlan(const SessionRestorePlan& plan, SessionStore& store,
                                             const ContinuityCheck& canResume)
{
    SessionPaneRestorer restorer(store, canResume);
    for (const SessionPaneRecord& record : plan.panes) {
        const auto workspace = plan.workspacesByPath.constFind(sessionPaneRecordWorkspaceID(record));
        if (workspace != plan.workspacesByPath.constEnd())
            restorer.restore(record, *workspace);
    }
    store.mutateLedger([&](TabLedger& ledger) {
        // Tabs opened while the session loaded stay, after the restored ones, and keep the
        // selection the user made in them.
        QHash<QString, QUuid> active = plan.activeTabByWorkspace;
        for (auto it = ledger.activeTabByWorkspace().cbegin(); it != ledger.activeTabByWorkspace().cend(); ++it)
            active.insert(it.key(), it.value());
        ledger = TabLedger::sanitized(plan.tabs + ledger.tabs(), active);
    });
}

// --- Saving

void SessionPersistenceController::observe(SessionStore& store)
{
    if (m_changeConnection)
        return;
    m_store = &store;
    m_changeConnection = connect(&store, &SessionStore::willChange, this, &SessionPersistenceController::scheduleSave);
    m_heartbeat->start();
}

AppSessionSnapshot SessionPersistenceController::capture(const SessionStore& store) const
{
    AppSessionSnapshot snapshot = captureSnapshot(store);
    if (m_carried.carriedTabs.isEmpty() && m_carried.carriedPanes.isEmpty() && m_carried.carriedActiveTabs.isEmpty())
        return snapshot;
    QSet<QString> listed;
    if (m_workspaces)
        for (const Workspace& workspace : m_workspaces())
            listed.insert(workspace.id());
    for (const SessionTabSnapshot& tab : m_carried.carriedTabs)
        if (listed.contains(tab.workspaceID))
            snapshot.tabs << tab;
    for (auto it = m_carried.carriedActiveTabs.cbegin(); it != m_carried.carriedActiveTabs.cend(); ++it)
        if (listed.contains(it.key()) && !snapshot.activeTabByWorkspace.contains(it.key()))
            snapshot.activeTabByWorkspace.insert(it.key(), it.value());
    for (const SessionPaneRecord& record : m_carried.carriedPanes)
        if (listed.contains(sessionPaneRecordWorkspaceID(record)))
            snapshot.panes << record;
    return snapshot;
}

void SessionPersistenceController::scheduleSave()
{
    if (m_isReadOnly)
        return;
    if (m_isRestoring) {
        m_changedWhileRestoring = true;
        return;
    }
    m_debounce->start();
}

void SessionPersistenceController::runScheduledSave()
{
    if (m_store)
        queueSave(capture(*m_store), false);
}

void SessionPersistenceController::heartbeatSave()
{
    m_debounce->stop();
    if (m_isReadOnly || m_isRestoring || !m_store)
        return;
    queueSave(capture(*m_store), false);
}

void SessionPersistenceController::flushNow(SessionStore& store)
{
    m_debounce->stop();
    if (m_isReadOnly || m_isRestoring)
        return;
    queueSave(capture(store), true);
}

void SessionPersistenceController::queueSave(AppSessionSnapshot snapshot, bool wait)
{
    QPointer<SessionPersistenceController> self(this);
    auto task = [writer = m_writer, snapshot = std::move(snapshot), self] {
        std::optional<QString> error;
        switch (writer->save(snapshot)) {
        case Writer::Outcome::unchanged: return;
        case Writer::Outcome::saved: break;
        case Writer::Outcome::transcriptFailed: error = kTranscriptNotSaved; break;
        case Writer::Outcome::snapshotFailed: error = kSnapshotNotSaved; break;
        }
        onMainThread(self, [error](SessionPersistenceController& controller) { controller.setLastError(error); });
    };
    if (wait)
        m_writeQueue.sync(std::move(task));
    else
        m_writeQueue.async(std::move(task));
}

void SessionPersistenceController::waitForWrites()
{
    m_writeQueue.sync([] {});
}

} // namespace qv
