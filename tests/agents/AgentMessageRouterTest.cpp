// The message router against a real store on a temporary file, a real run-event subject
// and a clock the test moves by hand; the rest of the application is a few closures.
#include "agents/messaging/AgentMessageRouter.h"
#include "agents/messaging/AgentMessageStore.h"
#include "notifications/AgentRunEvent.h"
#include "notifications/AgentRunEventSubject.h"
#include "support/FileFixtures.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

using namespace qv;
using namespace std::chrono_literals;

namespace {

// Waits that fire only when the test moves the clock.
class ManualClock {
public:
    ContinuousSleep sleep()
    {
        return [this](std::chrono::milliseconds delay, std::function<void()> done) {
            const int id = ++m_next;
            m_waits.emplace(id, Wait{m_now + delay, std::move(done)});
            return std::function<void()>([this, id] { m_waits.erase(id); });
        };
    }
    // Moves time on, running each wait that falls due, in due order.
    void advance(std::chrono::milliseconds by)
    {
        const std::chrono::milliseconds until = m_now + by;
        for (;;) {
            auto next = m_waits.end();
            for (auto it = m_waits.begin(); it != m_waits.end(); ++it) {
                if (it->second.due <= until && (next == m_waits.end() || it->second.due < next->second.due))
                    next = it;
            }
            if (next == m_waits.end())
                break;
            m_now = next->second.due;
            auto done = std::move(next->second.done);
            m_waits.erase(next);
            done();
        }
        m_now = until;
    }
    std::size_t pending() const { return m_waits.size(); }

private:
    struct Wait {
        std::chrono::milliseconds due;
        std::function<void()> done;
    };
    std::chrono::milliseconds m_now{0};
    int m_next = 0;
    std::map<int, Wait> m_waits;
};

AgentProfile agent(const QString& name, bool messaging = true)
{
    AgentProfile profile(QUuid::createUuid(), name);
    profile.allowAgentMessaging = messaging;
    return profile;
}

void drain()
{
    QCoreApplication::processEvents();
}

struct StartedRun {
    QUuid agentID;
    QStringList texts;
    QUuid threadID;
};

class AgentMessageRouterTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    AgentMessageStore store{dir.filePath(QStringLiteral("messages.json"))};
    ManualClock clock;
    AgentMessageRouter router{store, 100ms, clock.sleep()};
    AgentRunEventSubject runEvents;

    AgentProfile scout = agent(QStringLiteral("Scout"));
    AgentProfile scribe = agent(QStringLiteral("Scribe"));
    AgentProfile hermit = agent(QStringLiteral("Hermit"), false);
    QList<AgentProfile> roster{scout, scribe, hermit};
    QSet<QUuid> busy;
    bool messagingOn = true;
    QList<StartedRun> runs;
    // Set to make every wake turn fail to start, as the chat store reports it.
    bool wakeTurnsFail = false;

    void SetUp() override
    {
        router.setIsAgentBusy([this](const QUuid& id) { return busy.contains(id); });
        router.setProfileFor([this](const QUuid& id) -> std::optional<AgentProfile> {
            for (const AgentProfile& p : roster) {
                if (p.id == id)
                    return p;
            }
            return std::nullopt;
        });
        router.setRosterProvider([this] { return roster; });
        router.setMessagingEnabled([this] { return messagingOn; });
        router.setStartRun([this](const AgentProfile& profile, const QList<AgentMessage>& mail) -> std::optional<QUuid> {
            StartedRun run{profile.id, {}, QUuid::createUuid()};
            for (const AgentMessage& m : mail)
                run.texts << m.text;
            runs << run;
            // A turn that cannot start settles as failed before the thread is handed back.
            if (wakeTurnsFail)
                settle(profile.id, AgentRunOutcome::failed, run.threadID);
            return run.threadID;
        });
        router.setFailureReason([](const QUuid&) { return QStringLiteral("Claude Code isn't installed."); });
        router.observeRunEvents(runEvents);
    }

