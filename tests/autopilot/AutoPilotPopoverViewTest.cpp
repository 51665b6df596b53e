// The Auto popover on screen: the goal editor's keys, heights and drops, Escape, and a
// picture of every content, dark and light.
#include "autopilot/AutoPilotController.h"
#include "autopilot/views/AutoPilotPopoverModel.h"

#include "AutoPilotFakes.h"
#include "account/AuthStore.h"
#include "notifications/AgentRunEventSubject.h"
#include "support/MemoryCredentialStore.h"
#include "support/ViewHarness.h"

#include <QMimeData>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <gtest/gtest.h>

Q_IMPORT_QML_PLUGIN(Qv_KitPlugin)
Q_IMPORT_QML_PLUGIN(Qv_PanesPlugin)
Q_IMPORT_QML_PLUGIN(Qv_ChatPlugin)
Q_IMPORT_QML_PLUGIN(Qv_AutoPilotPlugin)

using namespace qv;

namespace {

// The view and the store are declared after the controller and so go first at the end. `popover`
// and `model` are borrowed from the current view and are null until show() has run.
struct PopoverView : testing::Test {
    AgentRunEventSubject events;
    test::FakeAutoPilotClock clock;
    test::FakeAutoPilotPane pane;
    std::shared_ptr<test::FakeTurnService> service = std::make_shared<test::FakeTurnService>();
    AutoPilotController controller{&pane, service, events, {}, clock.clock()};
    std::unique_ptr<AuthStore> auth;
    std::unique_ptr<test::ViewHarness> harness;
    QQuickItem* popover = nullptr;
    AutoPilotPopoverModel* model = nullptr;

    void SetUp() override
    {
        auth = test::makeMemoryAuthStore();
        signIn();
    }
    void signIn()
    {
        test::signIn(*auth);
    }
    ::testing::AssertionResult show(bool dark = true)
    {
        const QColor background = dark ? QColor(0x1e, 0x1f, 0x24) : QColor(0xf7, 0xf7, 0xf8);
        // Replacing the harness destroys the view before it, so items fetched earlier are dead
        // after a second show() and must be looked up again. The result type lets a test stop with
        // ASSERT_TRUE and print the load errors.
        harness = std::make_unique<test::ViewHarness>(QSize(360, 460), background);
        const QByteArray qml = QByteArray("import QtQuick\nimport Qv.Kit\nimport Qv.AutoPilot\n"
                                          "Item { width: 360; height: 460\nAutoPilotPopover { x: 20; y: 20; theme: Theme.") +
                               (dark ? "dark" : "light") + " } }";
        if (!harness->load(qml))
            return ::testing::AssertionFailure() << harness->errors().toStdString();
        popover = qobject_cast<QQuickItem*>(harness->find(QStringLiteral("autoPilotPopover")));
        if (!popover)
            return ::testing::AssertionFailure() << "no popover";
        model = popover->property("model").value<AutoPilotPopoverModel*>();
        model->setController(&controller);
        model->setAuthStore(auth.get());
        model->setAgentRawValue(QStringLiteral("claude"));
        // Called last, once the controller, sign-in store and agent are set, so the model opens
        // with all three in place.
        model->opened();
        harness->window()->requestActivate();
        harness->settle(20);
        return ::testing::AssertionSuccess();
    }
    QQuickItem* item(const char* name) const
    {
        return qobject_cast<QQuickItem*>(harness->find(QString::fromUtf8(name)));
    }
    void compose()
    {
        // Picks the mode on the model, not with a click, and engages nothing by itself. It needs a
        // view from show().
        model->pickMode(QStringLiteral("task"));
        harness->settle(10);
        EXPECT_TRUE(item("composerTextEdit")->hasActiveFocus()) << "the goal takes the keys as it shows";
    }
    void type(const char* text)
    {
        // Sends one key per byte, so the text has to be plain ASCII.
        for (const char* c = text; *c; ++c)
            QTest::keyClick(harness->window(), *c);
    }
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(harness->window(), key, modifiers);
        harness->settle(5);
    }
};

} // namespace

TEST_F(PopoverView, GoalEditorKeysEngageARealDraftOnly)
{
    struct Case {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    };
    // Qt reports the main Return and the keypad Enter as different keys, so each has its own case.
    const Case engaging[] = {
        {"Return", Qt::Key_Return, Qt::NoModifier},
        {"keypad Enter", Qt::Key_Enter, Qt::KeypadModifier},
        {"Ctrl+Shift+Return", Qt::Key_Return, Qt::ControlModifier | Qt::ShiftModifier},
    };
    for (const Case& c : engaging) {
        SCOPED_TRACE(c.name);
        // The controller outlives the views, and the case before left it running; without this the
        // blank draft check would find a live phase.
        controller.disengage();
        ASSERT_TRUE(show());
        compose();
        model->setDraft({}); // reopening brings back the last case's task
        // Three spaces count as no goal, and Return must not add a line break either. Typing "fix
        // it" after them makes the draft "   fix it", while the controller receives the trimmed
        // "fix it".
        type("   ");
        key(c.key, c.modifiers);
        EXPECT_EQ(controller.phase(), AutoPilotPhase::off()) << "a blank draft engages nothing";
        EXPECT_EQ(model->draft(), "   ") << "nor breaks the line";
        type("fix it");
        key(c.key, c.modifiers);
        EXPECT_TRUE(controller.phase().isLive());
        EXPECT_EQ(controller.task(), "fix it");
        EXPECT_EQ(model->draft(), "   fix it") << "the draft stays as typed";
    }
}

