#pragma once

#include "base/SerialQueue.h"
#include "panes/store/SessionPersistence.h"
#include "session/AppSessionSnapshot.h"
#include "session/persistence/SessionRestorePlan.h"
#include "session/SessionSnapshotDisk.h"
#include "terminal/session/AgentResumeIndex.h"

#include <QPointer>
#include <QTimer>

#include <chrono>
#include <memory>
#include <optional>

namespace qv {

// Timers a test drives in place of the controller's own, which it makes for any left null.
// Not owned.
struct SessionPersistenceTimers {
    QTimer* debounce = nullptr;
    QTimer* heartbeat = nullptr;
};

// Keeps the whole window across restarts.
//
// At start `restore` loads the saved session and indexes the agent tools' transcripts on
// the write queue, off the main thread; the plan, the new panes and the ledger then follow
// in one main-thread turn. A pane the user opened meanwhile keeps its tab, after the
// restored ones. From then on every change the store announces restarts a 0.5 s debounce,
// a 30 s heartbeat saves while changes never pause, and `flushNow` saves synchronously. A
// save whose content equals the last one written writes nothing.
//
// Saves run on the serial queue "ai.quorvantel.one.session-persistence": transcript side
// files first (only those whose thread changed), then session.json, then the side files no
// longer needed go. A side file goes only once its pane was closed or its transcript
// emptied and neither session.json nor session.previous.json names it, so falling back to
// the previous copy never finds a transcript missing.
//
// What belongs to a listed workspace whose folder is missing at start (an unmounted disk)
// or that is listed twice is carried forward unchanged by every save while the workspace
// stays listed, and comes back with the folder; removing the workspace drops it.
//
// The flags live on the main thread; what the last write left on disk lives on the queue.
// The queued work holds that state, not the controller, and reports back through a guarded
// pointer, so releasing the controller never waits and never leaves a dangling callback.
class SessionPersistenceController final : public SessionPersistence {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kDebounce{500};
    static constexpr std::chrono::milliseconds kHeartbeat{30000};
    static constexpr const char* kQueueLabel = "ai.quorvantel.one.session-persistence";

    using Timers = SessionPersistenceTimers;

    // Without transcript folders no terminal resumes its agent's conversation.
    SessionPersistenceController(SessionSnapshotDisk disk, std::optional<AgentResumeTranscripts> transcripts,
                                 Timers timers = {}, QObject* parent = nullptr);
    ~SessionPersistenceController() override;

    // The live disk at the store's snapshot path.
    static SessionPersistenceFactory factory();

    QString snapshotPath() const override { return m_snapshotPath; }
    void restore(SessionStore& store, WorkspaceList workspaces) override;
    void observe(SessionStore& store) override;
    void flushNow(SessionStore& store) override;

    bool isReadOnly() const { return m_isReadOnly; }
    bool didRestore() const { return m_didRestore; }
    bool isRestoring() const { return m_isRestoring; }
    bool isObserving() const { return static_cast<bool>(m_changeConnection); }
    // What the last restore carries for listed workspaces that could not come back.
    const SessionRestorePlan& carried() const { return m_carried; }

    // The window as the next save would write it: the live panes, then what is carried for
    // workspaces still listed.
    AppSessionSnapshot capture(const SessionStore& store) const;
    // Recreates the plan's panes in the store, then sets the ledger in one change: the
    // restored tabs first, then any tab opened since the restore began.
    static void applyPlan(const SessionRestorePlan& plan, SessionStore& store, const ContinuityCheck& canResume);

    // Returns once every save queued so far has run; the main thread does not otherwise wait.
    void waitForWrites();

signals:
    // The restore ended, whether it brought anything back or not.
    void restoreFinished();

private:
    struct Writer;

    void finishRestore(SessionStore& store, const SessionSnapshotDisk::Load& load, const AgentResumeIndex& index);
    void scheduleSave();
    void runScheduledSave();
    void heartbeatSave();
    void queueSave(AppSessionSnapshot snapshot, bool wait);
    void reportSave(std::optional<QString> error, bool wrote);

    QString m_snapshotPath;
    std::optional<AgentResumeTranscripts> m_transcripts;
    std::shared_ptr<Writer> m_writer;
    SerialQueue m_writeQueue;
    QPointer<QTimer> m_debounce;
    QPointer<QTimer> m_heartbeat;
    QPointer<SessionStore> m_store;
    WorkspaceList m_workspaces;
    QMetaObject::Connection m_changeConnection;
    SessionRestorePlan m_carried;
    bool m_isReadOnly = false;
    bool m_didRestore = false;
    bool m_isRestoring = false;
    // The store changed while the restore was loading: save once it is done.
    bool m_changedWhileRestoring = false;
};

} // namespace qv
