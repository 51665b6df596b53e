/*
 * Runs each draft as one chat turn whose state lives in a shared Run. run() checks the input, gets
 * a folder, starts the engine and then arms the deadline; engine events gather text in the Run's
 * box until the finish event has it parsed. The finish and the deadline both answer through
 * settle(), which relies on its callers to test the settled flag first. m_runs holds the strong
 * references that keep started runs alive, while the callbacks hold weak ones.
 */
#include "AgentDraftRunner.h"

#include "agents/drafting/AgentDraftFolder.h"
#include "chat/ChatEngine.h"
#include "chat/ChatEngineProfile.h"
#include "chat/ChatTurnRequest.h"

#include <QPointer>

namespace qv {

// One draft turn: its engine, the reply gathered so far and how it is answered.
struct AgentDraftRunner::Run {
    std::shared_ptr<ChatEngine> engine;
    DraftBox box;
    std::optional<QString> lastError;
    bool settled = false;
    std::function<void()> cancelDeadline;
    Completion done;
};

AgentDraftRunner::AgentDraftRunner(QObject* parent) : AgentDraftRunner(Environment{}, parent) {}

AgentDraftRunner::AgentDraftRunner(Environment environment, QObject* parent)
    : QObject(parent), m_env(std::move(environment))
{
    if (!m_env.sleep)
        m_env.sleep = continuousSleep();
    if (!m_env.folder)
        m_env.folder = [] { return AgentDraftFolder::prepare(); };
}

AgentDraftRunner::~AgentDraftRunner()
{
    for (const std::shared_ptr<Run>& run : std::as_const(m_runs)) {
        if (run->cancelDeadline)
            run->cancelDeadline();
    }
}

std::optional<CodingAgent> AgentDraftRunner::chooseEngine(const QSet<QString>& installed)
{
    if (installed.contains(QStringLiteral("claude")))
        return CodingAgent::claude;
    if (installed.contains(QStringLiteral("codex")))
        return CodingAgent::codex;
    return std::nullopt;
}

void AgentDraftRunner::run(const QString& seed, CodingAgent engine, Completion done)
{
    const QString description = seed.trimmed();
    // The seed and the engine are checked before the folder is asked for, because preparing the
    // default folder also empties it.
    if (description.isEmpty())
        return done(unexpected(AgentDraftError::emptySeed()));
    if (!ChatEngineProfile::forAgent(engine))
        return done(unexpected(AgentDraftError::noChatEngine()));
    const auto folder = m_env.folder();
    if (!folder)
        return done(unexpected(AgentDraftError::folder(folder.error())));

    auto run = std::make_shared<Run>();
    run->engine = std::make_shared<ChatEngine>(engine);
    run->done = std::move(done);
    // A later run takes this handle over, so cancel() and isDrafting() follow the newest turn
    // only.
    m_engine = run->engine;

    ChatTurnRequest request;
    request.prompt = composeDraftPrompt(description);
    request.currentDirectory = *folder;
    request.mode = ChatRunMode::readOnly;
    request.plan = false;
    request.model = draftModel(engine);
    request.systemPrompt = agentDraftCharter();
    request.includePluginTools = true;

    // The Run owns the engine, so a callback that held the Run strongly would let the two keep
    // each other alive.
    const std::weak_ptr<Run> weakRun = run;
    QPointer<AgentDraftRunner> self(this);
    const auto started = run->engine->start(request, [self, weakRun](const ChatEngineEvent& event) {
        const std::shared_ptr<Run> run = weakRun.lock();
        if (!self || !run)
            return;
        using namespace ChatEngineEvents;
        if (const auto* error = std::get_if<Error>(&event)) {
            // An error is only remembered here; the turn is answered when it finishes or runs out
            // of time.
            run->lastError = error->message;
        } else if (const auto* delta = std::get_if<Delta>(&event)) {
            run->box.upsertBlock(delta->id, delta->text, true);
        } else if (const auto* upsert = std::get_if<Upsert>(&event)) {
            // Only assistant items with text count as the reply; items of other kinds never reach
            // the parser.
            if (upsert->item.kind == ChatItem::Kind::assistant && !upsert->item.text.isEmpty())
                run->box.upsertBlock(upsert->item.id, upsert->item.text, false);
        } else if (std::holds_alternative<Finished>(event) && !run->settled) {
            // A draft that parses wins over an error earlier in the turn.
            if (const std::optional<AgentDraft> draft = parseAgentDraft(run->box.text()))
                self->settle(run, *draft);
            else if (run->lastError)
                self->settle(run, unexpected(AgentDraftError::failed(*run->lastError)));
            else
                self->settle(run, unexpected(AgentDraftError::unreadable()));
        }
    });
    if (!started) {
        // A failed start never enters m_runs, so it is answered here directly instead of through
        // settle().
        if (m_engine == run->engine)
            m_engine.reset();
        return run->done(unexpected(AgentDraftError::engineStart(started.error())));
    }

    m_runs.append(run);
    run->cancelDeadline = m_env.sleep(m_env.deadline, [self, weakRun] {
        const std::shared_ptr<Run> run = weakRun.lock();
        if (self && run && !run->settled)
            self->settle(run, unexpected(AgentDraftError::failed(QString::fromUtf8(deadlineMessage))));
    });
}

void AgentDraftRunner::settle(const std::shared_ptr<Run>& run, const Expected<AgentDraft, AgentDraftError>& answer)
{
    run->settled = true;
    // The member is emptied before the canceller is called, so it cannot run a second time.
    if (run->cancelDeadline)
        std::exchange(run->cancelDeadline, {})();
    // After cancel() this run's engine is null, so a newer run's m_engine does not match and is
    // left alone.
    if (m_engine == run->engine)
        m_engine.reset();
    // Releasing the engine ends a child that is still running gracefully and delivers
    // nothing more of it.
    run->engine.reset();
    m_runs.removeOne(run);
    // The completion is called last, with the run already off the list and isDrafting() up to
    // date, so it may start another draft.
    const Completion done = std::move(run->done);
    done(answer);
}

void AgentDraftRunner::cancel()
{
    // The run keeps its engine: the shared handle goes with the last owner.
    if (!m_engine)
        return;
    // Both the Run's handle and m_engine are dropped, since either would keep the engine alive.
    // The Run stays in m_runs with its timer armed, so isDrafting() turns false at once while the
    // completion waits for the deadline.
    for (const std::shared_ptr<Run>& run : std::as_const(m_runs)) {
        if (run->engine == m_engine)
            run->engine.reset();
    }
    m_engine.reset();
}

} // namespace qv
