/*
 * Takes in the running turn's events and turns them into changes of the thread, the waiting
 * approval and the run events sent to the bus. Streamed text gathers in m_queuedDeltas until a
 * timer, the byte cap or another kind of event applies it. Both routes end in applyEvents, which
 * reduces a batch into the thread, publishes it once and then deals with approvals and the end of
 * the turn.
 */
#include "panes/store/ThreadSession.h"

#include "notifications/AgentRunEvent.h"
#include "notifications/AgentRunEventSubject.h"

#include <QPointer>

namespace qv {

namespace {

// Decides how the request is labelled in the run event; the approval itself is handled alike.
bool asksAQuestion(const PendingToolApproval& approval)
{
    return approval.toolName == QLatin1String("AskUserQuestion") || approval.toolName == QLatin1String("request-user-input");
}

} // namespace

void ThreadSession::receive(const ChatEngineEvent& event)
{
    if (const auto* delta = std::get_if<ChatEngineEvents::Delta>(&event)) {
        const qsizetype bytes = delta->text.toUtf8().size();
        // With 1,048,000 bytes waiting, a delta of 1,000 would pass the cap of 1,048,576, so the
        // queue is applied first and then holds 1,000. A single delta above the cap is still
        // queued whole.
        if (m_queuedDeltaBytes + bytes > kDeltaCapBytes && !m_queuedDeltas.isEmpty())
            applyQueuedDeltas();
        m_queuedDeltas.append(event);
        m_queuedDeltaBytes += bytes;
        scheduleDeltaFlush();
        return;
    }
    // Nothing overtakes text that arrived before it.
    applyQueuedDeltas();
    applyEvents({event});
}

void ThreadSession::scheduleDeltaFlush()
{
    // Later deltas don't restart the timer, or steady streaming could postpone the flush again and
    // again.
    if (m_deltaFlushScheduled)
        return;
    m_deltaFlushScheduled = true;
    m_services->singleShot(kDeltaFlushDelay, [self = QPointer<ThreadSession>(this)] {
        if (self)
            self->flushQueuedDeltas();
    });
}

void ThreadSession::flushQueuedDeltas()
{
    // Cleared before applying, so a delta that arrives while the signals run can arm a new timer.
    m_deltaFlushScheduled = false;
    applyQueuedDeltas();
}

void ThreadSession::applyQueuedDeltas()
{
    if (m_queuedDeltas.isEmpty())
        return;
    // Emptied first, because applyEvents emits signals and a handler that leads back here must not
    // apply the same text twice.
    const ChatEngineEventBatch queued = std::exchange(m_queuedDeltas, {});
    m_queuedDeltaBytes = 0;
    applyEvents(queued);
}

void ThreadSession::applyEvents(const ChatEngineEventBatch& events)
{
    if (events.isEmpty())
        return;
    const bool stopped = m_stoppedByUser;
    // An error left by an earlier batch makes even Finished{true} count as failed below.
    const ChatThreadStatus statusBefore = m_thread.status();
    const QDateTime now = m_services->now();

    // The thread and its index are taken out of their fields, not copied: the reducer
    // changes both in place and nothing reads them until they are stored back, so a batch
    // costs what it changes, not the length of the transcript.
    ChatThread thread = std::move(m_thread);
    ChatItemIndex index = std::exchange(m_itemIndex, {});
    const ChatEngineEvent* closing = nullptr;
    for (const ChatEngineEvent& event : events) {
        // Points into `events`, so the batch must outlive this call. The std::get below relies on
        // the closing event being a Finished.
        if (reduceEngineEvent(thread, index, event, stopped, now, m_services->newID))
            closing = &event;
    }
    // Stored before publishing, since slots of threadChanged may read the index.
    m_itemIndex = std::move(index);
    publishThread(std::move(thread));

    // A second pass, so that listeners to approvals and run events find the batch already in the
    // thread.
    for (const ChatEngineEvent& event : events) {
        if (const auto* opened = std::get_if<ChatEngineEvents::ApprovalOpened>(&event)) {
            setPendingApproval(opened->approval);
            if (m_activeRunID)
                sendRunEvent(AgentRunEventKind::needsInput(AgentInputRequest{
                    asksAQuestion(opened->approval) ? AgentInputRequestKind::question : AgentInputRequestKind::toolApproval}));
        } else if (const auto* resolved = std::get_if<ChatEngineEvents::ApprovalResolved>(&event)) {
            // A late resolution of an earlier call must not clear the card of the present one.
            if (m_pendingApproval && m_pendingApproval->id == resolved->approvalID)
                setPendingApproval(std::nullopt);
            if (m_activeRunID)
                sendRunEvent(AgentRunEventKind::inputResolved());
        }
    }

    if (!closing)
        return;
    setPendingApproval(std::nullopt);
    if (m_activeRunID) {
        const bool ok = std::get<ChatEngineEvents::Finished>(*closing).ok;
        const AgentRunOutcome outcome = stopped                                                 ? AgentRunOutcome::cancelled
                                      : ok && statusBefore != ChatThreadStatus::error ? AgentRunOutcome::completed
                                                                                              : AgentRunOutcome::failed;
        // Must come before the reset of m_activeRunID, without which sendRunEvent sends nothing.
        sendRunEvent(AgentRunEventKind::settled(outcome));
    }
    m_activeRunID.reset();
    setTurnStartedAt(std::nullopt);
    m_stoppedByUser = false;
}

void ThreadSession::sendRunEvent(const AgentRunEventKind& kind)
{
    if (!m_services->runEvents || !m_activeRunID)
        return;
    m_services->runEvents->send(AgentRunEvent{*m_activeRunID, NotificationTarget{AgentRunSource::codeThread, id()},
                                              std::nullopt, std::nullopt, m_thread.provider().displayName(),
                                              m_services->now(), kind});
}

} // namespace qv
