#pragma once

#include "agents/messaging/AgentMessage.h"
#include "agents/profiles/AgentProfile.h"
#include "base/ContinuousTimer.h"
#include "notifications/AgentRunEventSubscription.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

#include <chrono>
#include <functional>
#include <optional>

namespace qv {

class AgentMessageStore;
class AgentRunEventSubject;
struct AgentRunEvent;

// The outcome of one send: stored and a wake scheduled (the recipient's name), stored for
// the recipient's next turn (its name), stored while the recipient cannot be woken (its name,
// and why in `detail`), or refused with the sentence the sender reads.
struct AgentMessageSendResult {
    enum class Kind { waking, queued, held, refused };
    Kind kind = Kind::refused;
    QString text;
    QString detail;

    static AgentMessageSendResult waking(QString name) { return {Kind::waking, std::move(name), {}}; }
    static AgentMessageSendResult queued(QString name) { return {Kind::queued, std::move(name), {}}; }
    static AgentMessageSendResult held(QString name, QString why) { return {Kind::held, std::move(name), std::move(why)}; }
    static AgentMessageSendResult refused(QString sentence) { return {Kind::refused, std::move(sentence), {}}; }

    bool operator==(const AgentMessageSendResult&) const = default;
};

// The one place messages between standing agents are sent. It checks a message (the global
// switch, the agents' own permissions, length, unread messages per sender, the relay
// budget), stores it and, when the recipient is idle, wakes it a moment later for a turn
// that carries all its pending mail. It follows the chat store's run events, so an agent
// that settles with mail waiting is woken as soon as it is idle.
//
// It asks the rest of the application through closures its owner sets; until then no
// profile is known, nobody is busy and no turn starts. Main thread only; waits run on the
// injected continuous clock.
//
// A wake turn that fails (its tool is missing, its lease was refused) leaves the mail
// pending. Rather than waking the agent again at once, which would open a new "Mail from"
// thread every tenth of a second, the router retries after 30 s, doubling up to 30 min,
// and says so once per run of failures; a wake turn that completes ends the run.
class AgentMessageRouter : public QObject {
    Q_OBJECT
public:
    using BusyCheck = std::function<bool(const QUuid& agentID)>;
    using ProfileLookup = std::function<std::optional<AgentProfile>(const QUuid& agentID)>;
    using Roster = std::function<QList<AgentProfile>()>;
    // Starts a wake turn of the agent carrying the mail; its thread, or none when no turn
    // was started.
    using StartRun = std::function<std::optional<QUuid>(const AgentProfile&, const QList<AgentMessage>&)>;
    using Switch = std::function<bool()>;
    // Why the last turn of a thread failed, as its transcript says; none when unknown.
    using FailureReason = std::function<std::optional<QString>(const QUuid& threadID)>;
    // Why no wake turn of the agent could run at all (an engine that only runs in a
    // terminal); none when one can.
    using WakeBlocker = std::function<std::optional<QString>(const AgentProfile&)>;

    static constexpr std::chrono::milliseconds kLiveWakeDelay{100};
    static constexpr std::chrono::milliseconds kFirstRetryDelay{30'000};
    static constexpr std::chrono::milliseconds kLongestRetryDelay{30 * 60'000};
    static constexpr qsizetype kMaximumCharacters = 4000;
    static constexpr qsizetype kMaximumUndelivered = 5;
    static constexpr qint64 kMaximumHop = 3;

    // `sleep` defaults to the live continuous clock.
    AgentMessageRouter(AgentMessageStore& store, std::chrono::milliseconds wakeDelay, ContinuousSleep sleep = {},
                       QObject* parent = nullptr);
    ~AgentMessageRouter() override;

    // The application's router over the shared store, waking after 0.1 s.
    static AgentMessageRouter& shared();

    AgentMessageStore& store() const { return m_store; }

    // A null closure puts back the value used until the owner configures the router.
    void setIsAgentBusy(BusyCheck check);
    void setProfileFor(ProfileLookup lookup);
    void setRosterProvider(Roster roster);
    void setStartRun(StartRun start);
    void setMessagingEnabled(Switch enabled);
    void setFailureReason(FailureReason reason);
    void setWakeBlocker(WakeBlocker blocker);

    // The roster without the agent with that id, in roster order; all of it without an id.
    QList<AgentProfile> teammates(const std::optional<QUuid>& agentID = std::nullopt) const;
    AgentMessageSendResult send(const QString& text, const AgentMessage::Party& sender, const AgentProfile& recipient,
                                const std::optional<QUuid>& originThreadID = std::nullopt);
    // Follows the settled runs of `events` (received on the main loop after they are sent),
    // replacing any earlier subscription.
    void observeRunEvents(AgentRunEventSubject& events);
    // Cancels every pending wake and retry and drops the run-event subscription.
    void stop();
    // Cancels the agent's pending wake and removes every message to or from it; the
    // store's result.
    bool forgetAgent(const QUuid& agentID);

    bool hasPendingWake(const QUuid& agentID) const { return m_wakeTasks.contains(agentID); }
    // The relay depth of a thread that a wake started, when one did.
    std::optional<qint64> threadHop(const QUuid& threadID) const;

    // The failure of the agent's current run of failed wakes; none when its last wake turn
    // completed or none failed.
    struct WakeFailure {
        QString agentName;
        QString reason;
        bool operator==(const WakeFailure&) const = default;
    };
    std::optional<WakeFailure> wakeFailure(const QUuid& agentID) const;

signals:
    // The first failed wake turn of a run of failures.
    void wakeFailed(const QUuid& agentID, const QString& agentName, const QString& reason);

private:
    struct WakeTask {
        quint64 serial = 0;
        std::function<void()> cancel;
    };
    struct Backoff {
        std::chrono::milliseconds nextDelay = kFirstRetryDelay;
        std::optional<WakeFailure> failure;
    };

    std::optional<AgentMessageSendResult> refusalForAgent(const QUuid& senderID, const AgentProfile& recipient,
                                                          const std::optional<QUuid>& originThreadID, qint64& hop,
                                                          QString& senderName) const;
    void scheduleWake(const QUuid& agentID, std::chrono::milliseconds delay);
    void cancelWake(const QUuid& agentID);
    void wake(const QUuid& agentID);
    void handleRunEvent(const AgentRunEvent& event);
    void wakeTurnFailed(const QUuid& agentID, const QUuid& threadID);

    AgentMessageStore& m_store;
    std::chrono::milliseconds m_wakeDelay;
    ContinuousSleep m_sleep;
    BusyCheck m_isAgentBusy;
    ProfileLookup m_profileFor;
    Roster m_rosterProvider;
    StartRun m_startRun;
    Switch m_messagingEnabled;
    FailureReason m_failureReason;
    WakeBlocker m_wakeBlocker;
    QHash<QUuid, qint64> m_threadHops;
    QHash<QUuid, WakeTask> m_wakeTasks;
    quint64 m_nextWakeSerial = 0;
    // Threads that a wake started, until their first turn settles, by agent.
    QHash<QUuid, QUuid> m_wakeThreads;
    QHash<QUuid, Backoff> m_backoff;
    AgentRunEventSubscription m_settleObserver;
    // Events queued under an earlier subscription are dropped once it is replaced or stopped.
    quint64 m_observation = 0;
};

} // namespace qv
