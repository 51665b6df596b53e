#pragma once

#include "app/workspaces/CodingAgent.h"
#include "chat/ChatEngineEvent.h"
#include "chat/ChatRunMode.h"
#include "chat/ChatThread.h"
#include "chat/LocalFileAttachment.h"
#include "chat/ThreadEventReducer.h"
#include "chat/ToolApproval.h"
#include "panes/store/PaneSessionBase.h"
#include "panes/store/ThreadEngineLease.h"
#include "panes/store/ThreadTranscriptItem.h"

#include <QDateTime>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace qv {

class AgentRunEventSubject;
class Preferences;
class AgentRunEventKind;
struct ChatTurnRequest;
struct ThreadPaneSnapshot;

// What a thread pane's session reaches outside itself, so tests can stand in for each: the
// clock, the ids of new items and runs, the single-shot timer behind the 1/60 s flush of
// streamed text, the engine factory, the bus of run events, the data folder that holds the
// staged attachment copies and the defaults that remember the provider.
struct ThreadSessionServices {
    std::function<QDateTime()> now;
    ChatItemIDSource newID;
    std::function<void(std::chrono::microseconds, std::function<void()>)> singleShot;
    ThreadEngineLease::EngineFactory makeEngine;
    AgentRunEventSubject* runEvents = nullptr;
    // None where there is no data folder; staged copies are then left alone.
    std::function<std::optional<QString>()> dataFolder;
    Preferences* preferences = nullptr;

    // The real ones: the system clock, fresh UUIDs, a precise main-thread timer, chat
    // engines, the application's shared bus, this flavour's data folder and the standard
    // preferences.
    static std::shared_ptr<const ThreadSessionServices> standard();
};

// A thread pane's session: one conversation with Claude Code or Codex that the pane owns
// outright, outside the chat store. A send appends the user's message and runs the turn in
// the workspace folder through the pane's own engine lease; the engine's events come back
// one at a time, streamed text is gathered and applied at most once a frame, everything
// else at once, and the thread is published once per applied batch. Main thread only.
class ThreadSession : public PaneSessionBase {
    Q_OBJECT
    Q_PROPERTY(qv::ChatThread thread READ thread NOTIFY threadChanged)
    Q_PROPERTY(QDateTime turnStartedAt READ turnStartedAtValue NOTIFY turnStartedAtChanged)
    Q_PROPERTY(QString draft READ draft WRITE setDraft NOTIFY draftChanged)
    Q_PROPERTY(QList<qv::LocalFileAttachment> attachments READ attachments WRITE setAttachments NOTIFY attachmentsChanged)
    Q_PROPERTY(bool hasPendingApproval READ hasPendingApproval NOTIFY pendingApprovalChanged)
public:
    using Status = ChatThreadStatus;

    // The conversation as the window snapshot records it: the fields the session files
    // read, each item kept whole as the JSON it was stored as. The rest of the thread
    // travels in the record's stored payload.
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