    void settle(const QUuid& agentID, AgentRunOutcome outcome, const QUuid& threadID = QUuid::createUuid())
    {
        AgentRunEvent event;
        event.runID = QUuid::createUuid();
        event.target = {AgentRunSource::agentChat, threadID};
        event.profileID = agentID;
        event.kind = AgentRunEventKind::settled(outcome);
        runEvents.send(event);
    }

    AgentMessageSendResult fromAgent(const AgentProfile& sender, const AgentProfile& to, const QString& text,
                                     const std::optional<QUuid>& origin = std::nullopt)
    {
        return router.send(text, AgentMessage::Party::agent(sender.id), to, origin);
    }
    AgentMessageSendResult fromBuilder(const AgentProfile& to, const QString& text)
    {
        return router.send(text, AgentMessage::Party::builder(), to);
    }
};

AgentMessageSendResult refused(const QString& sentence) { return AgentMessageSendResult::refused(sentence); }

TEST_F(AgentMessageRouterTest, RefusesWithTheFirstFailingCheckAndStoresNothing)
{
    const QString family = QString::fromUtf8("\U0001F469\u200D\U0001F469\u200D\U0001F467"); // one character
    const QString tooLong = QStringLiteral("That message is over 4000 characters. Put the content in a file under work/ and send the path.");
    const QString offForYou = QStringLiteral("Messaging is off for you. The builder turns it on in Settings.");
    AgentProfile stranger = agent(QStringLiteral("Stranger"));
    AgentProfile muted = agent(QStringLiteral("Muted"), false);
    roster << muted;

    messagingOn = false;
    EXPECT_EQ(fromBuilder(scout, QString()), refused(QStringLiteral("Agent messaging is turned off in Settings."))) << "before emptiness";
    messagingOn = true;
    EXPECT_EQ(fromAgent(scout, scout, QStringLiteral(" \n\t ")), refused(QStringLiteral("The message is empty."))) << "before the self check";
    EXPECT_EQ(fromAgent(scout, scribe, family.repeated(4001)), refused(tooLong));
    EXPECT_EQ(fromBuilder(scout, QStringLiteral("  ") + QString(4001, QLatin1Char('x')) + QStringLiteral("\n")), refused(tooLong));
    EXPECT_EQ(fromAgent(muted, muted, QStringLiteral("hi")), refused(QStringLiteral("That's you. Address a different teammate.")))
        << "even with its own messaging off";
    EXPECT_EQ(fromAgent(stranger, scout, QStringLiteral("hi")), refused(offForYou)) << "an unknown sender";
    EXPECT_EQ(fromAgent(muted, scout, QStringLiteral("hi")), refused(offForYou));
    EXPECT_EQ(fromAgent(scout, hermit, QStringLiteral("hi")), refused(QStringLiteral("Hermit doesn't take messages from agents.")));
    EXPECT_TRUE(store.messages().isEmpty());

    // Exactly 4000 characters after trimming passes, stored trimmed.
    busy << scribe.id;
    EXPECT_EQ(fromAgent(scout, scribe, QStringLiteral(" \n") + family.repeated(4000) + QStringLiteral("\n")),
              AgentMessageSendResult::queued(QStringLiteral("Scribe")));
    EXPECT_EQ(store.messages().last().text, family.repeated(4000));
    EXPECT_EQ(store.messages().last().fromName, QStringLiteral("Scout"));

    // Five pending from the sender, to anyone, refuse the sixth; a delivery frees a place.
    AgentProfile helper = agent(QStringLiteral("Helper"));
    roster << helper;
    busy << helper.id;
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(fromAgent(scout, i % 2 ? scribe : helper, QStringLiteral("m%1").arg(i)).kind, AgentMessageSendResult::Kind::queued);
    const QString fivePending = QStringLiteral("You already have 5 unread messages out to teammates. Wait for replies instead of sending more.");
    EXPECT_EQ(fromAgent(scout, scribe, QStringLiteral("sixth")), refused(fivePending));
    EXPECT_EQ(fromBuilder(scribe, QStringLiteral("the builder has no limit")).kind, AgentMessageSendResult::Kind::queued);
    ASSERT_TRUE(store.markDelivered({store.messages().first().id}, QDateTime::currentDateTimeUtc()));
    EXPECT_EQ(fromAgent(scout, scribe, QStringLiteral("sixth")).kind, AgentMessageSendResult::Kind::queued);
}

