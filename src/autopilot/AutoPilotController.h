#pragma once

#include "account/AuthEnvironment.h"
#include "autopilot/AutoPilotClient.h"
#include "autopilot/AutoPilotPane.h"
#include "autopilot/AutoPilotTypes.h"
#include "base/Expected.h"
#include "notifications/AgentRunEventSubscription.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUuid>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace qv {

class AgentRunEventBus;
class AgentRunEventSubject;
struct AgentRunEvent;
class AuthStore;

struct AutoPilotTuning {
    double tick = 1.0;            // seconds between looks; the unit of both back-offs
    double idle = 4.0;            // quiet needed before a turn without a run event
    double firstTurnDelay = 2.0;  // earliest first turn after engaging
    double turnGap = 8.0;         // earliest next turn after a prompt
    double submitDelay = 0.15;    // between typing a prompt and pressing Enter
    int maxConsecutiveFailures = 4;
    int maxConsecutiveWaits = 15; // doubled in dream mode
};

// `now` reads a steady clock; `pause` calls back once after the seconds unless the
// operation it returns is called first.
struct AutoPilotClock {
    std::function<std::chrono::steady_clock::time_point()> now;
    std::function<std::function<void()>(double seconds, std::function<void()> elapsed)> pause;
    static AutoPilotClock real();
};

// Auto for one terminal pane: once engaged in a mode, it looks at the terminal every tick,
// and when the agent tool has settled (quiet for `idle`, or a run event for the pane) asks
// the decision service what to do, then types the prompt it returns and presses Enter (or
// relaunches the agent with it), holds back, moves to the next objective, or ends the run.
//
// The run is a chain of callbacks on the main thread, each carrying the id of the run it
// belongs to: a stopped or replaced run never types, counts or changes the phase, and
// cancelling it cancels the pause or request in flight. It never drives a plain shell: the
// service's text would run as commands. Terminal text is masked for secrets before it is
// cut to what the service gets.
class AutoPilotController : public QObject {
    Q_OBJECT
    Q_PROPERTY(qv::AutoPilotPhase phase READ phase NOTIFY phaseChanged)
    Q_PROPERTY(QString mode READ modeRawValue NOTIFY modeChanged)
    Q_PROPERTY(QString task READ task NOTIFY taskChanged)
    Q_PROPERTY(QString objective READ objective NOTIFY objectiveChanged)
    Q_PROPERTY(int turnsSent READ turnsSent NOTIFY turnsSentChanged)
    Q_PROPERTY(int objectivesCompleted READ objectivesCompleted NOTIFY objectivesCompletedChanged)
    Q_PROPERTY(QString lastReason READ lastReason NOTIFY lastReasonChanged)
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    using Tuning = AutoPilotTuning;
    using Clock = AutoPilotClock;

    struct Credentials {
        QString token;
        AuthEnvironment environment;
    };
    using TokenCompletion = std::function<void(Expected<Credentials, AutoPilotFailure>)>;
    using TokenProvider = std::function<void(TokenCompletion)>;

    static constexpr const char* kWatching = "Watching the agent.";
    static constexpr const char* kProcessEnded = "The pane's process ended, so Auto stopped.";
    static constexpr const char* kAgentChanged =
        "The pane changed agents, so Auto stopped before sending another prompt.";
    static constexpr const char* kNeverSettled =
        "Auto watched for a long time without the agent settling, so it stopped.";
    static constexpr const char* kSignedOut = "Sign in to Quorvantel to use Auto.";
    // Shown when the service's prompt would have left the agent's prompt for its shell or
    // command mode; %1 is the prompt's first line.
    static constexpr const char* kEscapeRefused =
        "Auto did not type \u201c%1\u201d: a leading \u201c!\u201d or \u201c/\u201d would run it as a shell or agent command.";
    static constexpr qsizetype kRecentPrompts = 5;
    static constexpr qsizetype kFinishedObjectives = 10;

    AutoPilotController(AutoPilotPane* pane, std::shared_ptr<AutoPilotTurnService> service,
                        AgentRunEventSubject& events, Tuning tuning = {}, Clock clock = Clock::real(),
                        QObject* parent = nullptr);
    ~AutoPilotController() override;

    // --- The registry: one controller per pane, on the main thread.

    // The pane's controller, made on first use with the real client, bus, tuning and clock;
    // first drops the controllers whose pane is gone. The pane is owned by the caller.
    static AutoPilotController* controllerFor(AutoPilotPane* pane);
    // Whether the pane's controller has a live run. Makes no controller.
    static bool isDriving(const QUuid& paneID);
    // The controllers held now (after pruning).
    static qsizetype registeredCount();
    // The application's sign-in store: controllers the registry makes take it for the QML
    // engage, and the views ask them for it. Not owned; cleared when it goes.
    static void setSignInStore(AuthStore* store);
    static AuthStore* signInStore();

