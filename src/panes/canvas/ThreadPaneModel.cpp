/*
 * Connects a chat thread's session to the pane's header, menu, composer and transcript. setSession
 * is the hub: it subscribes to the session, binds the composer's callbacks to it and copies the
 * thread into both views, and later session signals repeat the copying through syncBody. Edits
 * travel the other way, from the composer's callbacks straight to the session. The provider can be
 * chosen only while the session still allows switching, and that same test decides which menu
 * items are enabled.
 */
#include "ThreadPaneModel.h"

#include "panes/store/HandoffDraft.h"
#include "terminal/agents/AgentAvailability.h"
#include "ui/kit/ChatSelectPanelSpec.h"

namespace qv {

ThreadPaneModel::ThreadPaneModel(QObject* parent)
    : PaneCellModel(parent), m_composer(new ComposerViewModel(this)), m_transcript(new TranscriptListModel(this))
{
    m_composer->setConfiguration(ComposerConfiguration::threadPane());
    // The header offers the provider; the composer offers none.
    m_composer->setProviders({});
}

void ThreadPaneModel::setSession(ThreadSession* session)
{
    if (m_session == session)
        return;
    m_session = session;
    QList<QMetaObject::Connection> connections;
    if (session) {
        // The menu's enabling and the header follow the conversation.
        connections << connect(session, &ThreadSession::threadChanged, this, &ThreadPaneModel::threadChanged)
                    << connect(session, &ThreadSession::threadChanged, this, &ThreadPaneModel::refreshMenus)
                    << connect(session, &ThreadSession::threadChanged, this, &ThreadPaneModel::syncBody)
                    << connect(session, &ThreadSession::turnStartedAtChanged, this, &ThreadPaneModel::syncBody)
                    << connect(session, &ThreadSession::draftChanged, m_composer, &ComposerViewModel::draftSourceChanged)
                    << connect(session, &ThreadSession::attachmentsChanged, m_composer,
                               &ComposerViewModel::draftSourceChanged);
    }
    watchSession(std::move(connections));
    // The callbacks capture one particular session, so they must be bound anew for each. Binding
    // comes before syncBody so that the composer never receives the new thread while its callbacks
    // still lead to the old session.
    bindComposer();
    syncBody();
    emit sessionChanged();
    emit threadChanged();
}

void ThreadPaneModel::setAvailability(AgentAvailability* availability)
{
    // A null availability is allowed: readers then use the shared one. The signal goes out even
    // for the same object, so the provider menu is read afresh.
    m_availability = availability;
    emit threadChanged();
}

QString ThreadPaneModel::title() const
{
    return m_session ? m_session->displayTitle() : QString();
}

// Without a theme or a session this is an invalid QColor; unlike the terminal pane, it has no dark
// palette to fall back on.
QColor ThreadPaneModel::statusColor() const
{
    ThemePalette* palette = theme();
    if (!palette || !m_session)
        return {};
    switch (m_session->status()) {
    case ChatThreadStatus::idle: return palette->statusIdle();
    case ChatThreadStatus::running: return palette->statusRunning();
    case ChatThreadStatus::waiting: return palette->warning();
    case ChatThreadStatus::error: return palette->statusFailed();
    }
    return palette->statusIdle();
}

QString ThreadPaneModel::providerRawValue() const
{
    return m_session ? m_session->thread().provider().rawValue() : QString();
}

QString ThreadPaneModel::tokenLabel() const
{
    return m_session ? m_session->thread().usage().tokenLabel().value_or(QString()) : QString();
}

// False without a session, which lets providerMenuValue use m_session unchecked after
// showsProviderMenu has passed.
bool ThreadPaneModel::isDraft() const
{
    return m_session && m_session->canSwitchProvider();
}

bool ThreadPaneModel::showsProviderMenu() const
{
    const AgentAvailability& availability = m_availability ? *m_availability : AgentAvailability::shared();
    return isDraft() && !availability.availableChatAgents().isEmpty();
}

void ThreadPaneModel::setFocused(bool focused)
{
    if (m_focused == focused)
        return;
    m_focused = focused;
    if (focused) {
        // A growing number makes each gain of focus a new request. Starting from 4, a gain gives
        // 5, a loss leaves 5 and the next gain gives 6; a plain flag could not tell the two gains
        // apart. The early return above keeps a repeated true from counting twice.
        ++m_focusRequest;
        m_composer->setFocusRequest(m_focusRequest);
    }
    emit focusRequestChanged();
}

// Only a roomy header has the provider's name; the tight and cramped ones get an empty title.
QString ThreadPaneModel::providerTitle(PaneRoom room) const
{
    if (!m_session || room != PaneRoom::roomy)
        return QString();
    return m_session->thread().provider().shortName();
}

QList<ChatSelectRow> ThreadPaneModel::providerRows() const
{
    QList<ChatSelectRow> rows;
    if (!m_session)
        return rows;
    const AgentAvailability& availability = m_availability ? *m_availability : AgentAvailability::shared();
    const CodingAgent current = m_session->thread().provider();
    for (CodingAgent agent : availability.availableChatAgents()) {
        ChatSelectRow row;
        row.id = agent.rawValue();
        row.title = agent.displayName();
        row.detail = agent.vendor().value_or(QString());
        row.agent = agent;
        // If the current provider is not among the available agents, no row is selected.
        row.isSelected = agent == current;
        // The row keeps its own handle to the session and tests it on the click. A choice
        // therefore goes to the conversation the rows were built for, even if the pane has since
        // moved to another.
        row.action = [session = m_session, agent] {
            if (session)
                session->switchProvider(agent);
        };
        rows << row;
    }
    return rows;
}

void ThreadPaneModel::setRoomName(const QString& room)
{
    if (m_room == room)
        return;
    m_room = room;
    // The room affects the provider menu's title, so its change is announced as a thread change
    // and the header reads its values again.
    emit threadChanged();
}

QVariant ThreadPaneModel::providerMenuValue() const
{
    // An invalid QVariant, which QML sees as undefined, means there is no menu to show.
    if (!showsProviderMenu())
        return {};
    // Names other than these two count as roomy: "cramped" and "tight" give an empty title, while
    // "wide" or an empty string gives the provider's short name.
    const PaneRoom room = m_room == u"cramped" ? PaneRoom::cramped
                          : m_room == u"tight" ? PaneRoom::tight
                                               : PaneRoom::roomy;
    ChatSelectMenuSpec menu;
    menu.title = providerTitle(room);
    menu.help = QStringLiteral("Provider");
    menu.agent = m_session->thread().provider();
    menu.accessibilityName = QStringLiteral("Provider");
    menu.rows = providerRows();
    return QVariant::fromValue(menu);
}

void ThreadPaneModel::handOff()
{
    if (m_session && store())
        store()->setHandoffDraft(HandoffDraft::fromThread(*m_session, workspace()));
}

// Gives the composer access to the session's draft and actions through closures. They capture the
// session and not the model, and each tests it when called, because the composer may still hold
// them after the session is destroyed. Calling this with no session is valid and detaches the
// composer from the last one.
void ThreadPaneModel::bindComposer()
{
    QPointer<ThreadSession> session(m_session);
    ComposerDraftAccess access;
    // The draft access is filled in even without a session: reads then give empty values and
    // writes are dropped.
    access.text = [session] { return session ? session->draft() : QString(); };
    access.setText = [session](const QString& text) {
        if (session)
            session->setDraft(text);
    };
    access.attachments = [session] { return session ? session->attachments() : QList<LocalFileAttachment>(); };
    access.setAttachments = [session](const QList<LocalFileAttachment>& attachments) {
        if (session)
            session->setAttachments(attachments);
    };
    m_composer->bindDraft(std::move(access));

    ComposerCallbacks callbacks;
    // Without a session the callbacks stay unset, so the composer is handed empty ones in place of
    // those of the previous session.
    if (session) {
        callbacks.onSend = [session] {
            if (session)
                session->send();
        };
        callbacks.onStop = [session] {
            if (session)
                session->stop();
        };
        callbacks.onAttachFiles = [session](const QList<QUrl>& urls)
            -> Expected<QList<LocalFileAttachment>, ComposerAttachFailure> {
            // A vanished session is reported as a failure with no description, while a staging
            // error below carries its own text to the composer.
            if (!session)
                return unexpected(ComposerAttachFailure{});
            auto staged = session->attachFiles(urls);
            if (!staged)
                return unexpected(ComposerAttachFailure{staged.error().description()});
            return *staged;
        };
        callbacks.onRemoveAttachment = [session](const LocalFileAttachment& attachment) {
            if (session)
                session->removeAttachment(attachment);
        };
        callbacks.onSetMode = [session](ChatRunMode mode) {
            if (session)
                session->setMode(mode);
        };
        callbacks.onSetPlan = [session](bool plan) {
            if (session)
                session->setPlan(plan);
        };
        callbacks.onSetModel = [session](std::optional<QString> model) {
            if (session)
                session->setModel(model);
        };
        callbacks.onSetProviderOption = [session](const QString& id, const ChatProviderOptionValue& value) {
            if (session)
                session->setProviderOption(id, value);
        };
    }
    m_composer->setCallbacks(std::move(callbacks));
}

// Copies the session's state into the composer and the transcript, on a new session and on each
// change of the thread or of the turn's start. It is the single path by which the thread reaches
// them, so a new field of the thread that either must show belongs here.
void ThreadPaneModel::syncBody()
{
    if (!m_session)
        return;
    const ChatThread& thread = m_session->thread();
    m_composer->setThread(thread);
    m_composer->setEngine(thread.provider());
    m_composer->setWorkspacePath(m_session->workspacePath());
    // Set before the thread, so the transcript already knows the turn's start when it takes the
    // thread in.
    m_transcript->setTurnStartedAt(m_session->turnStartedAt());
    m_transcript->setThread(thread);
}

std::optional<QUuid> ThreadPaneModel::paneID() const
{
    return m_session ? std::optional<QUuid>(m_session->id()) : std::nullopt;
}

// Requires a session, which paneMenu ensures by testing paneID first. Enabling follows two flags.
// A blank, idle conversation has Stop, New Conversation and the hand-off all disabled. One with a
// reply under way, busy and no longer blank, has Stop and the hand-off enabled. Once it is idle
// again, Stop is disabled and New Conversation is enabled.
ContextMenuSpec ThreadPaneModel::buildMenu()
{
    const bool busy = m_session->isBusy();
    const bool blank = m_session->canSwitchProvider();
    // The hand-off needs the pane's store and workspace, so it goes through the model; Stop and
    // New Conversation need only the session and hold it directly.
    QPointer<ThreadPaneModel> self(this);
    QPointer<ThreadSession> session(m_session);

    ContextMenuSpec spec;
    spec.header = ContextMenuSpec::Header{m_session->displayTitle(), workspace().abbreviatedPath(), false};
    ContextMenuItem stop = ContextMenuItem::make("Stop", "stop.circle", std::nullopt, [session] {
        if (session)
            session->stop();
    });
    stop.isEnabled = busy;
    ContextMenuItem fresh = ContextMenuItem::make("New Conversation", "arrow.counterclockwise", std::nullopt, [session] {
        if (session)
            session->startNewThread();
    });
    fresh.isEnabled = !busy && !blank;
    const ContextMenuItem handoff = ContextMenuItem::handoffItem(!blank, [self] {
        if (self)
            self->handOff();
    });
    // Each list becomes one section, in the order shown. The path items use the session's
    // workspace path, while the header shows the abbreviated path of the pane's workspace.
    spec.sections << splitRows() << swapRows() << QList<ContextMenuItem>{handoff} << QList<ContextMenuItem>{stop, fresh}
                  << ContextMenuItem::pathItems(m_session->workspacePath()) << closeRows();
    return spec;
}

} // namespace qv