TEST_F(AgentMessageRouterTest, HoldsRelayChainsToTheirBudget)
{
    // The builder's message has hop 0 and reaches an agent that takes no agent mail.
    EXPECT_EQ(fromBuilder(hermit, QStringLiteral("@hermit look")), AgentMessageSendResult::waking(QStringLiteral("Hermit")));
    EXPECT_EQ(store.messages().last().hop, 0);
    EXPECT_TRUE(store.messages().last().fromName.isEmpty());
    EXPECT_EQ(fromAgent(scout, scribe, QStringLiteral("no origin")).kind, AgentMessageSendResult::Kind::waking);
    EXPECT_EQ(store.messages().last().hop, 1);
    clock.advance(100ms);
    ASSERT_EQ(runs.size(), 2);

    // Each woken thread is one deeper; a relay from depth 3 would be hop 4.
    QUuid thread = runs.last().threadID;
    EXPECT_EQ(router.threadHop(thread), 1);
    EXPECT_EQ(fromAgent(scribe, scout, QStringLiteral("hop 2"), thread).kind, AgentMessageSendResult::Kind::waking);
    clock.advance(100ms);
    thread = runs.last().threadID;
    EXPECT_EQ(fromAgent(scout, scribe, QStringLiteral("hop 3"), thread).kind, AgentMessageSendResult::Kind::waking);
    clock.advance(100ms);
    thread = runs.last().threadID;
    EXPECT_EQ(router.threadHop(thread), 3);
    EXPECT_EQ(fromAgent(scribe, scout, QStringLiteral("hop 4"), thread),
              refused(QStringLiteral("This conversation has hit its relay budget. Summarize where things stand for the builder "
                                     "instead of another hand-off.")));
    EXPECT_EQ(fromAgent(scribe, scout, QStringLiteral("fresh thread"), QUuid::createUuid()).kind, AgentMessageSendResult::Kind::waking);
}

TEST_F(AgentMessageRouterTest, ARefusedWriteIsRefusedToTheSender)
{
    const QString file = dir.filePath(QStringLiteral("ro/messages.json"));
    QDir().mkpath(dir.filePath(QStringLiteral("ro")));
    test::writeFile(file, "{");
    test::occupySetAsideNames(dir.filePath(QStringLiteral("ro")), QStringLiteral("messages"));
    AgentMessageStore readOnly(file);
    AgentMessageRouter other(readOnly, 100ms, clock.sleep());
    EXPECT_EQ(other.send(QStringLiteral("hi"), AgentMessage::Party::builder(), scout),
              refused(QStringLiteral("The message could not be saved, so it was not sent. Try again.")));
    EXPECT_EQ(clock.pending(), 0u);
}

TEST_F(AgentMessageRouterTest, SendsWithinTheDelayShareOneWakeThatCarriesAllTheMail)
{
    EXPECT_EQ(fromAgent(scout, scribe, QStringLiteral("first")), AgentMessageSendResult::waking(QStringLiteral("Scribe")));
    clock.advance(60ms);
    EXPECT_EQ(fromBuilder(scribe, QStringLiteral("second")), AgentMessageSendResult::waking(QStringLiteral("Scribe")));
    EXPECT_EQ(clock.pending(), 1u);
    clock.advance(39ms);
    EXPECT_TRUE(runs.isEmpty());
    clock.advance(1ms);
    ASSERT_EQ(runs.size(), 1);
    EXPECT_EQ(runs.first().agentID, scribe.id);
    EXPECT_EQ(runs.first().texts, (QStringList{"first", "second"}));
    EXPECT_FALSE(router.hasPendingWake(scribe.id));
    EXPECT_EQ(router.threadHop(runs.first().threadID), 1) << "the deepest of the mail";

    // The router never stamps; the next send wakes again with everything still pending.
    EXPECT_EQ(fromBuilder(scribe, QStringLiteral("third")).kind, AgentMessageSendResult::Kind::waking);
    clock.advance(100ms);
    ASSERT_EQ(runs.size(), 2);
    EXPECT_EQ(runs.last().texts, (QStringList{"first", "second", "third"}));
}

