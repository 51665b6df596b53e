/*
 * Checks a message, stores it if accepted and wakes an idle recipient by starting a run with its
 * pending mail. An agent has at most one scheduled wake; when it runs, it asks the owner's
 * closures whether to go on and records the thread it started. Settled runs come back as events
 * through the main loop and clear the agent's backoff, lengthen it or schedule a wake for mail
 * still waiting. The tables that tie these steps together have no lock and belong to one thread.
 */
#include "AgentMessageRouter.h"

#include "agents/messaging/AgentMessageStore.h"
#include "base/GraphemeText.h"
#include "notifications/AgentRunEvent.h"
#include "notifications/AgentRunEventSubject.h"
#include "telemetry/log/PerfCategory.h"

#include <QDateTime>
#include <QPointer>

#include <algorithm>

namespace qv {

namespace {

bool neverBusy(const QUuid&) { return false; }
std::optional<AgentProfile> noProfile(const QUuid&) { return std::nullopt; }
QList<AgentProfile> noRoster() { return {}; }
std::optional<QUuid> noRun(const AgentProfile&, const QList<AgentMessage>&) { return std::nullopt; }
bool alwaysOn() { return true; }
std::optional<QString> noReason(const QUuid&) { return std::nullopt; }
std::optional<QString> nothingBlocks(const AgentProfile&) { return std::nullopt; }

// The setters name F themselves, since a std::function and a plain function would deduce two
// different types. An empty closure gives the fallback, so the members can be called without a
// null check.
template <class F>
F orDefault(F given, F fallback)
{
    return given ? std::move(given) : std::move(fallback);
}

} // namespace

AgentMessageRouter::AgentMessageRouter(AgentMessageStore& store, std::chrono::milliseconds wakeDelay, ContinuousSleep sleep,
                                       QObject* parent)
    : QObject(parent)
    , m_store(store)
    , m_wakeDelay(wakeDelay)
    , m_sleep(orDefault(std::move(sleep), continuousSleep()))
    , m_isAgentBusy(neverBusy)
    , m_profileFor(noProfile)
    , m_rosterProvider(noRoster)
    , m_startRun(noRun)
    , m_messagingEnabled(alwaysOn)
    , m_failureReason(noReason)
    , m_wakeBlocker(nothingBlocks)
{
}

AgentMessageRouter::~AgentMessageRouter()
{
    stop();
}

AgentMessageRouter& AgentMessageRouter::shared()
{
    static AgentMessageRouter* const router = new AgentMessageRouter(AgentMessageStore::shared(), kLiveWakeDelay);
    return *router;
}

void AgentMessageRouter::setIsAgentBusy(BusyCheck check) { m_isAgentBusy = orDefault<BusyCheck>(std::move(check), neverBusy); }
void AgentMessageRouter::setProfileFor(ProfileLookup lookup) { m_profileFor = orDefault<ProfileLookup>(std::move(lookup), noProfile); }
void AgentMessageRouter::setRosterProvider(Roster roster) { m_rosterProvider = orDefault<Roster>(std::move(roster), noRoster); }
void AgentMessageRouter::setStartRun(StartRun start) { m_startRun = orDefault<StartRun>(std::move(start), noRun); }
void AgentMessageRouter::setMessagingEnabled(Switch enabled) { m_messagingEnabled = orDefault<Switch>(std::move(enabled), alwaysOn); }
void AgentMessageRouter::setFailureReason(FailureReason reason) { m_failureReason = orDefault<FailureReason>(std::move(reason), noReason); }
void AgentMessageRouter::setWakeBlocker(WakeBlocker blocker) { m_wakeBlocker = orDefault<WakeBlocker>(std::move(blocker), nothingBlocks); }

QList<AgentProfile> AgentMessageRouter::teammates(const std::optional<QUuid>& agentID) const
{
    QList<AgentProfile> roster = m_rosterProvider();
    if (agentID)
        roster.removeIf([&](const AgentProfile& profile) { return profile.id == *agentID; });
    return roster;
}

// Gives the refusal, or none when the message may go. `hop` can hold a value over the limit after
// a refusal, so the caller uses the two outputs only when none comes back.
std::optional<AgentMessageSendResult> AgentMessageRouter::refusalForAgent(const QUuid& senderID, const AgentProfile& recipient,
                                                                          const std::optional<QUuid>& originThreadID,
                                                                          qint64& hop, QString& senderName) const
{
    if (senderID == recipient.id)
        return AgentMessageSendResult::refused(QStringLiteral("That's you. Address a different teammate."));
    const std::optional<AgentProfile> sender = m_profileFor(senderID);
    if (!sender || !sender->allowAgentMessaging)
        return AgentMessageSendResult::refused(QStringLiteral("Messaging is off for you. The builder turns it on in Settings."));
    if (!recipient.allowAgentMessaging)
        return AgentMessageSendResult::refused(recipient.name + QStringLiteral(" doesn't take messages from agents."));
    // Counts this sender's pending messages to all recipients together. With 4 out, one more goes
    // and makes 5; the next is refused until the count falls.
    if (m_store.undeliveredCount(senderID) >= kMaximumUndelivered) {
        return AgentMessageSendResult::refused(QStringLiteral("You already have %1 unread messages ").arg(kMaximumUndelivered)
                                               + QStringLiteral("out to teammates. Wait for replies instead of sending more."));
    }
    // A thread without a recorded depth counts as 0. The builder's message has hop 0, the relays
    // that follow from it have 1, 2 and 3, and a thread at depth 3 would send hop 4, which is
    // refused.
    const qint64 depth = originThreadID ? m_threadHops.value(*originThreadID, 0) : 0;
    hop = depth + 1;
    if (hop > kMaximumHop) {
        return AgentMessageSendResult::refused(
            QStringLiteral("This conversation has hit its relay budget. Summarize where things stand for the builder "
                           "instead of another hand-off."));
    }
    senderName = sender->name;
    return std::nullopt;
}

AgentMessageSendResult AgentMessageRouter::send(const QString& text, const AgentMessage::Party& sender,
                                                const AgentProfile& recipient, const std::optional<QUuid>& originThreadID)
{
    if (!m_messagingEnabled())
        return AgentMessageSendResult::refused(QStringLiteral("Agent messaging is turned off in Settings."));
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return AgentMessageSendResult::refused(QStringLiteral("The message is empty."));
    if (GraphemeText::count(trimmed) > kMaximumCharacters) {
        return AgentMessageSendResult::refused(QStringLiteral("That message is over %1 characters. ").arg(kMaximumCharacters)
                                               + QStringLiteral("Put the content in a file under work/ and send the path."));
    }
    qint64 hop = 0;
    QString senderName;
    // The builder has no agent id and so skips the permission, unread and relay checks, keeping
    // hop 0 and an empty name.
    if (const std::optional<QUuid>& senderID = sender.agentID()) {
        if (auto refusal = refusalForAgent(*senderID, recipient, originThreadID, hop, senderName))
            return *refusal;
    }

    AgentMessage message;
    message.id = QUuid::createUuid();
    message.from = sender;
    message.fromName = senderName;
    message.to = recipient.id;
    message.text = trimmed;
    message.createdAt = QDateTime::currentDateTimeUtc();
    message.hop = hop;
    message.originThreadID = originThreadID;
    // Saved before any wake is considered, because a wake carries only what it finds in the store.
    if (!m_store.append(message))
        return AgentMessageSendResult::refused(QStringLiteral("The message could not be saved, so it was not sent. Try again."));

    // No wake is needed here: when the recipient's run settles, handleRunEvent finds the mail and
    // schedules one.
    if (m_isAgentBusy(recipient.id))
        return AgentMessageSendResult::queued(recipient.name);
    // The sender is told what will happen, not what would happen if the wake worked.
    if (const std::optional<QString> blocked = m_wakeBlocker(recipient))
        return AgentMessageSendResult::held(recipient.name, *blocked);
    if (const std::optional<WakeFailure> failing = wakeFailure(recipient.id)) {
        // Its retry is pending and takes this message along.
        return AgentMessageSendResult::held(recipient.name, failing->reason);
    }
    scheduleWake(recipient.id, m_wakeDelay);
    return AgentMessageSendResult::waking(recipient.name);
}

void AgentMessageRouter::scheduleWake(const QUuid& agentID, std::chrono::milliseconds delay)
{
    // A pending wake (or retry) takes all the agent's mail when it runs.
    if (m_wakeTasks.contains(agentID))
        return;
    // The serial tells this wake from a later one for the same agent. If wake 7 is cancelled and
    // replaced by 8, a late callback of 7 sees serial 8 and does nothing.
    const quint64 serial = ++m_nextWakeSerial;
    // Recorded before arming, so a clock that calls back at once finds its entry.
    m_wakeTasks.insert(agentID, WakeTask{serial, {}});
    QPointer<AgentMessageRouter> self(this);
    std::function<void()> cancel = m_sleep(delay, [self, agentID, serial] {
        if (!self)
            return;
        const auto task = self->m_wakeTasks.constFind(agentID);
        if (task == self->m_wakeTasks.cend() || task->serial != serial)
            return;
        self->wake(agentID);
    });
    // Looked up again, because the clock may have called back inside `m_sleep`, and wake() then
    // removed the entry or a newer one took its place. Without the check the cancel function could
    // land on the wrong wake.
    const auto task = m_wakeTasks.find(agentID);
    if (task != m_wakeTasks.end() && task->serial == serial)
        task->cancel = std::move(cancel);
}

void AgentMessageRouter::cancelWake(const QUuid& agentID)
{
    const WakeTask task = m_wakeTasks.take(agentID);
    if (task.cancel)
        task.cancel();
}

void AgentMessageRouter::wake(const QUuid& agentID)
{
    // Removed first, since scheduleWake ignores an agent that has an entry: left in place, it
    // would block later wakes. The switch, the run state and the mail may have changed during the
    // delay, so they are read again; each early return leaves the mail pending.
    m_wakeTasks.remove(agentID);
    if (!m_messagingEnabled() || m_isAgentBusy(agentID))
        return;
    const QList<AgentMessage> pending = m_store.pendingMessages(agentID);
    if (pending.isEmpty())
        return;
    const std::optional<AgentProfile> profile = m_profileFor(agentID);
    if (!profile)
        return;
    const std::optional<QUuid> thread = m_startRun(*profile, pending);
    if (!thread)
        return;
    // The thread takes the depth of its deepest message: mail with hops 0 and 2 gives depth 2, so
    // an agent's message sent from it has hop 3. The list can't be empty here, so there is an
    // element to read.
    const auto deepest = std::max_element(pending.cbegin(), pending.cend(),
                                          [](const AgentMessage& a, const AgentMessage& b) { return a.hop < b.hop; });
    m_threadHops.insert(*thread, deepest->hop);
    m_wakeThreads.insert(*thread, agentID);
}

void AgentMessageRouter::observeRunEvents(AgentRunEventSubject& events)
{
    const quint64 observation = ++m_observation;
    QPointer<AgentMessageRouter> self(this);
    m_settleObserver = events.subscribe([self, observation](const AgentRunEvent& event) {
        if (!self)
            return;
        // Handled on the next turn of the main loop, as a chat store's own changes settle
        // first: a wake turn that fails to start reports it before its thread is known.
        QMetaObject::invokeMethod(
            self.data(),
            [self, observation, event] {
                if (self && self->m_observation == observation)
                    self->handleRunEvent(event);
            },
            Qt::QueuedConnection);
    });
}

void AgentMessageRouter::handleRunEvent(const AgentRunEvent& event)
{
    const std::optional<AgentRunOutcome> outcome = event.kind.outcome();
    if (!outcome || !event.profileID)
        return;
    const QUuid agentID = *event.profileID;
    if (event.target.source == AgentRunSource::agentChat && m_wakeThreads.contains(event.target.id)) {
        // Only the first settled turn counts for the wake: later turns in the same thread neither
        // extend nor end the backoff.
        m_wakeThreads.remove(event.target.id);
        if (*outcome == AgentRunOutcome::failed) {
            wakeTurnFailed(agentID, event.target.id);
            return;
        }
        // Erasing the entry puts the next failure back to a 30 s wait and lets wakeFailed be
        // emitted again. An outcome that is neither failed nor completed leaves the backoff alone.
        if (*outcome == AgentRunOutcome::completed) {
            if (const auto ended = m_backoff.find(agentID); ended != m_backoff.end()) {
                if (ended->failure)
                    qCInfo(Perf::logger(PerfCategory::chat)).noquote() << "wake turns of" << ended->failure->agentName << "work again";
                m_backoff.erase(ended);
            }
        }
    }
    // During a retry wait this changes nothing, as scheduleWake keeps the pending entry, so
    // another run of the agent that settles doesn't bring the retry forward.
    if (m_messagingEnabled() && !m_store.pendingMessages(agentID).isEmpty() && !m_isAgentBusy(agentID))
        scheduleWake(agentID, m_wakeDelay);
}

void AgentMessageRouter::wakeTurnFailed(const QUuid& agentID, const QUuid& threadID)
{
    Backoff& backoff = m_backoff[agentID];
    const std::chrono::milliseconds delay = backoff.nextDelay;
    // Waits run 30, 60, 120, 240, 480 and 960 s; the next doubling, 1920 s, is cut to 1800 s and
    // stays there.
    backoff.nextDelay = std::min(delay * 2, kLongestRetryDelay);
    // Only the first failure of a run stores a reason, logs and signals; later ones just lengthen
    // the wait, so wakeFailure() keeps reporting the first reason.
    if (!backoff.failure) {
        const std::optional<AgentProfile> profile = m_profileFor(agentID);
        WakeFailure failure;
        failure.agentName = profile ? profile->name : agentID.toString(QUuid::WithoutBraces);
        failure.reason = m_failureReason(threadID).value_or(QStringLiteral("The wake turn failed."));
        backoff.failure = failure;
        qCWarning(Perf::logger(PerfCategory::chat)).noquote()
            << "wake turn of" << failure.agentName << "failed:" << failure.reason << "- its mail waits; retrying with backoff";
        emit wakeFailed(agentID, failure.agentName, failure.reason);
    }
    // The retry takes the agent's wake over: a send meanwhile finds it pending.
    cancelWake(agentID);
    // scheduleWake won't replace a pending entry, so without the cancel above a 100 ms wake would
    // stand and the longer wait would be lost.
    scheduleWake(agentID, delay);
}

std::optional<qint64> AgentMessageRouter::threadHop(const QUuid& threadID) const
{
    const auto hop = m_threadHops.constFind(threadID);
    if (hop == m_threadHops.cend())
        return std::nullopt;
    return *hop;
}

std::optional<AgentMessageRouter::WakeFailure> AgentMessageRouter::wakeFailure(const QUuid& agentID) const
{
    const auto backoff = m_backoff.constFind(agentID);
    return backoff == m_backoff.cend() ? std::nullopt : backoff->failure;
}

void AgentMessageRouter::stop()
{
    // The table is emptied before the cancel functions run, so one that calls back into the router
    // doesn't change the hash being walked, and a late callback finds no entry.
    const QHash<QUuid, WakeTask> tasks = std::exchange(m_wakeTasks, {});
    for (const WakeTask& task : tasks) {
        if (task.cancel)
            task.cancel();
    }
    m_settleObserver.cancel();
    ++m_observation;
}

bool AgentMessageRouter::forgetAgent(const QUuid& agentID)
{
    cancelWake(agentID);
    m_backoff.remove(agentID);
    // Otherwise a run that settles later would still count as a wake turn, and its failure would
    // create a new backoff and retry for the forgotten agent.
    m_wakeThreads.removeIf([&agentID](QHash<QUuid, QUuid>::iterator entry) { return entry.value() == agentID; });
    return m_store.removeMessages(agentID);
}

} // namespace qv
