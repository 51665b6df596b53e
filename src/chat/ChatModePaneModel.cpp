#include "ChatModePaneModel.h"

#include "base/FileOps.h"
#include "base/Preferences.h"
#include "chat/ChatEngineProfile.h"
#include "chat/ChatStore.h"
#include "chat/ChatThreadStream.h"
#include "chat/ChatTurnRequest.h"
#include "chat/ComposerDraftBinding.h"
#include "chat/ComposerDraftStore.h"
#include "chat/LocalFileAttachment.h"
#include "chat/LocalFileManager.h"
#include "chat/LocalFilePath.h"
#include "telemetry/ModeSwitchTrace.h"
#include "telemetry/Perf.h"
#include "terminal/agents/AgentAvailability.h"

#include <QSet>

namespace qv {

ChatModePaneModel::ChatModePaneModel(QObject* parent)
    : QObject(parent), m_composer(new ComposerViewModel(this)), m_transcript(new TranscriptListModel(this))
{
    m_composer->setConfiguration(ComposerConfiguration::chatPane());
    m_composer->setFocusRequest(0);
    // A general chat's turn may wait on a plugin's approval: its card answers through the store.
    connect(m_transcript, &TranscriptListModel::approvalDecided, this, [this](ToolApprovalDecision decision) {
        if (m_store && m_shown)
            m_store->resolveToolApproval(*m_shown, decision);
    });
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
    m_wasHydrated = store && store->isHydrated();
    if (store) {
        m_storeConnections << connect(store, &ChatStore::threadsChanged, this, &ChatModePaneModel::sync)
                           << connect(store, &ChatStore::turnStartedAtChanged, this, &ChatModePaneModel::sync)
                           << connect(store, &ChatStore::pendingApprovalsChanged, this, &ChatModePaneModel::sync)
                           << connect(store, &ChatStore::isHydratedChanged, this,
                                      &ChatModePaneModel::hydrationChanged);
    }
    emit chatStoreChanged();
    sync();
}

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
    m_shown.reset();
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
    return m_drafts ? *m_drafts : ComposerDraftStore::shared();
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
    return m_shown ? m_shown->toString(QUuid::WithoutBraces) : QString();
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
    const std::optional<QUuid> shown = thread ? std::optional(thread->id()) : std::nullopt;
    if (shown != m_shown) {
        m_shown = shown;
        disconnect(m_streamConnection);
        if (m_store && shown)
            m_streamConnection = connect(m_store->threadStream(*shown), &ChatThreadStream::versionChanged, this,
                                         &ChatModePaneModel::sync);
        // The composer lets go of the old chat's draft before its binding goes.
        m_composer->bindDraft(ComposerDraftAccess{});
        m_draft.reset();
        if (shown) {
            m_draft = std::make_unique<ComposerDraftBinding>(drafts(), *shown);
            m_composer->bindDraft(*m_draft);
        }
    }
    if (thread) {
        m_composer->setThread(*thread);
        m_composer->setEngine(thread->provider());
        m_composer->setWorkspacePath(std::nullopt);
        m_composer->setProviders(availability().availableChatAgents());
        const ChatUsage& usage = thread->usage();
        m_composer->setUsageLabel(usage.inputTokens + usage.outputTokens >= 1 ? usage.tokenLabel() : std::nullopt);
        const auto started = m_store->turnStartedAt().constFind(thread->id());
        m_transcript->setTurnStartedAt(started == m_store->turnStartedAt().constEnd() ? std::nullopt
                                                                                       : std::optional(*started));
        const auto approval = m_store->pendingApprovals().constFind(thread->id());
        m_transcript->setApproval(approval == m_store->pendingApprovals().constEnd() ? std::nullopt
                                                                                     : std::optional(*approval));
        m_transcript->setThread(*thread);
    }
    emit shownChanged();
}