TEST_F(AgentMessageRouterTest, ABusyAgentIsQueuedAndWokenWhenItsTurnSettles)
{
    busy << scribe.id;
    EXPECT_EQ(fromAgent(scout, scribe, QStringLiteral("when you're free")), AgentMessageSendResult::queued(QStringLiteral("Scribe")));
    EXPECT_EQ(clock.pending(), 0u);

    // Input requests, events without an agent and still-busy settles wake nothing.
    AgentRunEvent needsInput;
    needsInput.profileID = scribe.id;
    needsInput.kind = AgentRunEventKind::needsInput(AgentInputRequest{});
    runEvents.send(needsInput);
    AgentRunEvent noAgent;
    noAgent.kind = AgentRunEventKind::settled(AgentRunOutcome::completed);
    runEvents.send(noAgent);
    settle(scribe.id, AgentRunOutcome::completed);
    drain();
    EXPECT_EQ(clock.pending(), 0u);

    busy.clear();
    settle(scribe.id, AgentRunOutcome::cancelled);
    EXPECT_EQ(clock.pending(), 0u) << "received on the next turn of the main loop";
    drain();
    EXPECT_TRUE(router.hasPendingWake(scribe.id));
    clock.advance(100ms);
    ASSERT_EQ(runs.size(), 1);
    EXPECT_EQ(runs.first().texts, QStringList{"when you're free"});

    // An agent that settles with nothing pending is left alone; so is everyone when off.
    settle(scout.id, AgentRunOutcome::completed);
    messagingOn = false;
    settle(scribe.id, AgentRunOutcome::completed);
    drain();
    EXPECT_EQ(clock.pending(), 0u);
}

TEST_F(AgentMessageRouterTest, StopAndForgetCancelPendingWakes)
{
    ASSERT_EQ(fromBuilder(scout, QStringLiteral("for scout")).kind, AgentMessageSendResult::Kind::waking);
    ASSERT_EQ(fromAgent(scout, scribe, QStringLiteral("for scribe")).kind, AgentMessageSendResult::Kind::waking);
    ASSERT_EQ(fromAgent(scribe, scout, QStringLiteral("back to scout")).kind, AgentMessageSendResult::Kind::waking);

    EXPECT_TRUE(router.forgetAgent(scout.id));
    EXPECT_FALSE(router.hasPendingWake(scout.id));
    ASSERT_EQ(store.messages().size(), 0) << "both directions and the builder's mail to it are gone";
    ASSERT_EQ(fromBuilder(scribe, QStringLiteral("again")).kind, AgentMessageSendResult::Kind::waking);
    router.stop();
    clock.advance(1s);
    EXPECT_TRUE(runs.isEmpty());

    // Stopped, it no longer follows run events, but a send still schedules a fresh wake.
    settle(scribe.id, AgentRunOutcome::completed);
    drain();
    EXPECT_EQ(clock.pending(), 0u);
    ASSERT_EQ(fromBuilder(scribe, QStringLiteral("after stop")).kind, AgentMessageSendResult::Kind::waking);
    clock.advance(100ms);
    ASSERT_EQ(runs.size(), 1);
    EXPECT_EQ(runs.first().texts, (QStringList{"again", "after stop"}));
}

