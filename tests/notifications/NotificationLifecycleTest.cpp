// The window's side of the notification store: binding while the content is on screen,
// attention as the user moves, banner clicks, and the flush when the content goes.
#include "NotificationStoreFixture.h"

#include "app/shell/SystemNotificationResponse.h"
#include "notifications/lifecycle/NotificationLifecycle.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

using namespace qv::test;

const NotificationTarget kPaneA{AgentRunSource::codeTerminal, QUuid::createUuid()};
const NotificationTarget kPaneB{AgentRunSource::codeTerminal, QUuid::createUuid()};
const NotificationTarget kThread{AgentRunSource::codeThread, QUuid::createUuid()};
const QUuid kChatID = QUuid::createUuid();
const NotificationTarget kChat{AgentRunSource::agentChat, kChatID};

// A window whose shown panes, focus and agent screen the test moves.
struct LifecycleRig : NotificationStoreFixture {
    AgentRunEventSubject bus;
    AgentRunEventSubject chats;
    NotificationResponseBroker responses;
    NotificationShellAttention shell{false, std::nullopt, {kPaneA, kPaneB, kThread}, std::nullopt};
    QList<AppNotificationRecord> opened;
    std::unique_ptr<NotificationLifecycle> lifecycle;

    LifecycleRig() { open(); }

    void appear(bool active = true)
    {
        lifecycle = std::make_unique<NotificationLifecycle>(NotificationLifecycle::Services{
            store.get(), &client, &responses, &chats, &bus, [this] { return shell; },
            [this](const AppNotificationRecord& r) {
                // The record is read before the window opens it.
                EXPECT_TRUE(store->recordWithID(r.id)->isRead);
                opened.append(r);
            },
            active});
    }
    void focus(const std::optional<NotificationTarget>& target)
    {
        shell.focusedPaneID = target ? std::optional(target->id) : std::nullopt;
        lifecycle->attentionMayHaveChanged();
    }
    // An event through the stream its source travels on, handled.
    AppNotificationRecord post(const NotificationTarget& target, AgentRunEventKind kind)
    {
        (target.source == AgentRunSource::agentChat ? chats : bus)
            .send(runEvent(QUuid::createUuid(), std::move(kind), now, target));
        settle();
        return store->records().first();
    }
    bool isRead(const QUuid& id) const { return store->recordWithID(id)->isRead; }
};

TEST(NotificationLifecycle, FollowsBothStreamsOnlyWhileItLives)
{
    LifecycleRig rig;
    rig.appear();
    rig.post(kPaneA, completed());
    rig.post(kChat, completed());
    EXPECT_EQ(rig.store->records().size(), 2);

    rig.lifecycle.reset();
    EXPECT_FALSE(rig.store->isBound());
    rig.bus.send(runEvent(QUuid::createUuid(), completed(), rig.now, kPaneB));
    LifecycleRig::settle();
    EXPECT_EQ(rig.store->records().size(), 2);
    // What the store held is on disk when the content goes.
    EXPECT_EQ(rig.fileBytes().count("\"runID\""), 2);
}

TEST(NotificationLifecycle, FocusMovingFromAToBMarksOnlyBsRecords)
{
    LifecycleRig rig;
    rig.appear();
    rig.focus(kThread);
    const QUuid a = rig.post(kPaneA, completed()).id;
    const QUuid b = rig.post(kPaneB, failed()).id;
    rig.focus(kPaneA);
    ASSERT_TRUE(rig.isRead(a));
    ASSERT_FALSE(rig.isRead(b));

    const QUuid a2 = rig.post(kPaneB, completed()).id;
    rig.focus(kPaneB);
    EXPECT_TRUE(rig.isRead(b));
    EXPECT_TRUE(rig.isRead(a2));
    EXPECT_EQ(rig.store->attentionContext().attendedTarget, kPaneB);
}

TEST(NotificationLifecycle, WhatIsAttendedAsTheContentAppearsIsNotNewlyAttended)
{
    LifecycleRig rig;
    rig.appear();
    const QUuid earlier = rig.post(kPaneA, completed()).id;
    rig.lifecycle.reset();
    rig.shell.focusedPaneID = kPaneA.id;
    rig.appear();
    EXPECT_FALSE(rig.isRead(earlier));
    EXPECT_EQ(rig.store->attentionContext().attendedTarget, kPaneA);
}

TEST(NotificationLifecycle, RecordsArrivingWhileInactiveWaitForTheUserToTurnBack)
{
    LifecycleRig rig;
    rig.appear();
    rig.focus(kPaneA);
    rig.lifecycle->setAppActive(false);
    EXPECT_FALSE(rig.store->attentionContext().appIsActive);

    const QUuid done = rig.post(kPaneA, completed()).id;
    const QUuid asked = rig.post(kPaneA, asks()).id;
    ASSERT_FALSE(rig.isRead(done));
    ASSERT_FALSE(rig.store->recordWithID(asked)->resolution);

    rig.lifecycle->setAppActive(true);
    // The focus did not move, so nothing is read; the open terminal request is answered.
    EXPECT_FALSE(rig.isRead(done));
    EXPECT_EQ(rig.store->recordWithID(asked)->resolution, AgentInputResolution::attended);

    rig.focus(kPaneB);
    rig.focus(kPaneA);
    EXPECT_TRUE(rig.isRead(done));
}

