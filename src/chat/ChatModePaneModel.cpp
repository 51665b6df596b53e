#include "ChatModePaneModel.h"

#include "base/Preferences.h"
#include "chat/ChatStore.h"
#include "chat/ChatTurnRequest.h"
#include "chat/ComposerDraftStore.h"
#include "chat/LocalFileAttachment.h"
#include "telemetry/ModeSwitchTrace.h"
#include "telemetry/Perf.h"
#include "terminal/agents/AgentAvailability.h"

#include <QSet>

namespace qv {

ChatModePaneModel::ChatModePaneModel(QObject* parent)
    : QObject(parent), m_presenter(new ChatThreadPresenter(this))
{
    composer()->setConfiguration(ComposerConfiguration::chatPane());
    composer()->setFocusRequest(0);
    connect(m_presenter, &ChatThreadPresenter::streamChanged, this, &ChatModePaneModel::sync);
    bindComposer();
}

ChatModePaneModel::~ChatModePaneModel() = default;

ChatStore* ChatModePaneModel::chatStore() const
{
    return m_store;
}

void ChatModePaneModel::setChatStore(ChatStore* store)
{
    if (m_store == store)
        return;
    for (const QMetaObject::Connection& c : std::as_const(m_storeConnections))
        disconnect(c);
    m_storeConnections.clear();
    m_store = store;
    m_presenter->setStore(store);
    m_wasHydrated = store && store->isHydrated();
    if (store) {
        m_storeConnections << connect(store, &ChatStore::threadsChanged, this, &ChatModePaneModel::sync)
                           << connect(store, &ChatStore::turnStartedAtChanged, this, &ChatModePaneModel::sync)
                           << connect(store, &ChatStore::pendingApprovalsChanged, this, &ChatModePaneModel::sync)
                           << connect(store, &ChatStore::isHydratedChanged, this,
                                      &ChatModePaneModel::hydrationChanged)
                           << connect(store, &ChatStore::persistenceNoticeChanged, this,
                                      &ChatModePaneModel::persistenceNoticeChanged);
    }
    emit chatStoreChanged();
    emit persistenceNoticeChanged();
    sync();
}

QString ChatModePaneModel::persistenceNotice() const { return m_store ? m_store->persistenceNotice() : QString(); }

void ChatModePaneModel::setSelectedThreadID(const std::optional<QUuid>& id)
{
    if (m_selected == id)
        return;
    m_selected = id;
    sync();
}

QString ChatModePaneModel::selectedThreadText() const
{
    return m_selected ? m_selected->toString(QUuid::WithoutBraces) : QString();
}

void ChatModePaneModel::setSelectedThreadText(const QString& text)
{
    const QUuid id(text);
    setSelectedThreadID(id.isNull() ? std::nullopt : std::optional(id));
}

void ChatModePaneModel::setDrafts(ComposerDraftStore* drafts)
{
    m_drafts = drafts;
    m_presenter->setDrafts(drafts);
    sync();
}

void ChatModePaneModel::setAvailability(AgentAvailability* availability)
{
    m_availability = availability;
    sync();
}

void ChatModePaneModel::setPreferences(Preferences* preferences)
{
    m_preferences = preferences;
}

ComposerDraftStore& ChatModePaneModel::drafts() const
{
    return m_presenter->drafts();
}

AgentAvailability& ChatModePaneModel::availability() const
{
    return m_availability ? *m_availability : AgentAvailability::shared();
}

const ChatThread* ChatModePaneModel::resolvedThread() const
{
    if (!m_store)
        return nullptr;
    if (m_selected) {
        const ChatThread* selected = m_store->threadWithID(*m_selected);
        if (selected && selected->isGeneralChat())
            return selected;
    }
    const QList<ChatThread> general = m_store->generalThreads();
    return general.isEmpty() ? nullptr : m_store->threadWithID(general.first().id());
}

QString ChatModePaneModel::shownThreadText() const
{
    const std::optional<QUuid>& shown = m_presenter->shown();
    return shown ? shown->toString(QUuid::WithoutBraces) : QString();
}

bool ChatModePaneModel::isDraft() const
{
    const ChatThread* thread = resolvedThread();
    return thread && thread->items().isEmpty() && thread->status() != ChatThreadStatus::running
           && thread->status() != ChatThreadStatus::waiting;
}

void ChatModePaneModel::appear()
{
    ModeSwitchTrace::markPhase(u"ChatModePane.appear");
    availability().probe(false);
    requestChatIfNone(u"onAppear-created");
}

void ChatModePaneModel::hydrationChanged()
{
    const bool hydrated = m_store && m_store->isHydrated();
    const bool changed = hydrated != m_wasHydrated;
    m_wasHydrated = hydrated;
    sync();
    if (changed && hydrated)
        requestChatIfNone(u"hydration-created");
}

void ChatModePaneModel::requestChatIfNone(QStringView how)
{
    if (!m_store || !m_store->isHydrated() || resolvedThread())
        return;
    ModeSwitchTrace::note(u"chatDraft", how);
    emit newChatRequested();
}

void ChatModePaneModel::sync()
{
    Perf::bodyEval("ChatModePane");
    const ChatThread* thread = resolvedThread();
    m_presenter->present(thread);
    if (thread) {
        composer()->setEngine(thread->provider());
        composer()->setWorkspacePath(std::nullopt);
        composer()->setProviders(availability().availableChatAgents());
    }
    emit shownChanged();
}

void ChatModePaneModel::bindComposer()
{
    QPointer<ChatModePaneModel> self(this);
    ComposerCallbacks callbacks = m_presenter->sharedCallbacks();
    callbacks.onSend = [self] {
        if (self)
            self->send();
    };
    callbacks.onSetProvider = [self](CodingAgent agent) {
        if (self)
            self->setProvider(agent);
    };
    callbacks.onAttachFiles = [self](const QList<QUrl>& urls) -> Expected<QList<LocalFileAttachment>, ComposerAttachFailure> {
        if (!self)
            return unexpected(ComposerAttachFailure{});
        return self->attachFiles(urls);
    };
    composer()->setCallbacks(std::move(callbacks));
}

void ChatModePaneModel::send()
{
    const std::optional<QUuid> shown = m_presenter->shown();
    if (!m_store || !shown)
        return;
    const ComposerDraft draft = drafts().takeDraft(*shown);
    m_store->sendTurn(draft.text, draft.attachments, *shown, std::nullopt);
}

void ChatModePaneModel::setPlan(bool on)
{
    m_presenter->setPlan(on);
}

void ChatModePaneModel::setModel(const std::optional<QString>& model)
{
    if (m_store && m_presenter->shown())
        m_store->changeModel(model, *m_presenter->shown());
}

void ChatModePaneModel::setProvider(CodingAgent agent)
{
    if (m_store && m_presenter->shown())
        m_store->switchProvider(agent, *m_presenter->shown());
    // The default for the next general chat follows the choice even when this chat keeps
    // its provider because it already has items.
    Preferences& preferences = m_preferences ? *m_preferences : Preferences::standard();
    preferences.setText(kProviderKey, agent.rawValue());
}

Expected<QList<LocalFileAttachment>, ComposerAttachFailure> ChatModePaneModel::attachFiles(const QList<QUrl>& urls)
{
    return m_presenter->attachFiles(urls, m_store ? chatWorkingDirectoryPath(m_store->dataFolder()) : QString());
}

void ChatModePaneModel::removeAttachment(const LocalFileAttachment& attachment)
{
    m_presenter->removeAttachment(attachment);
}

} // namespace qv
