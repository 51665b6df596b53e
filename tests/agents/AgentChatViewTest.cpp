// An agent's chats on screen: the rows in every state (hovered and selected, the live counter
// on a held clock), and the whole view over the real chat store with a blank chat's headline,
// a running transcript and the rename dialog, in both palettes (pictures in
// <build>/view-shots/, again with QT_SCALE_FACTOR=2).
#include "agents/chats/AgentChatModel.h"
#include "agents/chats/ElapsedCounter.h"
#include "chat/ChatStore.h"
#include "chat/ComposerDraftStore.h"
#include "chat/TranscriptClock.h"

#include "ChatStoreFakes.h"
#include "support/EventLoopWait.h"
#include "support/ViewHarness.h"

#include <QDir>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>
#include <gtest/gtest.h>

// Loads QML scenes into a ViewHarness, checks texts and marks by object name, and saves pictures
// of the states. The rows test feeds literal properties to rows, while the fixture puts an
// AgentChatModel over a ChatStore whose archive, gateway, engines and timers are fakes the tests
// drive by hand. Time comes from a held variable read through callbacks, so a text such as "1m 5s"
// is exact. ElapsedCounter's time source is static and outlives a test, so it is set first and
// cleared at the end. The imports register the statically linked QML modules that the scenes name.
Q_IMPORT_QML_PLUGIN(Qv_AgentChatsPlugin)
Q_IMPORT_QML_PLUGIN(Qv_ChatPlugin)
Q_IMPORT_QML_PLUGIN(Qv_KitPlugin)
Q_IMPORT_QML_PLUGIN(Qv_PanesPlugin)