    // The token function of a sign-in store: the store's token and environment; a store
    // that is gone answers not signed in, the store's own error passes unchanged.
    static TokenProvider tokenProvider(AuthStore* store);

    // --- Operations

    // Starts a run. Does nothing for a blank task in task mode, for a pane that is gone, and
    // for a plain shell pane.
    Q_INVOKABLE void engage(const QString& mode, const QString& task);
    void engage(AutoPilotMode mode, const QString& task, TokenProvider tokenProvider);
    // The same with the store's token; the run also ends at once when the store leaves
    // the signed-in phase.
    void engage(AutoPilotMode mode, const QString& task, AuthStore* store);
    // The user's stop: ends the live run and turns Auto off.
    Q_INVOKABLE void disengage();
    // Acknowledges an ended run: done or stuck becomes off; a live run is left alone.
    Q_INVOKABLE void dismiss();
    // The store whose token the QML engage(mode, task) uses.
    void setAuthStore(AuthStore* store);
    AuthStore* authStore() const;

    // --- Published state

    AutoPilotPhase phase() const { return m_phase; }
    AutoPilotMode mode() const { return m_mode; }
    QString modeRawValue() const { return AutoPilotModes::rawValue(m_mode); }
    QString task() const { return m_task; }
    QString objective() const { return m_objective; }
    int turnsSent() const { return m_turnsSent; }
    int objectivesCompleted() const { return m_objectivesCompleted; }
    QString lastReason() const { return m_lastReason; }

    // --- For inspection
    AutoPilotPane* pane() const { return m_pane; }
    const QStringList& recentPrompts() const { return m_recentPrompts; }
    const QStringList& finishedObjectives() const { return m_finishedObjectives; }
    int consecutiveWaits() const { return m_consecutiveWaits; }
    int consecutiveFailures() const { return m_consecutiveFailures; }
    const Tuning& tuning() const { return m_tuning; }

signals:
    void phaseChanged();
    void modeChanged();
    void taskChanged();
    void objectiveChanged();
    void turnsSentChanged();
    void objectivesCompletedChanged();
    void lastReasonChanged();

private:
    using RunID = quint64;

    bool isCurrent(RunID run) const;
    void scheduleLook(RunID run);
    void look(RunID run);
    void receive(RunID run, const AgentRunEvent& event);
    void takeTurn(RunID run);
    void askService(RunID run, AutoPilotTurnRequest request, Credentials credentials);
    void apply(RunID run, const AutoPilotDecision& decision);
    void sendPrompt(RunID run, const QString& prompt);
    void afterDelivery(RunID run, const QString& prompt);
    void wait(RunID run);
    void fail(RunID run, const AutoPilotFailure& failure);
    void cancelRun();
    void finish(RunID run, AutoPilotPhase phase);
    void continueLoop(RunID run);
    AutoPilotTurnRequest buildRequest() const;
    void adoptObjective(const QString& objective, bool publishUnchanged);
    void recordFinishedObjective();
    TimePoint now() const { return m_clock.now(); }
    std::chrono::steady_clock::duration seconds(double s) const;

    void setPhase(AutoPilotPhase phase);
    void setMode(AutoPilotMode mode);
    void setTask(const QString& task);
    void setObjective(const QString& objective, bool publishUnchanged = false);
    void setTurnsSent(int turns);
    void setObjectivesCompleted(int count);
    void setLastReason(const QString& reason);

    QPointer<AutoPilotPane> m_pane;
    std::shared_ptr<AutoPilotTurnService> m_service;
    AgentRunEventSubject& m_events;
    Tuning m_tuning;
    Clock m_clock;

    AutoPilotPhase m_phase = AutoPilotPhase::off();
    AutoPilotMode m_mode = AutoPilotMode::complete;
    QString m_task;
    QString m_objective;
    int m_turnsSent = 0;
    int m_objectivesCompleted = 0;
    QString m_lastReason;

    TokenProvider m_tokenProvider;
    QPointer<AuthStore> m_authStore;          // the QML engage's token source
    QMetaObject::Connection m_signOutWatch;   // this run's sign-out watch
    QString m_engineID;
    RunID m_runID = 0;                        // 0: no run
    RunID m_lastRunID = 0;
    std::function<void()> m_cancelInFlight;   // the pause, token wait or request of the run
    AgentRunEventSubscription m_eventSubscription;
    TimePoint m_lastActivityAt{};
    uint64_t m_lastSeenOutputSeq = 0;
    TimePoint m_nextEligibleAt{};
    bool m_signalled = false;
    int m_consecutiveWaits = 0;
    int m_consecutiveFailures = 0;
    QStringList m_recentPrompts;
    QStringList m_finishedObjectives;
};

} // namespace qv
