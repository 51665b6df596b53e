/*
 * Drives the agent in a pane by asking a service, turn after turn, what to type next. engage()
 * starts a run and schedules look(), which repeats each tick until the pane has settled; then
 * takeTurn() gets a token, askService() sends the request and apply() types a prompt, waits or
 * ends the run. Delivery and waiting lead back to look(). Callbacks carry the number of their run
 * and are dropped once isCurrent() refuses it. m_cancelInFlight holds the one pending pause or
 * request. A registry maps pane ids to controllers made on demand.
 */
#include "autopilot/AutoPilotController.h"

#include "account/AuthStore.h"
#include "notifications/AgentRunEvent.h"
#include "notifications/AgentRunEventBus.h"
#include "telemetry/analytics/Analytics.h"
#include "terminal/session/SessionTimerSource.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <utility>

namespace qv {

namespace {

QHash<QUuid, AutoPilotController*>& registry()
{
    // Holds plain pointers and does not own them. A controller takes itself out in its destructor,
    // so an entry does not dangle.
    static QHash<QUuid, AutoPilotController*> controllers;
    return controllers;
}

void pruneRegistry()
{
    auto& controllers = registry();
    for (auto it = controllers.begin(); it != controllers.end();) {
        // pane() turns null once the pane is destroyed. The entry is erased at once, while
        // deleteLater() leaves a controller that is still on the call stack alive until control
        // returns to the event loop.
        if (!it.value()->pane()) {
            it.value()->deleteLater();
            it = controllers.erase(it);
        } else {
            ++it;
        }
    }
}

QPointer<AuthStore>& appSignInStore()
{
    // A guarded pointer, so a destroyed store reads as null and new controllers start without one.
    static QPointer<AuthStore> store;
    return store;
}

// The terminal's bracketed paste markers: a program that supports them takes the text between as
// one paste, line feeds included.
const QString kBracketOpen = QStringLiteral("\x1b[200~");
const QString kBracketClose = QStringLiteral("\x1b[201~");

} // namespace

AutoPilotClock AutoPilotClock::real()
{
    SessionTimerSource& timers = SessionTimerSource::system();
    AutoPilotClock clock;
    clock.now = [&timers] { return timers.now(); };
    clock.pause = [&timers](double seconds, std::function<void()> elapsed) {
        // Rounds up so that a pause is not cut short: 0.0004 s becomes 1 ms, not 0. Negative times
        // become 0.
        const auto delay = std::chrono::milliseconds(qint64(std::ceil(std::max(0.0, seconds) * 1000)));
        return timers.schedule(delay, std::move(elapsed));
    };
    return clock;
}

AutoPilotController::AutoPilotController(AutoPilotPane* pane, std::shared_ptr<AutoPilotTurnService> service,
                                         AgentRunEventSubject& events, Tuning tuning, Clock clock, QObject* parent)
    : QObject(parent), m_pane(pane), m_service(std::move(service)), m_events(events), m_tuning(tuning),
      m_clock(std::move(clock))
{
}

AutoPilotController::~AutoPilotController()
{
    // Stops the pending pause or request first, so nothing is left running for an object that is
    // going away.
    cancelRun();
    auto& controllers = registry();
    // Searched by value because the pane, and with it the key, may be gone. A controller made
    // outside controllerFor() is simply not found.
    for (auto it = controllers.begin(); it != controllers.end(); ++it) {
        if (it.value() == this) {
            controllers.erase(it);
            break;
        }
    }
}

// --- Registry

AutoPilotController* AutoPilotController::controllerFor(AutoPilotPane* pane)
{
    // Pruned before the lookup, so an entry whose pane has gone cannot be handed out.
    pruneRegistry();
    if (!pane)
        return nullptr;
    auto& controllers = registry();
    if (AutoPilotController* existing = controllers.value(pane->paneID()))
        return existing;
    // Made without a parent; the connection to the pane's destroyed signal below ends its life.
    auto* made = new AutoPilotController(pane, std::make_shared<AutoPilotClient>(), AgentRunEventBus::shared().events());
    // The store is read at creation, so a later setSignInStore() does not reach controllers that
    // already exist.
    made->setAuthStore(signInStore());
    controllers.insert(pane->paneID(), made);
    // A closed pane takes its controller with it at once: its run must not outlive the pane
    // in isDriving, nor wait for the next lookup to be pruned.
    connect(pane, &QObject::destroyed, made, [made] {
        // When destroyed is emitted the pane is already down to its QObject part, so its paneID()
        // can no longer be asked; the entry is found by controller instead.
        auto& held = registry();
        for (auto it = held.begin(); it != held.end(); ++it) {
            if (it.value() == made) {
                held.erase(it);
                break;
            }
        }
        made->cancelRun();
        made->deleteLater();
    });
    return made;
}

void AutoPilotController::setSignInStore(AuthStore* store)
{
    appSignInStore() = store;
}

AuthStore* AutoPilotController::signInStore()
{
    return appSignInStore();
}

bool AutoPilotController::isDriving(const QUuid& paneID)
{
    // An unknown id gives a null pointer, which counts as not driving.
    const AutoPilotController* controller = registry().value(paneID);
    return controller && controller->phase().isLive();
}

qsizetype AutoPilotController::registeredCount()
{
    pruneRegistry();
    return registry().size();
}

AutoPilotController::TokenProvider AutoPilotController::tokenProvider(AuthStore* store)
{
    QPointer<AuthStore> held(store);
    return [held](TokenCompletion done) {
        if (!held)
            return done(unexpected(AutoPilotFailure(AutoPilotClientError::of(AutoPilotClientError::Kind::notSignedIn))));
        // Read before the token is asked for, so the request goes to the environment that was
        // current when the turn began, even if the token takes a while.
        const AuthEnvironment environment = held->api().environment();
        held->validAccessToken([done = std::move(done), environment](Expected<QString, AuthAPIError> token) {
            // Passed on as plain text, which fail() treats as final: a token that cannot be had
            // ends the run without retries.
            if (!token)
                return done(unexpected(AutoPilotFailure(token.error().errorDescription())));
            done(Credentials{*token, environment});
        });
    };
}

// --- Operations

void AutoPilotController::engage(const QString& mode, const QString& task)
{
    // An unknown mode string starts nothing and leaves a current run alone.
    if (const auto known = AutoPilotModes::fromRawValue(mode))
        engage(*known, task, m_authStore.data());
}

void AutoPilotController::setAuthStore(AuthStore* store)
{
    m_authStore = store;
}

AuthStore* AutoPilotController::authStore() const
{
    return m_authStore;
}

void AutoPilotController::engage(AutoPilotMode mode, const QString& task, AuthStore* store)
{
    // The inner engage() may refuse, for an empty task or a shell pane, and then the number stays
    // the same. If run 3 was active and is still 3 afterwards, no second sign-out watch is added.
    const RunID before = m_runID;
    engage(mode, task, tokenProvider(store));
    if (!store || m_runID == 0 || m_runID == before)
        return;
    // Signing out ends the run now, not at its next request.
    const RunID run = m_runID;
    // The watch carries its run number, so finish() ignores it if another run has taken over.
    QPointer<AuthStore> held(store);
    m_signOutWatch = connect(store, &AuthStore::phaseChanged, this, [this, run, held] {
        if (held && held->phase() != AuthStore::Phase::signedIn)
            finish(run, AutoPilotPhase::stuck(QString::fromLatin1(kSignedOut)));
    });
}

void AutoPilotController::engage(AutoPilotMode mode, const QString& task, TokenProvider tokenProvider)
{
    // The checks here come before cancelRun(), so a refused call does not stop the run in
    // progress.
    const QString trimmed = task.trimmed();
    if (mode == AutoPilotMode::task && trimmed.isEmpty())
        return;
    if (!m_pane)
        return;
    // Typing the service's text into a shell would run it as commands.
    if (m_pane->agent() == CodingAgent::shell)
        return;

    cancelRun();
    // Numbers count up and are not reused, which lets a late callback be told from the current
    // run. 0 stands for no run.
    const RunID run = ++m_lastRunID;
    m_runID = run;

    setMode(mode);
    setTask(mode == AutoPilotMode::task ? trimmed : QString());
    // Task mode has the user's task as its objective throughout. The other modes begin with their
    // opening objective, or an empty one, and take later ones from the service.
    setObjective(mode == AutoPilotMode::task ? trimmed : AutoPilotModes::openingObjective(mode).value_or(QString()));
    m_tokenProvider = std::move(tokenProvider);
    // Remembered so that look() can end the run if the pane switches to another agent.
    m_engineID = m_pane->agent().rawValue();

    setTurnsSent(0);
    setObjectivesCompleted(0);
    m_recentPrompts.clear();
    m_finishedObjectives.clear();
    m_consecutiveWaits = 0;
    m_consecutiveFailures = 0;
    m_signalled = false;
    setLastReason(QString::fromLatin1(kWatching));

    const TimePoint t = now();
    m_lastActivityAt = t;
    // Taken as the baseline, so output from before the run does not count as new activity.
    m_lastSeenOutputSeq = m_pane->outputSequence();
    m_nextEligibleAt = t + seconds(m_tuning.firstTurnDelay);
    // Has to come before the first look, since isCurrent() also requires a live phase.
    setPhase(AutoPilotPhase::observing());

    const QUuid paneID = m_pane->paneID();
    QPointer<AutoPilotController> self(this);
    // Events for other panes are dropped here. The rest are queued, so receive() runs from the
    // event loop and not inside the publisher's call; the controller and run are checked again
    // then, as either may have changed.
    m_eventSubscription = m_events.subscribe([self, run, paneID](const AgentRunEvent& event) {
        if (!self || event.target.id != paneID)
            return;
        QMetaObject::invokeMethod(
            self.data(), [self, run, event] {
                if (self)
                    self->receive(run, event);
            },
            Qt::QueuedConnection);
    });
    scheduleLook(run);
    Analytics::capture(AnalyticsEvent::autopilotEngaged,
                       {{QStringLiteral("mode"), AnalyticsValue::string(AutoPilotModes::rawValue(mode))}});
}

void AutoPilotController::disengage()
{
    // Does not go through finish(), so a run the user switches off reports no outcome.
    cancelRun();
    setPhase(AutoPilotPhase::off());
}

void AutoPilotController::dismiss()
{
    // Clears an ended phase from view; a live run has to be stopped with disengage().
    if (!m_phase.isLive())
        setPhase(AutoPilotPhase::off());
}

// --- The run

bool AutoPilotController::isCurrent(RunID run) const
{
    // A callback from run 4 that arrives after run 5 has started fails the comparison and must
    // change nothing.
    return run != 0 && run == m_runID && m_phase.isLive();
}

std::chrono::steady_clock::duration AutoPilotController::seconds(double s) const
{
    return std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(s));
}

