#pragma once

#include "app/workspaces/Workspace.h"
#include "terminal/session/AgentResumeTranscripts.h"
#include "terminal/session/TerminalContinuity.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace qv {

class SessionStore;

// Saves and restores the window session of one store. It starts nothing by itself: the
// main window asks it to restore the saved window once and then to observe the store, after
// which every change the store announces schedules a save; at quit and when the window goes
// away it flushes before the store closes its panes.
//
// `lastError` is the last persistence problem in the user's words, none once a save
// succeeds. The window shows it as a warning line that the user may dismiss; a different
// problem shows again.
class SessionPersistence : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString lastError READ lastErrorText NOTIFY lastErrorChanged)
    // The problem while the user has not dismissed it; empty otherwise.
    Q_PROPERTY(QString shownError READ shownError NOTIFY lastErrorChanged)
public:
    // The workspace list as it stands when it is read: the restore plans against it, and
    // each save keeps what it carries for the workspaces still listed.
    using WorkspaceList = std::function<QList<Workspace>()>;

    ~SessionPersistence() override = default;

    // The snapshot file it saves to.
    virtual QString snapshotPath() const = 0;
    // Brings the saved window back into the store, once per controller.
    virtual void restore(SessionStore& store, WorkspaceList workspaces) = 0;
    // Subscribes to the store's change announcements; the store outlives the controller.
    virtual void observe(SessionStore& store) = 0;
    // Saves the current window before it returns, unless saving is off.
    virtual void flushNow(SessionStore& store) = 0;

    const std::optional<QString>& lastError() const { return m_lastError; }
    QString lastErrorText() const { return m_lastError.value_or(QString()); }
    QString shownError() const { return m_dismissed ? QString() : lastErrorText(); }
    Q_INVOKABLE void dismissError()
    {
        if (m_dismissed || !m_lastError)
            return;
        m_dismissed = true;
        emit lastErrorChanged();
    }

signals:
    void lastErrorChanged();

protected:
    // Main thread only.
    void setLastError(const std::optional<QString>& error)
    {
        if (error == m_lastError)
            return;
        m_lastError = error;
        m_dismissed = false;
        emit lastErrorChanged();
    }

private:
    std::optional<QString> m_lastError;
    bool m_dismissed = false;
};

// Whether a terminal pane can resume the conversation a continuity names.
using ContinuityCheck = std::function<bool(const TerminalContinuity&)>;

// Builds a store's persistence controller for a snapshot file, with the check a single
// pane's resume goes through and the transcript folders a whole restore indexes at once.
using SessionPersistenceFactory = std::function<std::unique_ptr<SessionPersistence>(
    const QString& snapshotPath, ContinuityCheck canResume, const AgentResumeTranscripts& transcripts)>;

} // namespace qv