namespace qv {
namespace {

using namespace Qt::StringLiterals;
using namespace qv::test;

const QDateTime kNow = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);

QByteArray rowsQml(const char* palette)
{
    // arg() fills in every %1, so "dark" gives Kit.Theme.dark throughout. `now` has no value here
    // and must come with load(); the "running" row starts 65000 ms before it.
    return QStringLiteral(R"(
import QtQuick
import Qv.Kit as Kit
import Qv.AgentChats
Rectangle {
    width: 244; height: 420
    color: Kit.Theme.%1.background
    property date now
    Column {
        x: 8; y: 8; width: 228; spacing: 2
        ThreadRow { objectName: "selected"; width: parent.width; title: "Release notes for 4.2"; places: "Home"; age: "5m"; isSelected: true; theme: Kit.Theme.%1 }
        ThreadRow { objectName: "hovered"; width: parent.width; title: "Flaky test triage"; places: "Home + site"; age: "3h"; theme: Kit.Theme.%1 }
        ThreadRow { objectName: "running"; width: parent.width; title: "Bisect the slowdown"; places: "Home + 3 places"; status: "running"; hasStart: true; startedAt: new Date(now.getTime() - 65000); theme: Kit.Theme.%1 }
        ThreadRow { objectName: "working"; width: parent.width; title: "Draft the changelog"; places: "Home"; status: "running"; theme: Kit.Theme.%1 }
        ThreadRow { objectName: "waiting"; width: parent.width; title: "Send the weekly email"; places: "Home"; status: "waiting"; theme: Kit.Theme.%1 }
        ThreadRow { objectName: "failed"; width: parent.width; title: "Deploy preview"; places: "Home"; status: "error"; theme: Kit.Theme.%1 }
        ThreadRow { objectName: "routine"; width: parent.width; title: "Morning inbox sweep with a title too long to fit"; places: "Home"; hasRoutine: true; age: "2d"; theme: Kit.Theme.%1 }
    }
}
)").arg(QLatin1String(palette)).toUtf8();
}

// Depth-first search below `item`, which must not be null and is not itself tested.
QQuickItem* inside(QQuickItem* item, const char* name)
{
    for (QQuickItem* child : item->childItems()) {
        // QQuickItem::isVisible() is also false under a hidden ancestor, so a mark found this way
        // really shows. A hidden match is passed over and the search goes on.
        if (child->objectName() == QLatin1String(name) && child->isVisible())
            return child;
        if (QQuickItem* found = inside(child, name))
            return found;
    }
    return nullptr;
}

TEST(AgentChatRows, EveryStateWithHoverSelectionAndTheLiveCounter)
{
    QDateTime now = kNow;
    // The lambda refers to the local `now`, so moving that variable moves the counter's time
    // without another call.
    ElapsedCounter::setTimeSource([&] { return now; });
    for (const char* palette : {"dark", "light"}) {
        SCOPED_TRACE(palette);
        // The dark pass leaves the clock a second ahead, so each pass rewinds it.
        now = kNow;
        ViewHarness h(QSize(244, 420));
        ASSERT_TRUE(h.load(rowsQml(palette), {{u"now"_s, kNow}})) << h.errors().toStdString();
        h.settle(50);
        QQuickItem* running = h.findInWindow(u"running"_s);
        ASSERT_NE(running, nullptr);
        QQuickItem* counter = inside(running, "elapsedText");
        ASSERT_NE(counter, nullptr);
        const bool first = QLatin1String(palette) == QLatin1String("dark");
        // 65 s since the row's start reads as one minute and five seconds.
        if (first)
            EXPECT_EQ(counter->property("text").toString(), u"1m 5s"_s);
        // This row is running but has no start time, so a word stands in for the count.
        EXPECT_EQ(inside(h.findInWindow(u"working"_s), "elapsedText")->property("text").toString(), u"Working"_s);
        EXPECT_NE(inside(h.findInWindow(u"waiting"_s), "waitingMark"), nullptr);
        EXPECT_NE(inside(h.findInWindow(u"failed"_s), "failedMark"), nullptr);
        EXPECT_EQ(inside(h.findInWindow(u"routine"_s), "routineMark")->isVisible(), true);
        EXPECT_EQ(inside(h.findInWindow(u"hovered"_s), "ageLabel")->property("text").toString(), u"3h"_s);

        // The age was read above, before the pointer arrived, so that check covers the row at
        // rest. The longer settle gives the hover look time to finish before the picture.
        h.moveMouse(centre(h.findInWindow(u"hovered"_s)));
        h.settle(250);
        h.saveShot(u"agent-chat-rows-%1%2"_s.arg(QLatin1String(palette), scaleSuffix()));

        // The counter moves on by itself; nothing else is redrawn for it.
        if (first) {
            // Only the held time changes here; the wait lets the event loop run until the counter
            // reads it again, 65 + 1 = 66 s.
            now = kNow.addSecs(1);
            ASSERT_TRUE(waitFor([&] { return counter->property("text").toString() == u"1m 6s"_s; }, 3000));
        }
    }
    // The shared source must let go of the local `now` before that variable goes away.
    ElapsedCounter::setTimeSource({});
}

// A hydrated, empty store with the model on top. Members are destroyed in reverse order, so the
// model goes before the store, and the store before the drafts, timers and engines declared above
// it.
class AgentChatViewTest : public ::testing::Test {
public:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        data = dir.filePath(u"data"_s);
        QDir().mkpath(data);
        archive = std::make_shared<FakeArchive>();
        ChatStore::Options o;
        o.sqliteArchive = archive;
        o.engineFactory = engines.factory();
        o.gateway = gateway;
        o.now = [this] { return now; };
        o.scheduleSaveWork = timers.work();
        o.scheduleDeltaWork = timers.work();
        o.scheduleRenewWork = timers.work();
        o.dataFolder = data;
        store = std::make_unique<ChatStore>(QUrl::fromLocalFile(data + u"/chats.json"_s), std::move(o));
        // The load is answered with no chats once the store exists, and the wait makes sure the
        // model is given a hydrated store.
        archive->answerLoad({});
        ASSERT_TRUE(waitFor([&] { return store->isHydrated(); }));
        model.setClock([this] { return now; });
        // The rows' counters and the transcript's caption read the store's clock too.
        ElapsedCounter::setTimeSource([this] { return now; });
        model.setDrafts(&drafts);
        model.setChatStore(store.get());
        // The profile comes last, when clock, drafts and store are in place, the same order
        // showChats keeps.
        model.setProfile(agent);
    }

    // The source captured `this`, so it is dropped before the fixture is destroyed; gtest runs
    // TearDown even after a failed assertion in the test body.
    void TearDown() override { ElapsedCounter::setTimeSource({}); }

    QTemporaryDir dir;
    QString data;
    QDateTime now = kNow;
    AgentProfile agent{QUuid::createUuid(), u"Scout"_s};
    std::shared_ptr<FakeArchive> archive;
    std::shared_ptr<FakeGateway> gateway = std::make_shared<FakeGateway>();
    FakeEngineFactory engines;
    FakeTimers timers;
    ComposerDraftStore drafts;
    std::unique_ptr<ChatStore> store;
    AgentChatModel model;
};

QByteArray viewQml(const char* palette)
{
    return QStringLiteral(R"(
import QtQuick
import Qv.Kit as Kit
import Qv.AgentChats
Rectangle {
    width: 860; height: 520
    color: Kit.Theme.%1.background
    property var chats
    AgentChatView { anchors.fill: parent; model: parent.chats; theme: Kit.Theme.%1 }
}
)").arg(QLatin1String(palette)).toUtf8();
}