void AutoPilotController::scheduleLook(RunID run)
{
    QPointer<AutoPilotController> self(this);
    // One pause at a time: look() schedules the next itself, so ticks do not pile up behind a slow
    // turn.
    m_cancelInFlight = m_clock.pause(m_tuning.tick, [self, run] {
        if (self)
            self->look(run);
    });
}

void AutoPilotController::continueLoop(RunID run)
{
    if (isCurrent(run))
        scheduleLook(run);
}

void AutoPilotController::look(RunID run)
{
    if (!isCurrent(run))
        return;
    // This pause has just elapsed, so there is nothing left to cancel.
    m_cancelInFlight = nullptr;
    // A stopped process ends the run when the pane is down to a shell. With another agent the run
    // goes on, because sendPrompt() can restart the pane.
    if (!m_pane || (!m_pane->isRunning() && m_pane->agent() == CodingAgent::shell))
        return finish(run, AutoPilotPhase::stuck(QString::fromLatin1(kProcessEnded)));
    if (m_pane->agent().rawValue() != m_engineID)
        return finish(run, AutoPilotPhase::stuck(QString::fromLatin1(kAgentChanged)));
    if (m_phase.kind() == AutoPilotPhase::Kind::observing || m_phase.kind() == AutoPilotPhase::Kind::waiting) {
        const TimePoint t = now();
        const uint64_t seq = m_pane->outputSequence();
        // Fresh output restarts the idle time, so the agent is not interrupted while it is still
        // writing.
        if (seq != m_lastSeenOutputSeq) {
            m_lastSeenOutputSeq = seq;
            m_lastActivityAt = t;
        }
        // The earliest time must have passed in either case. After that the pane must be quiet for
        // the idle time, or an event must have come in: with an idle of 5 s and output 3 s ago, a
        // turn is taken just when signalled. Each signal serves one turn.
        if (t >= m_nextEligibleAt && (t - m_lastActivityAt >= seconds(m_tuning.idle) || m_signalled)) {
            m_signalled = false;
            return takeTurn(run);
        }
    }
    scheduleLook(run);
}

