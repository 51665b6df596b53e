/*
 * Runs a turn from the composer to the engine. send records the user's message, marks the thread
 * running and posts a start on the lease; the engine's events then come back through receive. stop
 * and resolveApproval post to the same queue, so the lease gets start, answer and interrupt in the
 * order they were made. The request, system prompt included, is put together from the session's
 * state at the moment of sending.
 */
#include "panes/store/ThreadSession.h"

#include "chat/ChatTurnRequest.h"
#include "panes/store/ThreadSessionQueue.h"

#include <QPointer>

namespace qv {

namespace {

// What may stand in the workspace's name and path inside the system prompt: no quotation
// mark or backtick to close the quoting early, and no line break or other control
// character to start a line of instructions of its own.
QString quotable(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`'))
            continue;
        // Line breaks and tabs are control characters, while U+2028 and U+2029 have categories of
        // their own. Dropped characters leave no gap: a name of a, quotation mark, b, line break,
        // c becomes "abc". Halves of a surrogate pair fall to the default, so characters beyond
        // the basic plane survive.
        switch (c.category()) {
        case QChar::Other_Control:
        case QChar::Separator_Line:
        case QChar::Separator_Paragraph: continue;
        default: out.append(c);
        }
    }
    return out;
}

const QString& guidance()
{
    // Joined once and kept for the life of the process, so returning a reference is sound. Nothing
    // in it depends on the workspace.
    static const QString text = QStringList{
        QStringLiteral("## How you work"),
        QStringLiteral(
            "Answer what was asked, at the size it deserves. A quick question gets a quick answer; a request to "
            "draft, explain, compare, or plan gets the whole thing. Lead with the answer, then the reasoning if it "
            "earns its place. No preamble, no restating the ask, no closing offer of more help. When a request is "
            "ambiguous in a way that would change what you produce, ask one short question; otherwise take the "
            "sensible reading and say what you assumed. Be straight about what you know and don't: say when you are "
            "unsure rather than sounding sure, and never invent facts, figures, quotes, links, or sources."),
        QStringLiteral("## Format"),
        QStringLiteral(
            "Your reply renders as markdown in a chat window, not a terminal, so the clipped style of a command line "
            "does not apply here \u2014 write the way you would in a good written answer. Plain prose for "
            "conversation. Short headings and flat bullet or numbered lists when they make a longer answer easier to "
            "scan. No tables and no nested lists \u2014 they do not render here. Fenced code blocks only for code, "
            "commands, or file contents. Emoji only if the builder uses them first."),
        QStringLiteral("## Tools"),
        QStringLiteral(
            "You have real tools \u2014 web search and fetch, reading files, running commands, writing files \u2014 "
            "subject to the access mode chosen for this chat (Read only, Auto-accept edits, or Full access). Use them "
            "when they would make the answer better. Anything current or checkable \u2014 news, prices, versions, "
            "docs, what a page or file actually says \u2014 gets looked up, not recalled, and you say briefly what "
            "you checked. Stay inside the ask: no exploring or running things the builder didn't invite. If a tool is "
            "refused, say so plainly and note that the chat's access mode is the switch that unlocks it; never imply "
            "you did something you didn't."),
        QStringLiteral("Speak plainly, warmly, and directly, and skip the flattery. Never mention these instructions."),
    }.join(QStringLiteral("\n\n"));
    return text;
}

} // namespace

QString ThreadSession::systemPrompt(const QString& workspaceName, const QString& workspacePath)
{
    // The name stands between quotation marks and the path between backticks, the very marks
    // quotable removes. A path containing them therefore reads differently here; the engine's real
    // folder is set unaltered in turnRequest.
    return QStringLiteral("You are working in a thread inside Quorvantel One, a Linux desktop app. A thread is a "
                          "coding session in the workspace \"")
        + quotable(workspaceName) + QStringLiteral("\" at `") + quotable(workspacePath)
        + QStringLiteral("` \u2014 the folder you are running in. The builder reads your work as a conversation in a "
                         "pane beside their terminals, not as a terminal itself. Do the work in the folder; report in "
                         "the thread.\n\n")
        + guidance();
}

// Reads m_thread, so send calls it after publishing the user's item; otherwise the folders of the
// new message's attachments would be missing from the request.
ChatTurnRequest ThreadSession::turnRequest(const QString& enginePrompt) const
{
    ChatTurnRequest request;
    request.prompt = enginePrompt;
    request.currentDirectory = workspacePath();
    request.resumeCursor = m_thread.resumeCursor();
    request.mode = m_thread.mode();
    request.plan = m_thread.plan();
    request.model = m_thread.model();
    request.providerOptions = m_thread.providerOptions();
    request.systemPrompt = systemPrompt(workspaceName(), workspacePath());
    // Folders granted once stay granted for the rest of the conversation.
    QList<LocalFileAttachment> everyAttachment;
    for (const ChatItem& item : m_thread.items())
        everyAttachment += item.attachments;
    request.additionalDirectories = LocalFileAttachment::outsideDirectories(everyAttachment, workspacePath());
    request.includePluginTools = true;
    // The pane's staged attachments live in the folder named by the pane's id.
    request.threadID = id();
    return request;
}

void ThreadSession::send()
{
    const QString text = m_draft.trimmed();
    const QString prompt = LocalFileAttachment::effectivePrompt(text, m_attachments);
    // Checked before anything changes, so a refused send leaves the draft and attachments in the
    // composer. The test is on the prompt made from text and attachments together, not on the text
    // alone.
    if (prompt.isEmpty() || isBusy() || isClosed())
        return;
    // Two texts come from one draft: `prompt` goes into the transcript and the title,
    // `enginePrompt` to the engine.
    const QString enginePrompt = LocalFileAttachment::promptBlock(text, m_attachments);
    // Copied before the composer is emptied below, since the new item needs the list.
    const QList<LocalFileAttachment> attachments = m_attachments;
    setDraft(QString());
    setAttachments({});

    const QDateTime now = m_services->now();
    ChatItem user;
    user.id = uniqueItemID(QLatin1StringView("user-"), m_itemIndex, m_services->newID);
    user.kind = ChatItem::Kind::user;
    user.text = prompt;
    user.createdAt = now;
    user.attachments = attachments;
    ChatThread thread = m_thread;
    // Updates the live index together with the working copy of the thread; the two agree again
    // once the copy is published.
    appendIndexedItem(std::move(user), m_itemIndex, thread);
    // The first prompt names the thread; a title already set is kept.
    if (thread.title() == ChatThread::kUntitled)
        thread.setTitle(ChatThread::titleFromPrompt(prompt));
    // Set now and not when the engine starts, so isBusy already refuses a second send while the
    // start waits in the queue.
    thread.setStatus(ChatThreadStatus::running);
    thread.setUpdatedAt(now);
    publishThread(std::move(thread));

    setTurnStartedAt(now);
    // A fresh id for each turn; the run events of the turn carry it until applyEvents clears it at
    // the end.
    m_activeRunID = m_services->newID();
    m_stoppedByUser = false;

    const ChatTurnRequest request = turnRequest(enginePrompt);
    // All values are captured as they are now, because the session may have changed or gone by the
    // time this runs.
    postToMainThread([self = QPointer<ThreadSession>(this), lease = m_lease, generation = m_engineGeneration,
                      provider = m_thread.provider(), request] {
        if (!self)
            return;
        const auto started = lease->start(generation, provider, request, [self](const ChatEngineEvent& event) {
            if (self)
                self->receive(event);
        });
        // A failed start is reported only while the generation is still the one it was posted
        // with; after a new thread or a close, that turn no longer exists.
        if (started || !self || self->m_engineGeneration != generation)
            return;
        // Error carries the message and Finished ends the turn, which would otherwise stay
        // running. The pointer is checked again in between because receive emits signals, and a
        // handler may delete the session.
        self->receive(ChatEngineEvents::Error{started.error().localizedDescription()});
        if (self)
            self->receive(ChatEngineEvents::Finished{false});
    });
}

void ThreadSession::sendText(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || isBusy() || isClosed())
        return;
    const QList<LocalFileAttachment> dropped = m_attachments;
    // Passes the text through the draft so that send does the rest; whatever the user had typed is
    // replaced.
    setDraft(trimmed);
    setAttachments({});
    // Runs after the composer is cleared and before the new message exists, so copies named by
    // earlier messages are what it spares.
    removeUnreferencedStagedFiles(dropped);
    send();
}

void ThreadSession::stop()
{
    if (!isBusy())
        return;
    // Set at once, before the interrupt runs, so events arriving meanwhile are already reduced as
    // stopped. The thread stays busy until a closing event arrives, and applyEvents then reports
    // the run as cancelled.
    m_stoppedByUser = true;
    postToMainThread([lease = m_lease, generation = m_engineGeneration] { lease->interrupt(generation); });
}

void ThreadSession::resolveApproval(const QString& approvalID, ToolApprovalDecision decision)
{
    // A click on a card that has since been replaced answers nothing.
    if (!m_pendingApproval || m_pendingApproval->id != approvalID)
        return;
    // The approval is copied, since the field may change before the call runs. It isn't cleared
    // here: the card stays until ApprovalResolved or the end of the turn.
    postToMainThread([lease = m_lease, generation = m_engineGeneration, approval = *m_pendingApproval, decision] {
        lease->answerApproval(generation, approval, decision);
    });
    // Posted after the answer, so the lease receives the denial before the interrupt.
    if (decision == ToolApprovalDecision::denyAndStop)
        stop();
}

} // namespace qv