    // Streamed text waits at most this long before it is applied.
    static constexpr std::chrono::microseconds kDeltaFlushDelay{16'667};
    // Pending streamed text past this many UTF-8 bytes is applied before more is queued.
    static constexpr qsizetype kDeltaCapBytes = 1'048'576;

    // A new conversation with the provider (Claude Code when it has no chat engine).
    ThreadSession(const Workspace& workspace, const QUuid& paneID, CodingAgent provider, QObject* parent = nullptr);
    // A stored conversation, or a new one for `provider` when there is none. A running or
    // waiting thread comes back idle and no item is still streaming: no turn survives.
    ThreadSession(const Workspace& workspace, const QUuid& paneID, std::optional<ChatThread> thread,
                  CodingAgent provider, const QString& draft,
                  std::shared_ptr<const ThreadSessionServices> services = ThreadSessionServices::standard(),
                  QObject* parent = nullptr);
    // Retires the engine for good once the pending queued work has run.
    ~ThreadSession() override;

    // The provider a new thread gets: the requested one when it has a chat engine (Claude
    // Code and Codex), else Claude Code.
    static CodingAgent chatProvider(CodingAgent requested);
    // The provider stored under "qvone.threadProvider", by chatProvider; Claude Code when
    // nothing usable is stored.
    static CodingAgent preferredProvider(const Preferences& preferences);
    // acceptEdits when the provider has no engine profile or lists it; else its first mode;
    // readOnly when it lists none.
    static ChatRunMode defaultRunMode(CodingAgent provider);
    // The thread pane's own system prompt for the workspace. Quotation marks, backticks,
    // line breaks and other control characters are taken out of the name and the path
    // first, so a folder name cannot write instructions of its own into it.
    static QString systemPrompt(const QString& workspaceName, const QString& workspacePath);

    PaneKind kind() const override { return PaneKind::thread; }
    PaneDragGhost dragGhost() const override;

    QString workspacePath() const { return workspaceID(); }
    const ChatThread& thread() const { return m_thread; }
    CodingAgent provider() const { return m_thread.provider(); }
    QString title() const { return m_thread.title(); }
    Status status() const { return m_thread.status(); }
    const std::optional<QDateTime>& turnStartedAt() const { return m_turnStartedAt; }
    QDateTime turnStartedAtValue() const { return m_turnStartedAt.value_or(QDateTime()); }
    QString draft() const { return m_draft; }
    void setDraft(const QString& draft);
    const QList<LocalFileAttachment>& attachments() const { return m_attachments; }
    void setAttachments(const QList<LocalFileAttachment>& attachments);
    const std::optional<PendingToolApproval>& pendingApproval() const { return m_pendingApproval; }
    bool hasPendingApproval() const { return m_pendingApproval.has_value(); }

    // The thread's title; "Thread" while it is still "New chat".
    QString displayTitle() const;
    bool isBusy() const { return m_thread.isActive(); }
    // No items yet and no turn running.
    bool canSwitchProvider() const;

    // --- Settings: each silently refuses what the provider's engine profile does not offer.
    void switchProvider(CodingAgent agent);
    void setMode(ChatRunMode mode);
    void setModel(const std::optional<QString>& modelID);
    void setProviderOption(const QString& optionID, const ChatProviderOptionValue& value);
    // Plan mode on only where the provider's engine plans; off always.
    void setPlan(bool plan);

    // --- The composer's files
    // Copies dropped or picked items into the pane's staging folder, never over a copy the
    // conversation's messages still name; the error is the composer's to show.
    Expected<QList<LocalFileAttachment>, LocalFileDropError> attachFiles(const QList<QUrl>& urls) const;
    // Deletes the attachment's copy when staging made it inside the pane's own folder; a
    // file attached from anywhere else is never touched. A failure is ignored.
    void removeAttachment(const LocalFileAttachment& attachment) const;

    // Replaces the conversation with a fresh one in the same pane; not while a turn runs.
    void startNewThread();
    // Ends the pane; once only. A running turn ends without a run event and its engine is
    // retired.
    void close();

    // --- Turns
    // Sends the draft and attachments as one turn; nothing when there is nothing to send or
    // a turn runs.
    void send();
    // Sends a prepared text in place of the draft. The draft's attachments are dropped and
    // their staged copies that nothing refers to are removed.
    void sendText(const QString& text);
    // Asks the running turn's tool to end; the turn ends as stopped by the user.
    void stop();
    // The decision on the card of `approvalID`; any other id than the waiting call's is stale.
    void resolveApproval(const QString& approvalID, ToolApprovalDecision decision);

    // --- Event intake
    // One event of the running turn, as the lease's relay hands it on.
    void receive(const ChatEngineEvent& event);
    // Applies a batch in order on one working copy and publishes the thread once.
    void applyEvents(const ChatEngineEventBatch& events);

    // What the window snapshot keeps of this pane: the whole thread and the draft, with
    // what a restored record held that this build does not know.
    ThreadPaneSnapshot snapshot() const;
    // The record a restored pane came from, for the keys of it this build does not read.
    const std::shared_ptr<const ThreadPaneSnapshot>& restoredRecord() const { return m_restoredRecord; }
    void setRestoredRecord(std::shared_ptr<const ThreadPaneSnapshot> record) { m_restoredRecord = std::move(record); }

    // For tests and diagnostics.
    uint64_t engineGeneration() const { return m_engineGeneration; }
    const std::shared_ptr<ThreadEngineLease>& engineLease() const { return m_lease; }
    const std::optional<QUuid>& activeRunID() const { return m_activeRunID; }
    bool stoppedByUser() const { return m_stoppedByUser; }
    const ChatItemIndex& itemIndex() const { return m_itemIndex; }
    qsizetype queuedDeltaCount() const { return m_queuedDeltas.size(); }
    qsizetype queuedDeltaBytes() const { return m_queuedDeltaBytes; }

signals:
    void threadChanged();
    void turnStartedAtChanged();
    void draftChanged();
    void attachmentsChanged();
    void pendingApprovalChanged();

private:
    void publishThread(ChatThread thread);
    void setTurnStartedAt(std::optional<QDateTime> at);
    void setPendingApproval(std::optional<PendingToolApproval> approval);
    void raiseGenerationAndRetire(ThreadEngineLease::Retirement form);
    void removeStagedCopies();
    void removeUnreferencedStagedFiles(const QList<LocalFileAttachment>& dropped);
    ChatTurnRequest turnRequest(const QString& enginePrompt) const;
    void scheduleDeltaFlush();
    void flushQueuedDeltas();
    void applyQueuedDeltas();
    void sendRunEvent(const AgentRunEventKind& kind);

    std::shared_ptr<const ThreadSessionServices> m_services;
    ChatThread m_thread;
    std::optional<QDateTime> m_turnStartedAt;
    QString m_draft;
    QList<LocalFileAttachment> m_attachments;
    std::optional<PendingToolApproval> m_pendingApproval;
    std::shared_ptr<ThreadEngineLease> m_lease;
    uint64_t m_engineGeneration = 1;
    std::optional<QUuid> m_activeRunID;
    bool m_stoppedByUser = false;
    ChatItemIndex m_itemIndex;
    ChatEngineEventBatch m_queuedDeltas;
    qsizetype m_queuedDeltaBytes = 0;
    bool m_deltaFlushScheduled = false;
    std::shared_ptr<const ThreadPaneSnapshot> m_restoredRecord;
};

} // namespace qv