void AutoPilotController::receive(RunID run, const AgentRunEvent& event)
{
    if (!isCurrent(run) || event.kind.which() == AgentRunEventKind::Case::inputResolved)
        return;
    // Marks the event for the next look instead of taking a turn here. The earliest time can move
    // forward, to one tick from now, but not back, so an event shortens a long wait and does not
    // delay a turn that is due sooner.
    m_signalled = true;
    m_nextEligibleAt = std::min(m_nextEligibleAt, now() + seconds(m_tuning.tick));
}

AutoPilotTurnRequest AutoPilotController::buildRequest() const
{
    AutoPilotTurnRequest request;
    request.task = m_task;
    request.mode = m_mode;
    request.engine = m_engineID;
    // Needs a pane; takeTurn() checks for one before calling.
    AutoPilotPane* pane = m_pane.data();
    request.transcript = AutoPilotText::transcriptForTurn(
        [pane](qsizetype minimum) { return pane->transcriptTail(minimum); }, pane->secretValues());
    request.turnsCompleted = m_turnsSent;
    request.previousPrompts = m_recentPrompts;
    if (m_mode != AutoPilotMode::task) {
        const QString objective = m_objective.trimmed();
        // The opening objective is left out, so the service receives one just when it is more
        // specific than the mode itself. In task mode the task field already carries it.
        if (!objective.isEmpty() && objective != AutoPilotModes::openingObjective(m_mode))
            request.objective = objective;
    }
    request.objectivesCompleted = m_objectivesCompleted;
    request.completedObjectives = m_finishedObjectives;
    request.cwd = pane->workingDirectory();
    request.os = QStringLiteral("linux");
    return request;
}

