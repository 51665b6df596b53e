/*
 * Holds the state of the agent form and of the stage that drafts into it. submitTyped() moves the
 * stage to drafting and calls draftWithAI(), finishDraft() parks the answer and starts a short
 * timer, and applyDraft() copies it into the form and closes the stage. m_generation rises with
 * each submit and each cancel, and an answer carrying an older number is dropped. A service
 * record's id travels with its draft from m_stageRecord to m_formRecord, and a slot given up
 * without a save goes through discardRecord().
 */
#include "agents/editor/AgentProfileEditor.h"

#include "account/AuthAPI.h"
#include "account/AuthStore.h"
#include "agents/drafting/AgentAIClient.h"
#include "chat/ChatEngineProfile.h"
#include "terminal/agents/AgentAvailability.h"

#include <QNetworkAccessManager>

namespace qv {

namespace {

AgentAvailability& availabilityOf(const AgentProfileEditor::Environment& env)
{
    return env.availability ? *env.availability : AgentAvailability::shared();
}

// Best effort, with a token fresh for the call: a record the user can no longer create from
// is deleted on the service. A failure leaves it there and says nothing.
void deleteServiceRecord(QPointer<AuthStore> auth, QNetworkAccessManager* session, const QString& id)
{
    if (!auth)
        return;
    // Everything the request needs is captured by value and no editor is involved, so the deletion
    // can finish after the sheet has gone. The store is tested again inside because it may go
    // while the token is fetched.
    auth->validAccessToken([auth, session, id](Expected<QString, AuthAPIError> token) {
        if (!auth || !token || token->isEmpty())
            return;
        AgentAIClient::deleteAgent(id, *token, auth->api().environment(), session, [](auto) {});
    });
}

} // namespace

// The initialisers build on one another in the order the members are declared: m_env comes before
// m_auth and m_availability, which come before m_engine, and m_engine before m_choices. Moving a
// declaration in the header could make one read a member that is not set up yet.
AgentProfileEditor::AgentProfileEditor(std::optional<Profile> editing, SaveHandler onSave,
                                       std::function<void()> onCancel, Environment environment, QObject* parent)
    : QObject(parent),
      m_editing(editing.has_value()),
      m_onSave(std::move(onSave)),
      m_onCancel(std::move(onCancel)),
      m_env(std::move(environment)),
      m_auth(m_env.auth),
      m_availability(&availabilityOf(m_env)),
      m_name(editing ? editing->name : QString()),
      m_engine(editing ? editing->engine : defaultEngine(*m_availability)),
      m_brief(editing ? editing->brief : QString()),
      m_choices(*m_availability, m_engine),
      m_runner(m_env.runner)
{
    m_handOff.setSingleShot(true);
    m_handOff.setInterval(m_env.handOff);
    connect(&m_handOff, &QTimer::timeout, this, [this] {
        // Back or a new draft since the greeting: nothing to hand over.
        if (m_phase == StagePhase::done)
            applyDraft(m_drafted);
    });
    // The chips and the stage's engine name follow the probe; the default engine does not.
    connect(m_availability, &AgentAvailability::installedChanged, this, &AgentProfileEditor::stageChanged);
    // Signing in or out changes who would draft, and with it the engine name in the subtitle.
    if (m_auth)
        connect(m_auth, &AuthStore::phaseChanged, this, &AgentProfileEditor::stageChanged);
    if (m_auth)
        connect(m_auth, &AuthStore::signingBackInChanged, this, &AgentProfileEditor::stageChanged);
    // The probe starts after the connections are made, so what it reports reaches the stage.
    m_availability->probe(false);
}

AgentProfileEditor::~AgentProfileEditor()
{
    // The sheet is going: a local draft's child ends with the runner, and nothing left here
    // can be created from any more.
    m_runner.cancel();
    // A draft that reached the stage but not the form is dropped whether or not the user saved.
    discardRecord(m_stageRecord);
    if (!m_saved)
        discardRecord(m_formRecord);
}

void AgentProfileEditor::setName(const QString& name)
{
    if (name == m_name)
        return;
    m_name = name;
    emit nameChanged();
}

void AgentProfileEditor::setEngine(CodingAgent engine)
{
    if (engine == m_engine)
        return;
    m_engine = engine;
    // The chip model keeps its own copy of the selection, so it is updated before the signals go
    // out.
    m_choices.setSelected(engine);
    emit engineChanged();
    // The selected engine takes part in localDraftEngine(), so the name shown on the stage may
    // change too.
    emit stageChanged();
}

void AgentProfileEditor::setEngineRaw(const QString& raw)
{
    if (const std::optional<CodingAgent> agent = CodingAgent::fromRawValue(raw))
        setEngine(*agent);
}

void AgentProfileEditor::setBrief(const QString& brief)
{
    if (brief == m_brief)
        return;
    m_brief = brief;
    emit briefChanged();
}

bool AgentProfileEditor::canSave() const
{
    // A name of spaces only counts as blank; save() trims in the same way before handing the name
    // over.
    return !m_name.trimmed().isEmpty();
}

CodingAgent AgentProfileEditor::defaultEngine(const AgentAvailability& availability)
{
    const QList<CodingAgent> choices = availability.codingAgentsInstalledFirst();
    if (choices.isEmpty())
        return CodingAgent::claude;
    // Before a probe the installed set says nothing yet, so the first choice in the list stands
    // in.
    if (!availability.hasProbed())
        return choices.constFirst();
    for (CodingAgent agent : choices) {
        if (availability.installed().contains(agent))
            return agent;
    }
    return choices.constFirst();
}

std::optional<CodingAgent> AgentProfileEditor::localDraftEngine() const
{
    // Being installed is not enough: the engine also needs a chat profile, or
    // AgentDraftRunner::run() would refuse it. With an engine selected that has no profile and
    // only "codex" installed, the draft goes to Codex.
    if (ChatEngineProfile::forAgent(m_engine) && m_availability->isAvailable(m_engine))
        return m_engine;
    const QStringList raw = m_availability->installedRawValues();
    return AgentDraftRunner::chooseEngine(QSet<QString>(raw.begin(), raw.end()));
}

bool AgentProfileEditor::signedIn() const
{
    // A true answer also means m_auth is not null, which draftWithAI() and stageSubtitle() rely on
    // when they use it unchecked.
    return m_auth && m_auth->phase() == AuthStore::Phase::signedIn;
}

std::optional<QString> AgentProfileEditor::draftingEngineName() const
{
    if (signedIn())
        return QString::fromUtf8(kServiceEngineName);
    if (const std::optional<CodingAgent> engine = localDraftEngine())
        return engine->displayName();
    return std::nullopt;
}

QNetworkAccessManager* AgentProfileEditor::session() const
{
    // The pointer is captured by replies that can arrive after the editor has gone, so the manager
    // has to outlive the requests and not just the sheet.
    if (m_env.session)
        return m_env.session;
    if (m_auth && m_auth->api().session())
        return m_auth->api().session();
    return AuthAPI::sharedSession();
}

void AgentProfileEditor::save()
{
    if (!canSave())
        return;
    // The name goes out trimmed and the brief exactly as typed. Without a handler the result is
    // none, which counts as saved.
    const std::optional<QString> refused = m_onSave ? m_onSave(m_name.trimmed(), m_engine, m_brief) : std::nullopt;
    if (refused) {
        // The form stays as typed so the user can mend it and save again.
        setSaveError(*refused);
        return;
    }
    // The destructor reads this flag to decide whether the form's record is deleted.
    m_saved = true;
    // The new agent came from this draft: its record stays on the service.
    m_formRecord.reset();
    setSaveError(QString());
}

void AgentProfileEditor::cancel()
{
    // Only the owner is told; the draft in flight and the records are dealt with when the editor
    // is destroyed.
    if (m_onCancel)
        m_onCancel();
}

void AgentProfileEditor::setSaveError(const QString& error)
{
    if (error == m_saveError)
        return;
    m_saveError = error;
    emit saveErrorChanged();
}

void AgentProfileEditor::openVoice()
{
    if (m_editing || m_voiceOpen)
        return;
    m_voiceOpen = true;
    emit voiceOpenChanged();
}

void AgentProfileEditor::closeVoice()
{
    // The draft is cancelled before its record is dropped, so neither the timer nor a late answer
    // can fill the form afterwards.
    cancelStage();
    discardRecord(m_stageRecord);
    if (m_voiceOpen) {
        m_voiceOpen = false;
        emit voiceOpenChanged();
    }
    emit focusNameRequested();
}

void AgentProfileEditor::cancelStage()
{
    // Raising the number disowns an answer still on its way. A submit that took number 5 and is
    // followed by Back leaves 6 here, so the answer marked 5 no longer matches in finishDraft().
    ++m_generation;
    m_handOff.stop();
    m_runner.cancel();
    setStage(StagePhase::idle);
}

void AgentProfileEditor::submitTyped(const QString& text)
{
    const QString seed = text.trimmed();
    if (seed.isEmpty() || !typedEnabled())
        return;
    m_transcript = seed;
    const quint64 generation = ++m_generation;
    // The stage changes before the draft is asked for, because draftWithAI() may answer at once.
    // Set afterwards, "drafting" would cover the error already shown.
    setStage(StagePhase::drafting);
    QPointer<AgentProfileEditor> self(this);
    // The store and the network manager are fetched now because the callback may find the editor
    // gone and still need them to delete a record.
    QPointer<AuthStore> auth = m_auth;
    QNetworkAccessManager* net = session();
    draftWithAI(seed, [self, generation, auth, net](const Expected<AgentDraft, QString>& answer) {
        if (self)
            return self->finishDraft(generation, answer);
        // The sheet went while the service drafted: nobody can create from its record.
        if (answer && answer->apiAgentId)
            deleteServiceRecord(auth, net, *answer->apiAgentId);
    });
}

void AgentProfileEditor::finishDraft(quint64 generation, const Expected<AgentDraft, QString>& answer)
{
    // A late success may still carry a service record, which is deleted here; a late failure needs
    // nothing.
    if (generation != m_generation) {
        std::optional<QString> late = answer ? answer->apiAgentId : std::nullopt;
        discardRecord(late);
        return;
    }
    if (!answer) {
        m_error = answer.error();
        setStage(StagePhase::error);
        return;
    }
    // A newer draft replaces one still waiting on the stage.
    discardRecord(m_stageRecord);
    m_stageRecord = answer->apiAgentId;
    m_drafted = *answer;
    setStage(StagePhase::done);
    // The answer waits in m_drafted during the greeting, and the timer then passes it to
    // applyDraft() if the stage is still done.
    m_handOff.start();
}

void AgentProfileEditor::applyDraft(const AgentDraft& draft)
{
    // A name the user typed wins over the drafted one, but the brief is replaced even when it has
    // text.
    if (m_name.trimmed().isEmpty())
        setName(draft.name);
    setBrief(draft.brief);
    // The form now holds this draft: an earlier draft's record can no longer be created from.
    if (m_formRecord != m_stageRecord)
        discardRecord(m_formRecord);
    // The id has to leave the stage slot before closeVoice(), which deletes whatever record it
    // finds there.
    m_formRecord = std::exchange(m_stageRecord, std::nullopt);
    closeVoice();
}

void AgentProfileEditor::draftWithAI(const QString& seed, DraftCompletion done)
{
    if (signedIn()) {
        QPointer<AuthStore> auth = m_auth;
        QNetworkAccessManager* net = session();
        // These callbacks do not capture the editor, so `done` still runs after the sheet has gone
        // and submitTyped() can clean up the record it receives.
        m_auth->validAccessToken([auth, net, seed, done](Expected<QString, AuthAPIError> token) {
            if (!token)
                return done(unexpected(token.error().errorDescription()));
            if (!auth)
                return done(unexpected(AgentAIClientError::of(AgentAIClientError::Kind::notSignedIn).message()));
            // A draft only: the agent is made here, on this computer, when the user saves.
            AgentAIClient::createAgent(seed, std::nullopt, false, *token, auth->api().environment(), net,
                                       [done](Expected<AgentAICreateData, AgentAIClientError> reply) {
                                           if (!reply)
                                               return done(unexpected(reply.error().message()));
                                           const RemoteAgentDraft& draft = reply->draft;
                                           AgentDraft out;
                                           out.name = draft.name;
                                           // A blank description gives way to the system prompt,
                                           // so a description of two spaces yields the prompt as
                                           // the brief.
                                           out.brief = draft.description.trimmed().isEmpty() ? draft.systemPrompt
                                                                                            : draft.description;
                                           if (reply->agent)
                                               out.apiAgentId = reply->agent->id;
                                           done(out);
                                       });
        });
        return;
    }
    // Local drafting is for users who are not signed in; a failed service draft reports its error
    // and does not fall back to this.
    if (const std::optional<CodingAgent> engine = localDraftEngine()) {
        m_runner.run(seed, *engine, [done](const Expected<AgentDraft, AgentDraftError>& answer) {
            if (!answer)
                return done(unexpected(answer.error().message()));
            done(*answer);
        });
        return;
    }
    // With no session and no local engine the caller is answered before this returns.
    done(unexpected(AgentDraftError::notSignedIn().message()));
}

void AgentProfileEditor::discardRecord(std::optional<QString>& id)
{
    if (!id)
        return;
    // The slot is emptied as the id is passed on, so a later call, such as the destructor's, does
    // not ask for the same deletion again.
    deleteServiceRecord(m_auth, session(), *std::exchange(id, std::nullopt));
}

void AgentProfileEditor::setStage(StagePhase phase)
{
    m_phase = phase;
    // The signal goes out even when the phase is unchanged, since one signal serves all the
    // stage's texts and these can change without it.
    emit stageChanged();
}

QString AgentProfileEditor::stagePhaseName() const
{
    switch (m_phase) {
    case StagePhase::idle: return QStringLiteral("idle");
    case StagePhase::drafting: return QStringLiteral("drafting");
    case StagePhase::done: return QStringLiteral("done");
    case StagePhase::error: return QStringLiteral("error");
    }
    // Reached only by a value outside the enum; the switch has no default, so a compiler can warn
    // when a new phase is not handled.
    return {};
}

QString AgentProfileEditor::stageTitle() const
{
    switch (m_phase) {
    case StagePhase::idle: return QStringLiteral("Click the orb to talk.");
    case StagePhase::drafting: return QString::fromUtf8("Writing the brief\u2026");
    // The greeting uses the drafted name and not the form's. If the user had typed "Otto" and the
    // draft says "Nova", the stage reads "Meet Nova." and the form keeps "Otto".
    case StagePhase::done: return QStringLiteral("Meet ") + m_drafted.name + QLatin1Char('.');
    case StagePhase::error: return m_error;
    }
    return {};
}

QString AgentProfileEditor::stageSubtitle() const
{
    switch (m_phase) {
    case StagePhase::idle: return QStringLiteral("Say what this agent is for. Or type it below.");
    case StagePhase::drafting:
        // A draft by the service waits for the session's token first.
        if (signedIn() && m_auth->signingBackIn())
            return QStringLiteral("Signing you back in");
        // The name is worked out afresh on each read, so it follows a sign-in or a change of
        // engine during the draft.
        if (const std::optional<QString> engine = draftingEngineName())
            return *engine + QStringLiteral(" is naming it and drafting the charter.");
        return QStringLiteral("Naming it and drafting the charter.");
    case StagePhase::done: return QStringLiteral("Filling in the form.");
    case StagePhase::error: return QStringLiteral("Click the orb to try again, or type it below.");
    }
    return {};
}

QString AgentProfileEditor::stageFootnote() const
{
    return QStringLiteral("Nothing is saved until you press Create Agent.");
}

QString AgentProfileEditor::stageTranscriptLine() const
{
    // The sentence stays in m_transcript after a cancel, so the idle phase has to hide it.
    if (m_phase == StagePhase::idle || m_transcript.isEmpty())
        return {};
    return QChar(0x201C) + m_transcript + QChar(0x201D);
}

} // namespace qv