void ChatModePaneModel::bindComposer()
{
    QPointer<ChatModePaneModel> self(this);
    ComposerCallbacks callbacks;
    callbacks.onSend = [self] {
        if (self)
            self->send();
    };
    callbacks.onStop = [self] {
        if (self && self->m_store && self->m_shown)
            self->m_store->stopTurn(*self->m_shown);
    };
    callbacks.onSetMode = [self](ChatRunMode mode) {
        if (self && self->m_store && self->m_shown)
            self->m_store->changeMode(mode, *self->m_shown);
    };
    callbacks.onSetPlan = [self](bool on) {
        if (self)
            self->setPlan(on);
    };
    callbacks.onSetModel = [self](std::optional<QString> model) {
        if (self)
            self->setModel(model);
    };
    callbacks.onSetProvider = [self](CodingAgent agent) {
        if (self)
            self->setProvider(agent);
    };
    callbacks.onSetProviderOption = [self](const QString& id, const ChatProviderOptionValue& value) {
        if (self && self->m_store && self->m_shown)
            self->m_store->changeProviderOption(id, value, *self->m_shown);
    };
    callbacks.onAttachFiles = [self](const QList<QUrl>& urls) -> Expected<QList<LocalFileAttachment>, ComposerAttachFailure> {
        if (!self)
            return unexpected(ComposerAttachFailure{});
        return self->attachFiles(urls);
    };
    callbacks.onRemoveAttachment = [self](const LocalFileAttachment& attachment) {
        if (self)
            self->removeAttachment(attachment);
    };
    m_composer->setCallbacks(std::move(callbacks));
}

void ChatModePaneModel::send()
{
    if (!m_store || !m_shown)
        return;
    const QUuid id = *m_shown;
    const ComposerDraft draft = drafts().takeDraft(id);
    m_store->sendTurn(draft.text, draft.attachments, id, std::nullopt);
}

void ChatModePaneModel::setPlan(bool on)
{
    const ChatThread* thread = resolvedThread();
    if (!m_store || !thread)
        return;
    if (on) {
        const std::optional<ChatEngineProfile> profile = ChatEngineProfile::forAgent(thread->provider());
        if (!profile || !profile->supportsPlan)
            return;
    }
    m_store->setPlan(thread->id(), on);
    m_store->saveNow(false);
}

void ChatModePaneModel::setModel(const std::optional<QString>& model)
{
    if (m_store && m_shown)
        m_store->changeModel(model, *m_shown);
}

void ChatModePaneModel::setProvider(CodingAgent agent)
{
    if (m_store && m_shown)
        m_store->switchProvider(agent, *m_shown);
    // The default for the next general chat follows the choice even when this chat keeps
    // its provider because it already has items.
    Preferences& preferences = m_preferences ? *m_preferences : Preferences::standard();
    preferences.setText(kProviderKey, agent.rawValue());
}

QString ChatModePaneModel::dataFolder() const
{
    if (!m_store)
        return {};
    return m_store->dataFolder();
}

Expected<QList<LocalFileAttachment>, ComposerAttachFailure> ChatModePaneModel::attachFiles(const QList<QUrl>& urls)
{
    const ChatThread* thread = resolvedThread();
    const QString base = dataFolder();
    if (!thread || base.isEmpty())
        return unexpected(ComposerAttachFailure{});
    QSet<QString> reserved;
    for (const ChatItem& item : thread->items())
        for (const LocalFileAttachment& attachment : item.attachments)
            reserved.insert(attachment.path);
    auto staged = LocalFileAttachment::stage(urls, thread->id(), chatWorkingDirectoryPath(base), reserved, base,
                                             LocalFileManager::defaultManager());
    if (!staged)
        return unexpected(ComposerAttachFailure{staged.error().description()});
    return *staged;
}

void ChatModePaneModel::removeAttachment(const LocalFileAttachment& attachment)
{
    const QString base = dataFolder();
    if (!m_shown || base.isEmpty())
        return;
    // Only our own staged copy goes; a file the user attached from elsewhere stays.
    if (pathIsInside(attachment.path, LocalFileAttachment::stagingFolder(*m_shown, base)))
        removeItemIfPresent(LocalFilePath::standardized(attachment.path));
}

} // namespace qv