void AutoPilotController::takeTurn(RunID run)
{
    if (!isCurrent(run) || !m_pane || !m_tokenProvider)
        return continueLoop(run);
    // While thinking, look() takes no turn, so two requests cannot overlap.
    setPhase(AutoPilotPhase::thinking());
    // Built before the token is asked for, so the transcript shows the pane as it was when it
    // settled.
    AutoPilotTurnRequest request = buildRequest();
    QPointer<AutoPilotController> self(this);
    m_tokenProvider([self, run, request = std::move(request)](Expected<Credentials, AutoPilotFailure> credentials) mutable {
        if (!self || !self->isCurrent(run))
            return;
        if (!credentials) {
            // If fail() ends the run, continueLoop() sees that it is no longer current and
            // schedules nothing.
            self->fail(run, credentials.error());
            return self->continueLoop(run);
        }
        self->askService(run, std::move(request), std::move(credentials).value());
    });
}

void AutoPilotController::askService(RunID run, AutoPilotTurnRequest request, Credentials credentials)
{
    QPointer<AutoPilotController> self(this);
    // Emptied so that a value found after the call shows that the answer came inside it and has
    // already scheduled the next step. The cancel returned by the service must not replace that
    // one.
    m_cancelInFlight = nullptr;
    auto cancel = m_service->nextTurn(
        request, credentials.token, credentials.environment,
        [self, run](Expected<AutoPilotDecision, AutoPilotClientError> answer) {
            if (!self || !self->isCurrent(run))
                return;
            self->m_cancelInFlight = nullptr;
            if (!answer) {
                self->fail(run, answer.error());
                return self->continueLoop(run);
            }
            self->apply(run, *answer);
        });
    // A service that answered within the call has moved the run on already.
    if (isCurrent(run) && m_phase.kind() == AutoPilotPhase::Kind::thinking && !m_cancelInFlight)
        m_cancelInFlight = std::move(cancel);
}

void AutoPilotController::apply(RunID run, const AutoPilotDecision& decision)
{
    setLastReason(decision.reason);
    switch (decision.action) {
    case AutoPilotAction::advance:
        // Has to come before adoptObjective(), which overwrites the objective being recorded. The
        // count rises even when nothing is recorded: advancing from the opening objective gives a
        // count of 1 and an empty list.
        recordFinishedObjective();
        setObjectivesCompleted(m_objectivesCompleted + 1);
        // Announces the objective even if its text is the same, since advancing starts a new one.
        adoptObjective(decision.objective, true);
        return sendPrompt(run, decision.prompt);
    case AutoPilotAction::prompt:
        adoptObjective(decision.objective, false);
        return sendPrompt(run, decision.prompt);
    case AutoPilotAction::wait:
        adoptObjective(decision.objective, false);
        // The service did answer, so the streak of failures is over; sendPrompt() does the same
        // for a prompt it delivers.
        m_consecutiveFailures = 0;
        wait(run);
        return continueLoop(run);
    case AutoPilotAction::complete:
        adoptObjective(decision.objective, false);
        return finish(run, AutoPilotPhase::done(decision.reason));
    case AutoPilotAction::stuck:
        adoptObjective(decision.objective, false);
        return finish(run, AutoPilotPhase::stuck(decision.reason));
    }
}