TEST(NotificationLifecycle, ResigningActiveMarksNothing)
{
    LifecycleRig rig;
    rig.appear();
    const QUuid b = rig.post(kPaneB, completed()).id;
    rig.lifecycle->setAppActive(false);
    rig.focus(kPaneB);
    EXPECT_FALSE(rig.isRead(b));
    EXPECT_EQ(rig.store->attentionContext().attendedTarget, kPaneB);
}

TEST(NotificationLifecycle, BannerResponsesMarkReadOpenAndAcknowledge)
{
    LifecycleRig rig;
    rig.appear();
    const QUuid clicked = rig.post(kPaneA, completed()).id;
    const QUuid dismissed = rig.post(kPaneB, completed()).id;

    rig.responses.setPending(SystemNotificationResponse{QUuid::createUuid(), clicked, SystemNotificationResponseAction::open});
    ASSERT_EQ(rig.opened.size(), 1);
    EXPECT_EQ(rig.opened.first().id, clicked);
    EXPECT_TRUE(rig.isRead(clicked));
    EXPECT_FALSE(rig.responses.pending());

    rig.responses.setPending(SystemNotificationResponse{QUuid::createUuid(), dismissed, SystemNotificationResponseAction::dismiss});
    EXPECT_EQ(rig.opened.size(), 1);
    EXPECT_TRUE(rig.isRead(dismissed));
    EXPECT_FALSE(rig.responses.pending());

    // A record pruned meanwhile opens nothing and the response is still acknowledged.
    rig.responses.setPending(SystemNotificationResponse{QUuid::createUuid(), QUuid::createUuid(), SystemNotificationResponseAction::open});
    EXPECT_EQ(rig.opened.size(), 1);
    EXPECT_FALSE(rig.responses.pending());
}

TEST(NotificationLifecycle, AResponsePendingBeforeTheContentAppearsIsHandledOnce)
{
    LifecycleRig rig;
    rig.appear();
    const QUuid id = rig.post(kPaneA, completed()).id;
    rig.lifecycle.reset();

    rig.responses.setPending(SystemNotificationResponse{QUuid::createUuid(), id, SystemNotificationResponseAction::open});
    EXPECT_TRUE(rig.opened.isEmpty());
    rig.appear();
    EXPECT_EQ(rig.opened.size(), 1);
    EXPECT_FALSE(rig.responses.pending());
    rig.focus(kThread);
    EXPECT_EQ(rig.opened.size(), 1);
}

// Every cell: whether the record is born read, whether its request is resolved at once,
// whether a banner goes out and whether the bell rings.
TEST(NotificationLifecycle, AttentionMatrixThroughTheRealStore)
{
    enum class Shown { attended, visible, hidden };
    struct Kind {
        const char* name;
        AgentRunEventKind kind;
    };
    const Kind kinds[] = {{"completed", completed()}, {"failed", failed()}, {"needs input", asks()}};
    const NotificationTarget targets[] = {kPaneA, kThread, kChat};
    for (const bool active : {true, false}) {
        for (const Shown shown : {Shown::attended, Shown::visible, Shown::hidden}) {
            for (const NotificationTarget& target : targets) {
                for (const Kind& kind : kinds) {
                    SCOPED_TRACE(testing::Message() << "active " << active << ", shown " << int(shown) << ", source "
                                                    << textValue(target.source).toStdString() << ", " << kind.name);
                    LifecycleRig rig;
                    // Each cell rings apart from the last.
                    rig.now = rig.now.addSecs(10);
                    if (target.source == AgentRunSource::agentChat) {
                        rig.shell.agentFace = NotificationShellAttention::AgentFace{
                            NotificationShellAttention::AgentSection::chats,
                            shown == Shown::hidden ? std::nullopt : std::optional(kChatID)};
                        // The chat on screen is always the attended one; "visible" means another chat.
                        if (shown == Shown::visible)
                            rig.shell.agentFace->threadID = QUuid::createUuid();
                    } else {
                        rig.shell.codePanes = shown == Shown::hidden ? QList<NotificationTarget>{kPaneB}
                                                                     : QList<NotificationTarget>{kPaneB, target};
                        rig.shell.focusedPaneID = shown == Shown::attended ? target.id : kPaneB.id;
                    }
                    rig.appear(active);
                    const bool isRequest = kind.kind.request().has_value();
                    const AppNotificationRecord record = rig.post(target, kind.kind);

                    const bool attended = active && shown == Shown::attended;
                    const bool seen = active && shown != Shown::hidden
                        && !(target.source == AgentRunSource::agentChat && shown == Shown::visible);
                    EXPECT_EQ(record.isRead, attended);
                    EXPECT_EQ(record.resolution.has_value(),
                              attended && isRequest && target.source == AgentRunSource::codeTerminal);
                    EXPECT_EQ(rig.client.deliveries.size(), seen ? 0 : 1);
                    EXPECT_EQ(rig.player.plays, attended ? 0 : 1);
                }
            }
        }
    }
}

} // namespace
} // namespace qv