TEST_F(AgentMessageRouterTest, TeammatesLeaveOutTheAskingAgent)
{
    EXPECT_EQ(router.teammates(scribe.id), (QList<AgentProfile>{scout, hermit}));
    EXPECT_EQ(router.teammates(), roster);
    AgentMessageRouter unconfigured(store, 100ms, clock.sleep());
    EXPECT_TRUE(unconfigured.teammates().isEmpty());
    EXPECT_EQ(unconfigured.send(QStringLiteral("hi"), AgentMessage::Party::agent(scout.id), scribe),
              refused(QStringLiteral("Messaging is off for you. The builder turns it on in Settings.")));
}

// A wake turn that cannot start leaves its mail pending; without a backoff every failure
// woke the agent again a tenth of a second later and opened another "Mail from" thread.
TEST_F(AgentMessageRouterTest, AFailingWakeTurnRetriesOnlyAtBackoffStepsAndReportsOnce)
{
    QSignalSpy failures(&router, &AgentMessageRouter::wakeFailed);
    wakeTurnsFail = true;
    ASSERT_EQ(fromBuilder(scout, QStringLiteral("please look")).kind, AgentMessageSendResult::Kind::waking);
    clock.advance(100ms);
    drain();
    ASSERT_EQ(runs.size(), 1);
    ASSERT_EQ(failures.size(), 1);
    EXPECT_EQ(failures.first().at(1).toString(), QStringLiteral("Scout"));
    EXPECT_EQ(failures.first().at(2).toString(), QStringLiteral("Claude Code isn't installed."));
    EXPECT_EQ(router.wakeFailure(scout.id),
              (AgentMessageRouter::WakeFailure{QStringLiteral("Scout"), QStringLiteral("Claude Code isn't installed.")}));

    // Sends and other settles meanwhile leave the wake to the retry, and the sender is told
    // why this one waits rather than that it is picked up now.
    EXPECT_EQ(fromAgent(scribe, scout, QStringLiteral("also")),
              AgentMessageSendResult::held(QStringLiteral("Scout"), QStringLiteral("Claude Code isn't installed.")));
    settle(scout.id, AgentRunOutcome::completed); // some other chat of Scout's
    drain();

    // Threads open 30 s after the failure, then 60 s and 120 s later, with all the mail.
    for (std::chrono::milliseconds step : {30'000ms, 60'000ms, 120'000ms}) {
        const qsizetype before = runs.size();
        clock.advance(step - 1ms);
        drain();
        EXPECT_EQ(runs.size(), before) << step.count();
        clock.advance(1ms);
        drain();
        EXPECT_EQ(runs.size(), before + 1) << step.count();
    }
    EXPECT_EQ(runs.last().texts, (QStringList{"please look", "also"}));
    EXPECT_EQ(failures.size(), 1) << "once per run of failures";

    // The delay stops doubling at 30 min.
    for (int i = 0; i < 6; ++i) {
        clock.advance(30min);
        drain();
    }
    const qsizetype capped = runs.size();
    clock.advance(30min);
    drain();
    EXPECT_EQ(runs.size(), capped + 1);

    // A wake turn that completes ends the run: the next failure is reported again, after
    // a wake at the normal delay.
    wakeTurnsFail = false;
    clock.advance(30min);
    drain();
    settle(scout.id, AgentRunOutcome::completed, runs.last().threadID);
    drain();
    EXPECT_EQ(router.wakeFailure(scout.id), std::nullopt);
    wakeTurnsFail = true;
    const qsizetype settled = runs.size();
    clock.advance(100ms);
    drain();
    EXPECT_EQ(runs.size(), settled + 1) << "the mail still pending wakes at the normal delay";
    EXPECT_EQ(failures.size(), 2);

    // Forgetting the agent ends its retries.
    EXPECT_TRUE(router.hasPendingWake(scout.id));
    router.forgetAgent(scout.id);
    EXPECT_EQ(router.wakeFailure(scout.id), std::nullopt);
    EXPECT_EQ(clock.pending(), 0u);
}

} // namespace
