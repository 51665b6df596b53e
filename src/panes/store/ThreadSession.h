#pragma once

#include "app/workspaces/CodingAgent.h"
#include "panes/store/PaneSessionBase.h"

namespace qv {

// A thread (chat) pane's session: the conversation's provider, title, status and draft,
// and the focus hook the store installs. The chat engine and the transcript belong to the
// thread pane's own view and model.
class ThreadSession : public PaneSessionBase {
    Q_OBJECT
public:
    enum class Status { idle, running, waiting, error };

    ThreadSession(const Workspace& workspace, const QUuid& paneID, CodingAgent provider, QObject* parent = nullptr);

    PaneKind kind() const override { return PaneKind::thread; }
    PaneDragGhost dragGhost() const override;

    QString workspacePath() const { return workspaceID(); }
    CodingAgent provider() const { return m_provider; }
    QString title() const { return m_title; }
    void setTitle(const QString& title) { m_title = title; }
    Status status() const { return m_status; }
    void setStatus(Status status) { m_status = status; }
    QString draft() const { return m_draft; }
    void setDraft(const QString& draft) { m_draft = draft; }

    // The thread's title; "Thread" while it is still "New chat".
    QString displayTitle() const;

    // Ends the pane; once only. The running turn and its engine belong to the thread pane.
    void close();

private:
    CodingAgent m_provider;
    QString m_title;
    Status m_status = Status::idle;
    QString m_draft;
};

} // namespace qv
