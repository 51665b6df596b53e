#pragma once

#include "app/workspaces/CodingAgent.h"
#include "panes/store/PaneSessionBase.h"
#include "panes/store/ThreadTranscriptItem.h"

#include <QDateTime>

#include <memory>

namespace qv {

struct ThreadPaneSnapshot;

// A thread (chat) pane's session: the conversation's provider, title, status and draft,
// and the focus hook the store installs. The chat engine and the transcript belong to the
// thread pane's own view and model.
class ThreadSession : public PaneSessionBase {
    Q_OBJECT
public:
    enum class Status { idle, running, waiting, error };

    // The conversation the pane shows, as far as the store reads it.
    struct Thread {
        QUuid id;
        CodingAgent provider = CodingAgent::claude;
        QString title;
        Status status = Status::idle;
        QDateTime createdAt;
        QDateTime updatedAt;
        // The transcript in order.
        QList<ThreadTranscriptItem> items;

        bool operator==(const Thread&) const = default;
    };

    // A new conversation with the provider: "New chat", idle.
    ThreadSession(const Workspace& workspace, const QUuid& paneID, CodingAgent provider, QObject* parent = nullptr);
    // A stored conversation; one that was running or waiting for input comes back idle,
    // since its turn ended with the previous run.
    ThreadSession(const Workspace& workspace, const QUuid& paneID, Thread thread, const QString& draft,
                  QObject* parent = nullptr);

    // The provider a new thread gets: the requested one when it has a chat engine (Claude
    // Code and Codex), else Claude Code.
    static CodingAgent chatProvider(CodingAgent requested);

    PaneKind kind() const override { return PaneKind::thread; }
    PaneDragGhost dragGhost() const override;

    QString workspacePath() const { return workspaceID(); }
    const Thread& thread() const { return m_thread; }
    CodingAgent provider() const { return m_thread.provider; }
    QString title() const { return m_thread.title; }
    void setTitle(const QString& title) { m_thread.title = title; }
    Status status() const { return m_thread.status; }
    void setStatus(Status status) { m_thread.status = status; }
    QString draft() const { return m_draft; }
    void setDraft(const QString& draft) { m_draft = draft; }

    // The thread's title; "Thread" while it is still "New chat".
    QString displayTitle() const;

    // Ends the pane; once only. The running turn and its engine belong to the thread pane.
    void close();

    // The stored record a restored pane came from: until the thread pane keeps all of it,
    // the saved session gets it back as it was read. None for a pane opened this run.
    const std::shared_ptr<const ThreadPaneSnapshot>& restoredRecord() const { return m_restoredRecord; }
    void setRestoredRecord(std::shared_ptr<const ThreadPaneSnapshot> record) { m_restoredRecord = std::move(record); }

private:
    Thread m_thread;
    QString m_draft;
    std::shared_ptr<const ThreadPaneSnapshot> m_restoredRecord;
};

} // namespace qv