void AutoPilotController::adoptObjective(const QString& objective, bool publishUnchanged)
{
    // In task mode the objective belongs to the user and the service cannot change it. In the
    // others an empty answer keeps the present one.
    if (m_mode == AutoPilotMode::task)
        return;
    const QString trimmed = objective.trimmed();
    if (!trimmed.isEmpty())
        setObjective(trimmed, publishUnchanged);
}

void AutoPilotController::recordFinishedObjective()
{
    const QString objective = m_objective.trimmed();
    // The opening objective comes with the mode and is not an achievement to report back.
    if (objective.isEmpty() || objective == AutoPilotModes::openingObjective(m_mode))
        return;
    m_finishedObjectives.append(objective);
    // Drops the oldest entries, which bounds the size of later requests.
    while (m_finishedObjectives.size() > kFinishedObjectives)
        m_finishedObjectives.removeFirst();
}

void AutoPilotController::sendPrompt(RunID run, const QString& prompt)
{
    if (!isCurrent(run))
        return;
    const QString cleaned = AutoPilotText::cleanPrompt(prompt).trimmed();
    // A prompt with nothing left counts as a wait, so a service that keeps sending them still
    // reaches the limit in wait().
    if (cleaned.isEmpty()) {
        wait(run);
        return continueLoop(run);
    }
    // Typed or given at launch, such a prompt would run as a command, not reach the agent:
    // it is held back, said in the status line, and the run looks again later.
    if (AutoPilotText::leavesThePrompt(cleaned)) {
        setLastReason(QString::fromUtf8(kEscapeRefused).arg(AutoPilotText::cleanPrompt(cleaned.section(u'\n', 0, 0), 80)));
        wait(run);
        return continueLoop(run);
    }
    // Reset once the prompt has passed the checks above; one that is held back keeps adding to the
    // waits.
    m_consecutiveWaits = 0;
    m_consecutiveFailures = 0;
    // With no process to type into, or a pane that serves a web interface, the prompt is handed
    // over by a restart and needs no Return.
    if (m_pane && (!m_pane->isRunning() || m_pane->servesWebInterface())) {
        m_pane->restart(cleaned);
        return afterDelivery(run, cleaned);
    }
    if (!m_pane)
        return afterDelivery(run, cleaned);
    // A line feed typed bare would submit the first line alone.
    m_pane->typeText(cleaned.contains(u'\n') ? kBracketOpen + cleaned + kBracketClose : cleaned);
    QPointer<AutoPilotController> self(this);
    // Return follows after a pause, apart from the text. The pause can be cancelled, so stopping
    // the run in between leaves the prompt typed but not submitted.
    m_cancelInFlight = m_clock.pause(m_tuning.submitDelay, [self, run, cleaned] {
        if (!self || !self->isCurrent(run))
            return;
        self->m_cancelInFlight = nullptr;
        // The pane may have closed or its process ended during the pause, so both are checked
        // again.
        if (self->m_pane && self->m_pane->isRunning())
            self->m_pane->typeText(QStringLiteral("\r"));
        self->afterDelivery(run, cleaned);
    });
}

void AutoPilotController::afterDelivery(RunID run, const QString& prompt)
{
    if (!isCurrent(run))
        return;
    setTurnsSent(m_turnsSent + 1);
    m_recentPrompts.append(prompt);
    while (m_recentPrompts.size() > kRecentPrompts)
        m_recentPrompts.removeFirst();
    const TimePoint t = now();
    // Idle time is measured from the delivery, and turnGap keeps the next turn away until the
    // agent has had time to begin.
    m_lastActivityAt = t;
    m_nextEligibleAt = t + seconds(m_tuning.turnGap);
    setPhase(AutoPilotPhase::observing());
    continueLoop(run);
}

void AutoPilotController::wait(RunID run)
{
    if (!isCurrent(run))
        return;
    ++m_consecutiveWaits;
    // Dream mode may wait twice as long: a setting of 6 allows 12 waits in a row there, and the
    // one that reaches the limit ends the run.
    const int limit = m_tuning.maxConsecutiveWaits * (m_mode == AutoPilotMode::dream ? 2 : 1);
    if (m_consecutiveWaits >= limit)
        return finish(run, AutoPilotPhase::stuck(QString::fromLatin1(kNeverSettled)));
    // The pause doubles from 10 ticks to 20 and 40, then stays at 60 from the fourth wait on.
    // Taking the fourth and later apart also keeps the shift from growing past what an int can
    // hold.
    const double units = m_consecutiveWaits >= 4 ? 60.0 : std::min(10.0 * double(1 << (m_consecutiveWaits - 1)), 60.0);
    m_nextEligibleAt = now() + seconds(m_tuning.tick * units);
    setPhase(AutoPilotPhase::waiting());
}