// Model and store live through both palettes while the harness is new in each pass, so every pass
// must end by bringing the chat and the clock back to the start.
TEST_F(AgentChatViewTest, TheHeadlineARunningTranscriptAndTheRenameDialog)
{
    for (const char* palette : {"dark", "light"}) {
        SCOPED_TRACE(palette);
        ViewHarness h(QSize(860, 520));
        ASSERT_TRUE(h.load(viewQml(palette), {{u"chats"_s, QVariant::fromValue<QObject*>(&model)}}))
            << h.errors().toStdString();
        h.settle(100);
        ASSERT_TRUE(model.isDraft()) << "a first chat, blank";
        h.saveShot(u"agent-chat-headline-%1%2"_s.arg(QLatin1String(palette), scaleSuffix()));

        model.composer()->setDraft(u"Summarise what changed in the release branch"_s);
        model.send();
        ASSERT_FALSE(gateway->leases.isEmpty());
        // Counted before the lease is answered, so in the second pass the first pass's engine
        // start cannot satisfy the wait. The newest lease is the last in the list.
        const qsizetype started = engines.log->starts.size();
        gateway->answer(gateway->leases.size() - 1);
        ASSERT_TRUE(waitFor([&] { return engines.log->starts.size() > started; }));
        ChatItem said;
        // Both passes write to the same store, so each reply gets its own id.
        said.id = u"reply-%1"_s.arg(QLatin1String(palette));
        said.kind = ChatItem::Kind::assistant;
        said.text = u"Three things moved:\n\n- **Start-up** is faster\n- The archive got a *search* field\n- `split panes` keep their sizes"_s;
        engines.made.last()->report({ChatEngineEvents::Upsert{said}});
        // A minute and five seconds into the turn, on every clock the view reads.
        now = kNow.addSecs(65);
        auto* transcriptClock = h.root()->findChild<TranscriptClock*>();
        ASSERT_NE(transcriptClock, nullptr);
        // The transcript's clock holds its own time, so it is set by hand beside the fixture's.
        transcriptClock->setNow(now);
        // A missing item counts as not yet reading the text, so this can be polled while the view
        // is still building.
        const auto reads = [&](const QString& name, const QString& text) {
            QQuickItem* item = h.findInWindow(name);
            return item && item->property("text").toString() == text;
        };
        EXPECT_TRUE(waitFor([&] { return reads(u"elapsedText"_s, u"1m 5s"_s); }, 3000)) << "the row's counter";
        EXPECT_TRUE(reads(u"workingCaption"_s, u"Working for 1m 5s"_s)) << "the transcript's caption";
        h.settle(400);
        h.saveShot(u"agent-chat-running-%1%2"_s.arg(QLatin1String(palette), scaleSuffix()));

        model.beginRename(model.selectedThreadText());
        h.settle(200);
        QQuickItem* field = h.findInWindow(u"renameField"_s);
        ASSERT_NE(field, nullptr);
        // The chat was never renamed, so its title is the prompt sent above, and the dialog opens
        // with all of it selected.
        EXPECT_EQ(field->property("selectedText").toString(), u"Summarise what changed in the release branch"_s);
        EXPECT_EQ(field->property("cursorPosition").toInt(), 0) << "a long title shows its beginning";
        h.saveShot(u"agent-chat-rename-%1%2"_s.arg(QLatin1String(palette), scaleSuffix()));
        model.endRename();
        // The turn is finished and a new chat started so that the next pass meets a blank draft
        // again.
        engines.made.last()->running = false;
        engines.made.last()->report({ChatEngineEvents::Finished{true}});
        model.startNewChat();
        h.settle(50);
        now = kNow;
    }
}

// A save the archive refuses: the notice stands over the chats with the reason, until a
// save goes through.
TEST_F(AgentChatViewTest, AFailedSaveShowsItsReasonUntilTheNextGoodSave)
{
    ViewHarness h(QSize(860, 520));
    ASSERT_TRUE(h.load(viewQml("dark"), {{u"chats"_s, QVariant::fromValue<QObject*>(&model)}})) << h.errors().toStdString();
    h.settle(100);
    // Unlike inside(), this lookup also finds hidden items, so the notice can be fetched before it
    // shows.
    QQuickItem* notice = h.findInWindow(u"chatSaveNotice"_s);
    ASSERT_NE(notice, nullptr);
    EXPECT_FALSE(notice->isVisible());

    archive->saveError = u"database or disk is full"_s;
    store->saveNow(false);
    ASSERT_TRUE(waitFor([&] { return notice->isVisible(); }));
    // The archive's reason appears word for word after the fixed opening.
    EXPECT_EQ(h.findInWindow(u"chatSaveNoticeText"_s)->property("text").toString(),
              u"Couldn't save your chats: database or disk is full"_s);
    h.saveShot(u"agent-chat-save-failed%1"_s.arg(scaleSuffix()));

    archive->saveError.reset();
    store->saveNow(false);
    EXPECT_TRUE(waitFor([&] { return !notice->isVisible(); }));
}

} // namespace
} // namespace qv