TEST_F(PopoverView, ShiftReturnBreaksTheLineAndTheEditorGrowsFrom32To96)
{
    ASSERT_TRUE(show());
    compose();
    auto* editor = item("goalEditor");
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->height(), 32);
    type("one");
    key(Qt::Key_Return, Qt::ShiftModifier);
    type("two");
    EXPECT_EQ(model->draft(), "one\ntwo");
    EXPECT_EQ(controller.phase(), AutoPilotPhase::off());
    // Eight more breaks after "one" and "two" make ten lines, enough to reach the 96 limit from
    // the single line's 32.
    for (int i = 0; i < 8; ++i) {
        key(Qt::Key_Return, Qt::ShiftModifier);
        type("more");
    }
    harness->settle(20);
    EXPECT_EQ(editor->height(), 96) << "a long goal scrolls inside 96 points";
    EXPECT_EQ(controller.phase(), AutoPilotPhase::off());
}

TEST_F(PopoverView, DroppedFilesAreDeclinedAndEscapeAsksToClose)
{
    ASSERT_TRUE(show());
    compose();
    type("goal");
    QQuickItem* editor = item("goalEditor");
    const QPoint at = editor->mapToScene(QPointF(editor->width() / 2, editor->height() / 2)).toPoint();
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/plan.md"))});
    // Qt Quick chooses the receiving items when a drag enters, so the enter event must come before
    // the drop. Both are sent synchronously, which lets the events borrow `files` from the stack.
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &files, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(harness->window(), &enter);
    QDropEvent dropped(QPointF(at), Qt::CopyAction | Qt::MoveAction, &files, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(harness->window(), &dropped);
    harness->settle(10);
    // Declining has three sides: the event stays unaccepted, the path is not pasted into the goal,
    // and nothing is attached.
    EXPECT_FALSE(dropped.isAccepted());
    EXPECT_EQ(model->draft(), "goal");
    EXPECT_EQ(model->composer()->attachmentCount(), 0);

    // The popover only asks to be closed and whoever hosts it does the closing, so the test counts
    // the signal. The string form is used because the popover is held as a plain QQuickItem.
    QSignalSpy dismiss(popover, SIGNAL(dismissRequested()));
    key(Qt::Key_Escape);
    EXPECT_EQ(dismiss.count(), 1);
}

// Each content, dark and light, for a look.
TEST_F(PopoverView, EachContentDarkAndLight)
{
    for (bool dark : {true, false}) {
        const auto shot = [&](const char* name) {
            harness->settle(40);
            harness->saveShot(QStringLiteral("autopilot-popover-%1-%2%3")
                                  .arg(QLatin1String(name), dark ? "dark" : "light", test::scaleSuffix()));
        };
        // The last pass ended signed out, so the run, its result and the session are all reset
        // before the new view opens on the mode list.
        controller.disengage();
        controller.dismiss();
        signIn();
        ASSERT_TRUE(show(dark));
        EXPECT_TRUE(item("modeList")->isVisible());
        EXPECT_TRUE(item("modeDisclosure")->isVisible());
        shot("modes");

        compose();
        type("Make the importer accept the older export format, keep the current one working, and add tests "
             "for both, including a file with a byte-order mark and Windows line endings.");
        EXPECT_TRUE(item("goalDisclosure")->isVisible());
        shot("goal");

        key(Qt::Key_Return);
        EXPECT_TRUE(item("stopButton")->isVisible());
        shot("running");

        // Fake time moves until the controller asks for a turn, at most 60 seconds; a reply sent
        // before that would find no waiting call and be dropped.
        clock.runUntil([&] { return service->pending() != nullptr; }, 60);
        service->reply(AutoPilotDecision{AutoPilotAction::complete, {}, "The importer reads both formats.", {}, {}, 0, 0});
        // Runs the short pauses and queued events that follow the answer, so the model has caught
        // up before its content is read.
        clock.advance(0.2);
        EXPECT_EQ(model->content(), AutoPilotPopoverModel::Content::done);
        shot("done");

        // Leaves the finished result, so that the second run starts from an idle controller. This
        // run is engaged directly, and the open popover has to follow it through its model.
        model->acknowledge();
        controller.engage(AutoPilotMode::review, {}, AutoPilotController::tokenProvider(auth.get()));
        clock.runUntil([&] { return service->pending() != nullptr; }, 60);
        // A long reason on purpose, so the picture shows how the text wraps.
        service->reply(AutoPilotDecision{AutoPilotAction::stuck, {}, QString("The agent keeps asking for a database password "
                       "that is not in the repository, and every retry ends at the same prompt; someone has to "
                       "supply it before the migration can run."), {}, {}, 0, 0});
        clock.advance(0.2);
        EXPECT_EQ(model->content(), AutoPilotPopoverModel::Content::stuck);
        shot("stuck");

        // The stuck result is cleared before signing out, so the notice is shown with no run or
        // result left over.
        model->acknowledge();
        auth->signOut(AuthStore::SignOutReason::settings);
        EXPECT_TRUE(item("signedOutNotice")->isVisible());
        shot("signedout");
    }
}