void AutoPilotController::fail(RunID run, const AutoPilotFailure& failure)
{
    if (!isCurrent(run))
        return;
    using Kind = AutoPilotClientError::Kind;
    const auto* error = std::get_if<AutoPilotClientError>(&failure);
    // Failures given as text, a missing sign-in and a lack of credits end the run at once, because
    // asking again would not change them. Others are retried.
    if (!error || error->kind == Kind::notSignedIn || error->kind == Kind::credits)
        return finish(run, AutoPilotPhase::stuck(describe(failure)));
    ++m_consecutiveFailures;
    if (m_consecutiveFailures >= m_tuning.maxConsecutiveFailures)
        return finish(run, AutoPilotPhase::stuck(
                               QStringLiteral("Auto could not reach Quorvantel after %1 tries.").arg(m_consecutiveFailures)));
    setLastReason(error->description());
    // Backs off by 5 ticks per failure in a row, so 5, 10, 15 and so on, up to 30 from the sixth.
    m_nextEligibleAt = now() + seconds(m_tuning.tick * std::min(5.0 * m_consecutiveFailures, 30.0));
    setPhase(AutoPilotPhase::waiting());
}

void AutoPilotController::cancelRun()
{
    // Cleared before anything is cancelled: aborting a request can deliver its answer within the
    // call, and that answer must find its run no longer current. The phase is left for the caller
    // to set.
    m_runID = 0;
    // Taken out of the member first, so code that runs during the cancel finds nothing left to
    // cancel.
    if (auto cancel = std::exchange(m_cancelInFlight, nullptr))
        cancel();
    m_eventSubscription.cancel();
    disconnect(m_signOutWatch);
    m_signOutWatch = {};
}

void AutoPilotController::finish(RunID run, AutoPilotPhase phase)
{
    // A second ending of the same run stops here, since the first one set the number to 0; the
    // outcome is reported once.
    if (run == 0 || run != m_runID)
        return;
    cancelRun();
    if (phase.isEnded()) {
        setLastReason(phase.reason());
        Analytics::capture(AnalyticsEvent::autopilotCompleted,
                           {{QStringLiteral("mode"), AnalyticsValue::string(AutoPilotModes::rawValue(m_mode))},
                            {QStringLiteral("outcome"),
                             AnalyticsValue::string(phase.kind() == AutoPilotPhase::Kind::done ? QStringLiteral("done")
                                                                                               : QStringLiteral("stuck"))},
                            {QStringLiteral("turns"), AnalyticsValue::integer(m_turnsSent)}});
    }
    // Published last, when the run is fully torn down, so a slot that engages again on this signal
    // does not have its new run cancelled.
    setPhase(std::move(phase));
}

// --- Published state

void AutoPilotController::setPhase(AutoPilotPhase phase)
{
    if (m_phase == phase)
        return;
    m_phase = std::move(phase);
    emit phaseChanged();
}

void AutoPilotController::setMode(AutoPilotMode mode)
{
    if (m_mode == mode)
        return;
    m_mode = mode;
    emit modeChanged();
}

void AutoPilotController::setTask(const QString& task)
{
    if (m_task == task)
        return;
    m_task = task;
    emit taskChanged();
}

void AutoPilotController::setObjective(const QString& objective, bool publishUnchanged)
{
    // An unchanged text is normally silent; publishUnchanged lets a new objective with the same
    // wording be noticed.
    if (m_objective == objective && !publishUnchanged)
        return;
    m_objective = objective;
    emit objectiveChanged();
}

void AutoPilotController::setTurnsSent(int turns)
{
    if (m_turnsSent == turns)
        return;
    m_turnsSent = turns;
    emit turnsSentChanged();
}

void AutoPilotController::setObjectivesCompleted(int count)
{
    if (m_objectivesCompleted == count)
        return;
    m_objectivesCompleted = count;
    emit objectivesCompletedChanged();
}

void AutoPilotController::setLastReason(const QString& reason)
{
    if (m_lastReason == reason)
        return;
    m_lastReason = reason;
    emit lastReasonChanged();
}

} // namespace qv
