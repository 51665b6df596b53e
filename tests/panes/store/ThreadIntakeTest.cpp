// How a thread pane takes in its engine's events: streamed text gathered and published at
// most once a frame or when a megabyte is pending, every other event applied at once after
// the text before it, and the run events through which notifications learn of questions,
// approvals and the end of a turn.
#include "ThreadSessionFixture.h"

using namespace qv;
using namespace qv::ChatEngineEvents;
using namespace qv::test;

namespace {

using ThreadIntake = ThreadSessionFixture;

// Deltas made without an id share "a1", so a run of them grows one item, and the tests read the
// joined text from that single row.
Delta delta(const QString& text, const QString& id = QStringLiteral("a1")) { return Delta{id, text}; }

// The tool name is the part that matters: the session picks the kind of input event from it. The
// title merely repeats it.
PendingToolApproval approval(const QString& id, const QString& tool)
{
    PendingToolApproval a;
    a.id = id;
    a.toolName = tool;
    a.title = tool;
    return a;
}

} // namespace

TEST_F(ThreadIntake, DeltasWithinAFramePublishOnceWhenTheTimerFires)
{
    auto session = make();
    sendTurn(*session);
    // Zeroed after the turn is sent, so the count covers what the deliveries below publish and not
    // what sending did.
    published = 0;
    const auto engine = engines->last();
    // Four deltas arrive in two batches, and the relay hands them over one at a time, so neither a
    // batch boundary nor a single event may cause a publish of its own.
    engine->deliver({delta(QStringLiteral("Hel")), delta(QStringLiteral("lo, ")), delta(QStringLiteral("wörld"))});
    engine->deliver({delta(QStringLiteral("!"))});
    EXPECT_EQ(published, 0);
    ASSERT_EQ(timers.size(), 1); // one flush for the whole frame
    // One sixtieth of a second is 16,666.67 microseconds, rounded up.
    EXPECT_EQ(timerDelays.first(), std::chrono::microseconds(16'667));
    // The queue is measured in UTF-8 bytes: the text has 13 characters, but "ö" takes two bytes,
    // which makes 14.
    EXPECT_EQ(session->queuedDeltaBytes(), qsizetype(QByteArrayLiteral("Hello, wörld!").size()));

    fireTimers();
    EXPECT_EQ(published, 1);
    EXPECT_EQ(session->thread().items().last().text, QStringLiteral("Hello, wörld!"));
    EXPECT_TRUE(session->thread().items().last().streaming);
    EXPECT_EQ(session->queuedDeltaCount(), 0);
    EXPECT_TRUE(raised.isEmpty()); // text alone opens and closes nothing

    // The next delta schedules a new flush.
    engine->deliver({delta(QStringLiteral("?"))});
    // Firing emptied the fixture's list, so the one entry here is a newly scheduled flush and not
    // the earlier one.
    EXPECT_EQ(timers.size(), 1);
}

// The cap counts UTF-8 bytes: "é" is two.
TEST_F(ThreadIntake, PendingTextPastOneMebibyteIsAppliedBeforeMoreIsQueued)
{
    struct Case {
        const char* name;
        qsizetype firstBytes, secondBytes;
        int publishedBeforeTimer;
        qsizetype pendingAfter;
    };
    const qsizetype cap = ThreadSession::kDeltaCapBytes;
    // The check runs before a delta joins the queue. In the first case cap - 2 plus 2 equals the
    // cap, which is still allowed. In the second, cap - 1 plus 2 is one too many, so the earlier
    // text is published and just the new 2 bytes stay queued. In the third there is nothing
    // earlier to apply, so even a delta of twice the cap waits for the timer.
    for (const Case& c : {Case{"exactly the cap stays queued", cap - 2, 2, 0, cap},
                          Case{"one byte past flushes the earlier delta", cap - 1, 2, 1, 2},
                          Case{"a 2 MiB delta on an empty queue waits", 0, 2 * cap, 0, 2 * cap}}) {
        SCOPED_TRACE(c.name);
        timers.clear();
        auto session = make();
        sendTurn(*session);
        published = 0;
        // With zero first bytes no delta is delivered at all, so the third case really meets an
        // empty queue.
        if (c.firstBytes > 0)
            engines->last()->deliver({delta(QString(c.firstBytes, QLatin1Char('x')))});
        // U+00E9 encodes to two bytes, so half as many characters give the wanted size. This needs
        // secondBytes to be even.
        engines->last()->deliver({delta(QString(c.secondBytes / 2, QChar(0xE9)))});
        EXPECT_EQ(published, c.publishedBeforeTimer);
        EXPECT_EQ(session->queuedDeltaBytes(), c.pendingAfter);
        ASSERT_EQ(timers.size(), 1); // an early flush leaves the scheduled one in place
        fireTimers();
        // Early flush and timer together must neither lose nor repeat text: the second case ends
        // with cap + 1 bytes in one item.
        EXPECT_EQ(session->thread().items().last().text.toUtf8().size(), c.firstBytes + c.secondBytes);
        EXPECT_EQ(session->queuedDeltaBytes(), 0);
    }
}

// Each follower arrives in the same batch as two deltas that are still waiting for their frame.
// The session has to empty the queue first, or the event would be applied to a thread that lacks
// the text sent before it.
TEST_F(ThreadIntake, NoEventOvertakesTextThatArrivedBeforeIt)
{
    ChatItem tool;
    tool.id = QStringLiteral("t1");
    tool.kind = ChatItem::Kind::tool;
    tool.status = ChatItemStatus::inProgress;
    const QList<std::pair<const char*, ChatEngineEvent>> followers{
        {"upsert", Upsert{tool}}, {"usage", Usage{{5, 7, 0.25}}}, {"error", Error{QStringLiteral("rate limited")}}};
    for (const auto& [name, follower] : followers) {
        SCOPED_TRACE(name);
        timers.clear();
        auto session = make();
        sendTurn(*session);
        published = 0;
        const ChatThread before = session->thread();
        engines->last()->deliver({delta(QStringLiteral("draft ")), delta(QStringLiteral("reply")), follower});
        // Two and not three: the waiting deltas are applied together as one change.
        EXPECT_EQ(published, 2); // the text, then the event alone
        EXPECT_EQ(session->queuedDeltaCount(), 0);
        const QList<ChatItem>& items = session->thread().items();
        ASSERT_GE(items.size(), 2);
        // Item 0 is the user's message, so the streamed reply is item 1, ahead of whatever the
        // follower adds.
        EXPECT_EQ(items[1].text, QStringLiteral("draft reply"));
        // An upsert of an unknown id and an error each append a row after the reply; usage adds
        // none.
        if (std::holds_alternative<Upsert>(follower) || std::holds_alternative<Error>(follower))
            EXPECT_EQ(items.size(), 3);
        fireTimers(); // the scheduled flush finds nothing left
        EXPECT_EQ(published, 2);
    }
}

TEST_F(ThreadIntake, TheFirstFinishSettlesTheRunWithItsOutcome)
{
    struct Case {
        const char* name;
        bool stop;
        ChatEngineEventBatch events;
        AgentRunOutcome outcome;
        ChatThreadStatus status;
        QString lastText;
    };
    // The cases give the order of precedence. A stop by the user outranks an error, and an error
    // outranks the ok flag of the finish, so "error then ok" still fails. In "tool fails" no text
    // arrives, so the last item is still the user's "hi".
    const QList<Case> cases{
        {"clean turn", false, {delta(QStringLiteral("done")), Finished{true}}, AgentRunOutcome::completed,
         ChatThreadStatus::idle, QStringLiteral("done")},
        {"tool fails", false, {Finished{false}}, AgentRunOutcome::failed, ChatThreadStatus::error, QStringLiteral("hi")},
        {"error then ok", false, {Error{QStringLiteral("boom")}, Finished{true}}, AgentRunOutcome::failed,
         ChatThreadStatus::error, QStringLiteral("boom")},
        {"stopped, whatever ok says", true, {Error{QStringLiteral("killed")}, Finished{true}}, AgentRunOutcome::cancelled,
         ChatThreadStatus::idle, QStringLiteral("Stopped by you")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        raised.clear();
        auto session = make();
        sendTurn(*session, QStringLiteral("hi"));
        ASSERT_TRUE(session->activeRunID());
        ASSERT_TRUE(session->turnStartedAt());
        // Copied now, because the finish clears the session's own run id before the events are
        // compared with it.
        const QUuid run = *session->activeRunID();
        // An approval is left open in every case, so the finish also has to clear it and raises
        // its event as the second one of the run.
        engines->last()->deliver({ApprovalOpened{approval(QStringLiteral("ap1"), QStringLiteral("Bash"))}});
        ASSERT_TRUE(session->hasPendingApproval());
        if (c.stop) {
            // Stopping leaves the run open: the terminate call is queued until the drain, and the
            // run settles when the finish arrives.
            session->stop();
            drain();
            EXPECT_EQ(engines->last()->terminates, 1);
        }
        engines->last()->deliver(c.events);
        engines->last()->deliver({Finished{true}}); // a second end settles nothing more

        EXPECT_EQ(session->status(), c.status);
        EXPECT_EQ(session->thread().items().last().text, c.lastText);
        EXPECT_FALSE(session->hasPendingApproval());
        EXPECT_FALSE(session->activeRunID());
        EXPECT_FALSE(session->turnStartedAt());
        EXPECT_FALSE(session->stoppedByUser());
        // The first event is the request for input, the second the settlement. An approval cleared
        // by the finish raises no separate resolved event.
        ASSERT_EQ(raised.size(), 2);
        EXPECT_EQ(raised[1].kind, AgentRunEventKind::settled(c.outcome));
        for (const AgentRunEvent& e : raised) {
            EXPECT_EQ(e.runID, run);
            EXPECT_EQ(e.target, (NotificationTarget{AgentRunSource::codeThread, paneID}));
            EXPECT_EQ(e.agentName, QStringLiteral("Claude Code"));
            EXPECT_EQ(e.occurredAt, clock);
            EXPECT_FALSE(e.profileID);
        }
    }
}

TEST_F(ThreadIntake, ApprovalsRaiseInputEventsOnlyDuringARun)
{
    struct Case {
        const char* tool;
        AgentInputRequestKind kind;
    };
    // The tool name is matched exactly, case included: "AskUserQuestion" is a question, while
    // "askuserquestion" counts as an ordinary tool awaiting approval.
    for (const Case& c : {Case{"AskUserQuestion", AgentInputRequestKind::question},
                          Case{"request-user-input", AgentInputRequestKind::question},
                          Case{"Bash", AgentInputRequestKind::toolApproval},
                          Case{"askuserquestion", AgentInputRequestKind::toolApproval}}) {
        SCOPED_TRACE(c.tool);
        raised.clear();
        auto session = make();
        sendTurn(*session);
        const auto engine = engines->last();
        engine->deliver({ApprovalOpened{approval(QStringLiteral("ap1"), QString::fromUtf8(c.tool))}});
        EXPECT_EQ(session->status(), ChatThreadStatus::waiting);
        EXPECT_EQ(raisedKinds(), QList<AgentRunEventKind>{AgentRunEventKind::needsInput({c.kind})});

        // An answer with an unknown id leaves the pending approval alone but still raises a
        // resolved event, which is why two of them are expected below.
        engine->deliver({ApprovalResolved{QStringLiteral("other")}});
        EXPECT_TRUE(session->hasPendingApproval()); // another approval's answer
        engine->deliver({ApprovalResolved{QStringLiteral("ap1")}});
        EXPECT_FALSE(session->hasPendingApproval());
        EXPECT_EQ(session->status(), ChatThreadStatus::running);
        EXPECT_EQ(raisedKinds(), (QList<AgentRunEventKind>{AgentRunEventKind::needsInput({c.kind}),
                                                           AgentRunEventKind::inputResolved(),
                                                           AgentRunEventKind::inputResolved()}));
    }

    // Between turns only the pending approval changes; a finish still clears it.
    raised.clear();
    auto idle = make();
    // Applied directly, because this session has sent nothing and has no engine; the last engine
    // in the list belongs to the session before it.
    idle->applyEvents({ApprovalOpened{approval(QStringLiteral("ap2"), QStringLiteral("AskUserQuestion"))}});
    EXPECT_TRUE(idle->hasPendingApproval());
    idle->applyEvents({Finished{true}});
    EXPECT_FALSE(idle->hasPendingApproval());
    EXPECT_TRUE(raised.isEmpty());
}

TEST_F(ThreadIntake, AFlushAfterTheSessionWentAwayDoesNothing)
{
    auto session = make();
    sendTurn(*session);
    engines->last()->deliver({delta(QStringLiteral("late"))});
    // The fixture still holds the flush callback, so it outlives the session it was scheduled for.
    session.reset();
    fireTimers(); // must not touch the released session
    drain();
    // The engine's destructor sets this flag in a state the fixture shares, so it can be read
    // after the engine is gone. The drain comes first because the release is queued.
    EXPECT_TRUE(engines->last()->released);
}
