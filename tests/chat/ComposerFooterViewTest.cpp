// The composer footer's buttons and arrangements, the voice button in each dictation phase,
// the composer host's two layouts and the floating panel, on screen. Pictures go to
// <build>/view-shots/ to be looked at (run again with QT_SCALE_FACTOR=2).
#include "FakeDictationController.h"

#include "chat/ChatFloatingPanelPresenter.h"
#include "chat/ComposerViewModel.h"
#include "ui/kit/ChatSelectPresenter.h"

#include "support/ViewHarness.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>
#include <gtest/gtest.h>

// These plugins are linked statically. Without the imports the linker may drop them, and the Qv
// modules named in scene() would not load.
Q_IMPORT_QML_PLUGIN(Qv_KitPlugin)
Q_IMPORT_QML_PLUGIN(Qv_PanesPlugin)
Q_IMPORT_QML_PLUGIN(Qv_ChatPlugin)

using namespace qv;
using qv::test::ViewHarness;
using qv::test::scaleSuffix;
using qv::test::centre;
using Phase = DictationController::Phase;

namespace {

// Builds a QML document around the body. The theme name is pasted in after "Theme.", so it has to
// be a property of that object; the tests use dark and light. The body lands inside the root
// rectangle and can reach its theme and click counter through the id scene.
QByteArray scene(const char* theme, const QByteArray& body)
{
    return QByteArray(R"(
import QtQuick
import Qv.Kit
import Qv.Panes
import Qv.Chat
Rectangle {
    id: scene
    property ThemePalette theme: Theme.)") + theme + R"(
    color: theme.background
    property int clicks: 0
)" + body + "\n}\n";
}

TEST(ComposerFooterView, SidesKeepTheirSpacerAndTheStackedStripScrolls)
{
    // The pickers are 600 wide in a 400-wide window, so they cannot fit in either arrangement and
    // the strip has to clip or scroll them.
    ViewHarness h(QSize(400, 120));
    ASSERT_TRUE(h.load(scene("dark", R"(
    ComposerFooterLayout {
        objectName: "layout"; x: 0; y: 0; width: 400
        chips: Rectangle { objectName: "chips"; implicitWidth: 600; implicitHeight: 28; color: "steelblue" }
        actions: Rectangle { objectName: "actions"; implicitWidth: 150; implicitHeight: 32; color: "gray" }
    }
)"), {}, true))
        << h.errors().toStdString();
    QQuickItem* layout = h.item("layout");
    QQuickItem* strip = h.item("chipStripScroller");
    QQuickItem* holder = h.item("actionHolder");
    // Checked together because the lines below use these pointers without further tests.
    ASSERT_TRUE(layout && strip && holder);
    h.settle(10);

    // Side by side, pickers too wide for the row stop short of the actions.
    EXPECT_EQ(holder->x(), 250) << "actions at the trailing edge";
    // The actions start at 250, which is 400 less their 150, so the strip must end at 242 or
    // before.
    EXPECT_GE(holder->x() - (strip->x() + strip->width()), 8);
    // Without clipping, the 600-wide pickers would be painted over the actions.
    EXPECT_TRUE(strip->clip());
    // The width needed to show everything in one row, 766 here: pickers, a gap of 16 and the
    // actions. It does not depend on the 400 actually available.
    EXPECT_EQ(layout->property("sideBySideWidth").toDouble(), 600 + 16 + 150);

    layout->setProperty("stacked", true);
    h.settle(10);
    // Stacked, the strip no longer shares its row, so it gets the full width and its pickers'
    // height.
    EXPECT_EQ(strip->width(), 400);
    EXPECT_EQ(strip->height(), 28);
    EXPECT_EQ(holder->y(), 34) << "the actions' row 6 under the 28-point strip";
    EXPECT_EQ(holder->x(), 250);
    EXPECT_EQ(layout->implicitHeight(), 28 + 6 + 32);

    // A drag along the strip scrolls the pickers; the strip never moves vertically.
    h.press(QPoint(300, 14));
    // Moves left in steps of 10, starting at 290. Every other step is 6 lower (y is 20 at x 290
    // and 14 at x 280), which gives the strip a vertical movement it has to ignore.
    for (int x = 290; x >= 60; x -= 10)
        h.moveMouse(QPoint(x, 14 + (x % 20 ? 6 : 0)));
    h.release(QPoint(60, 14));
    // The strip may still be moving after the release, so it gets time to come to rest before its
    // position is read.
    h.settle(400);
    EXPECT_GT(strip->property("contentX").toDouble(), 50);
    // The limit is 600 less 400: past that there would be empty space after the last picker.
    EXPECT_LE(strip->property("contentX").toDouble(), 200) << "no further than the pickers reach";
    EXPECT_EQ(strip->property("contentY").toDouble(), 0);
}

TEST(ComposerFooterView, ADisabledSendTakesNoClick)
{
    ViewHarness h(QSize(200, 60));
    // The buttons add 1, 10 and 100, so the sum shows which of them reacted and how often.
    ASSERT_TRUE(h.load(scene("dark", R"(
    SendButton { objectName: "send"; x: 10; y: 10; enabled: false; theme: scene.theme; onClicked: scene.clicks += 1 }
    StopButton { objectName: "stop"; x: 60; y: 10; theme: scene.theme; onClicked: scene.clicks += 10 }
    PlanToggle { objectName: "plan"; x: 100; y: 12; isOn: true; theme: scene.theme; onClicked: scene.clicks += 100 }
)"), {}, true));
    QQuickItem* send = h.item("send");
    h.click(centre(send));
    h.settle(10);
    // The disabled button was clicked at its centre and the counter stayed at 0.
    EXPECT_EQ(h.root()->property("clicks").toInt(), 0);
    send->setEnabled(true);
    h.click(centre(send));
    h.click(centre(h.item("stop")));
    h.click(centre(h.item("plan")));
    h.settle(10);
    // Each button counted exactly once after the send button was enabled; a missing or double
    // click would change its digit.
    EXPECT_EQ(h.root()->property("clicks").toInt(), 111);
    // The plan toggle is as wide as glyph, word and 9 points either side; icon only is 8.
    QQuickItem* plan = h.item("plan");
    const double withWord = plan->implicitWidth();
    plan->setProperty("iconOnly", true);
    h.settle(10);
    // 27 is the 11-point glyph with 8 points on either side, the same figure the picker widths
    // below count for the toggle.
    EXPECT_EQ(plan->implicitWidth(), 11 + 16);
    // The word's width depends on the font, so only a lower bound is checked: glyph, gap and side
    // margins come to 35, and the word must add something.
    EXPECT_GT(withWord, 11 + 6 + 18);
}

// A composer with three pickers that shrink with the footer's picker style, and the plan toggle.
const QByteArray kComposerWithPickers = R"(
    ChatComposerView {
        id: view
        x: 20; y: 20; width: scene.width - 40
        composer: scene.composer
        theme: scene.theme
        // The pickers below with the plan toggle (55 wide, 27 icon only), 4 apart.
        pickerIdealWidths: [130 + 110 + 90 + 55 + 12, 80 + 70 + 60 + 55 + 12, 28 * 3 + 27 + 12]
        pickers: [
            Rectangle { implicitWidth: view.pickerStyle === "full" ? 130 : view.pickerStyle === "compact" ? 80 : 28
                        width: implicitWidth; height: 28; radius: 6; color: scene.theme.chipFill },
            Rectangle { implicitWidth: view.pickerStyle === "full" ? 110 : view.pickerStyle === "compact" ? 70 : 28
                        width: implicitWidth; height: 28; radius: 6; color: scene.theme.chipFill },
            Rectangle { implicitWidth: view.pickerStyle === "full" ? 90 : view.pickerStyle === "compact" ? 60 : 28
                        width: implicitWidth; height: 28; radius: 6; color: scene.theme.chipFill },
            PlanToggle { isOn: true; iconOnly: view.pickerStyle === "icons"; theme: scene.theme }
        ]
    }
)";

TEST(ComposerFooterView, FourArrangementsEachAtAWidthThatPicksIt)
{
    // The view is 40 narrower than the window, so it gets 680, 400, 280 and 160. The ideal picker
    // widths come to 397, 277 and 123. At 400 the full set would leave only 3 points for
    // everything else in the footer, so compact is expected, and at 280 the compact set gives way
    // to icons in the same way.
    const std::pair<int, const char*> widths[] = {{720, "full"}, {440, "compact"}, {320, "icons"}, {200, "stacked"}};
    for (const char* theme : {"dark", "light"}) {
        for (const auto& [width, name] : widths) {
            // Declared before the harness, so it outlives the scene that refers to it.
            ComposerViewModel composer;
            composer.setConfiguration(ComposerConfiguration::threadPane());
            composer.setThread(ComposerThreadState{QUuid::createUuid(), false, false, std::nullopt});
            composer.setCallbacks({.onSend = [] {}});
            composer.setDraft(QStringLiteral("Fix the flaky test"));
            ViewHarness h(QSize(width, 200));
            // The property is required, so the scene cannot be created unless load() is given the
            // composer as an initial value.
            const QByteArray qml = scene(theme, "    required property ComposerViewModel composer\n" + kComposerWithPickers);
            ASSERT_TRUE(h.load(qml, {{QStringLiteral("composer"), QVariant::fromValue(&composer)}}, true))
                << h.errors().toStdString();
            h.settle(50);
            QQuickItem* view = h.item("chatComposerView");
            const QString style = view->property("pickerStyle").toString();
            const bool stacked = h.item("composerFooterLayout")->property("stacked").toBool();
            // Stacking is not a picker style of its own: the style stays at icons, and the
            // layout's stacked flag makes the difference.
            if (QString::fromUtf8(name) == u"stacked") {
                EXPECT_TRUE(stacked) << width;
                EXPECT_EQ(style, "icons");
            } else {
                EXPECT_FALSE(stacked) << width;
                EXPECT_EQ(style, name) << width;
            }
            EXPECT_TRUE(h.item("sendButton")->isVisible());
            EXPECT_FALSE(h.item("voiceSlot")->isVisible()) << "no controller, no voice controls";
            // Arrangement, theme and scale are part of the name, so the runs do not overwrite one
            // another's pictures.
            h.saveShot(QStringLiteral("composer-footer-%1-%2%3").arg(QString::fromUtf8(name), theme, scaleSuffix()));
        }
    }
}

TEST(ComposerFooterView, VoiceControlsDictateIntoTheDraft)
{
    ComposerViewModel composer;
    composer.setConfiguration(ComposerConfiguration::chatPane());
    composer.setThread(ComposerThreadState{QUuid::createUuid(), false, false, std::nullopt});
    composer.setCallbacks({.onSend = [] {}});
    composer.setDraft(QStringLiteral("Please"));
    // Takes the place of a real microphone. It records the calls made on it, and the test sets its
    // phase and timing by hand.
    test::FakeDictationController dictation;
    ViewHarness h(QSize(640, 200));
    // The controller is attached to the root only, and the composer sits one Item deeper without
    // being handed it. The voice slot can therefore show only if the attached value reaches down
    // the tree.
    const QByteArray qml = scene("dark", R"(
    required property ComposerViewModel composer
    required property DictationController dictationController
    DictationKey.dictation: dictationController
    Item {
        anchors.fill: parent
        ChatComposerView { x: 20; y: 20; width: 600; composer: scene.composer; theme: scene.theme }
    }
)");
    // The controller is passed as a plain QObject pointer, while the composer goes in under its
    // own type.
    ASSERT_TRUE(h.load(qml, {{QStringLiteral("composer"), QVariant::fromValue(&composer)},
                             {QStringLiteral("dictationController"), QVariant::fromValue<QObject*>(&dictation)}},
                       true))
        << h.errors().toStdString();
    h.settle(20);
    QQuickItem* slot = h.item("voiceSlot");
    ASSERT_TRUE(slot && slot->isVisible()) << "the window's controller reaches the composer";
    QQuickItem* button = h.item("voiceButton");
    h.click(centre(button));
    EXPECT_EQ(dictation.calls.join(','), "begin");
    // The click's begin() call leaves a function for the result. It is checked first, because
    // calling an empty one would throw.
    ASSERT_TRUE(dictation.sink);
    dictation.sink(QStringLiteral("add a test"));
    // The dictated words follow the existing draft with one space between them, although neither
    // piece brings a space.
    EXPECT_EQ(composer.draft(), "Please add a test");

    // The phase and the elapsed time have to be set before the click, since the button's action
    // depends on them: at 0.2 seconds of recording the click cancels.
    dictation.move(Phase::Recording);
    dictation.seconds = 0.2;
    h.click(centre(button));
    EXPECT_EQ(dictation.calls.join(','), "begin,cancel") << "a quick second click throws the take away";
}

TEST(ComposerFooterView, FivePhasesOfTheVoiceButton)
{
    const std::pair<Phase, const char*> phases[] = {{Phase::Idle, "idle"},
                                                    {Phase::Starting, "starting"},
                                                    {Phase::Recording, "recording"},
                                                    {Phase::Transcribing, "transcribing"},
                                                    {Phase::Error, "error"}};
    for (const char* theme : {"dark", "light"}) {
        for (const auto& [phase, name] : phases) {
            test::FakeDictationController dictation;
            // The message is given in every phase, so the check below shows that the error's
            // visibility depends on the phase and not on whether there is a text.
            dictation.move(phase, QStringLiteral("Microphone access was denied"));
            // Likewise set for every phase, although only recording is expected to react to it.
            dictation.setLevel(0.6);
            ViewHarness h(QSize(300, 52));
            const QByteArray qml = scene(theme, R"(
    required property DictationController dictationController
    VoiceControls { objectName: "controls"; anchors.right: parent.right; anchors.rightMargin: 10; y: 10
                    dictation: scene.dictationController; surface: scene.theme.background; theme: scene.theme }
)");
            ASSERT_TRUE(h.load(qml, {{QStringLiteral("dictationController"), QVariant::fromValue<QObject*>(&dictation)}},
                               true))
                << h.errors().toStdString();
            // Leaves time for the bars to reach their final height, which is compared exactly
            // below.
            h.settle(300);
            EXPECT_EQ(h.item("voiceError")->isVisible(), phase == Phase::Error) << name;
            const double middle = h.item("voiceBar2")->height();
            // 9 is 0.6 of 15, the level set above applied to the bar's height in the other phases.
            EXPECT_DOUBLE_EQ(middle, phase == Phase::Recording ? 9 : 15) << name;
            h.saveShot(QStringLiteral("voice-%1-%2%3").arg(QString::fromUtf8(name), theme, scaleSuffix()));
        }
    }
}

const QByteArray kHost = R"(
    property bool draft: true
    ComposerHost {
        objectName: "host"
        anchors.fill: parent
        isDraft: scene.draft
        hero: DraftHeroHeadline { theme: scene.theme }
        transcript: Rectangle {
            objectName: "transcript"
            property real bottomInset: 0
            color: scene.theme.panelFill
            Text { x: 20; y: 20; text: "Transcript, inset " + parent.bottomInset; color: scene.theme.textPrimary }
            Rectangle { y: parent.height - parent.bottomInset; width: parent.width; height: 1; color: "red" }
        }
        composer: Rectangle {
            objectName: "fakeComposer"
            implicitHeight: 96
            radius: 12
            color: scene.theme.isDark ? "#1c1c1c" : "white"
            border.color: scene.theme.blockStroke
            Text { anchors.centerIn: parent; text: PaneRoomKey.room; color: scene.theme.textSecondary }
        }
    }
)";

TEST(ComposerHostView, HeroAndDockedInRoomyTightAndCrampedPanes)
{
    // Padding shrinks with the pane. In the roomy one it also depends on the layout, 24 with the
    // headline and 20 when docked, while in the narrower two both layouts share a value.
    const std::tuple<int, const char*, double, double> panes[] = {
        // width, room, hero padding, docked padding (chat pane spacings fitted to the room)
        {600, "roomy", 24, 20}, {300, "tight", 12, 12}, {240, "cramped", 8, 8}};
    for (const char* theme : {"dark", "light"}) {
        for (const auto& [width, room, heroPadding, dockedPadding] : panes) {
            {
                // The extra block closes this window before the docked one is opened.
                ViewHarness h(QSize(width, 420));
                ASSERT_TRUE(h.load(scene(theme, kHost), {}, true)) << h.errors().toStdString();
                h.settle(20);
                QQuickItem* host = h.item("host");
                QQuickItem* slot = h.item("composerSlot");
                QQuickItem* composer = h.item("fakeComposer");
                ASSERT_TRUE(host && slot && composer);
                EXPECT_EQ(host->property("metrics").value<QObject*>()->property("room").toString(), room);
                EXPECT_EQ(slot->x(), heroPadding) << room;
                // The padding applies on both sides: a 600-wide pane leaves 552 for the composer.
                EXPECT_EQ(composer->width(), width - 2 * heroPadding) << room;
                // Only a loose bound, as the exact height depends on how tall the headline is.
                EXPECT_GT(slot->y(), 100) << "in the middle of the pane";
                h.saveShot(QStringLiteral("composer-host-hero-%1-%2%3").arg(QString::fromUtf8(room), theme, scaleSuffix()));
            }
            // Docked from the start: no glide to wait for.
            ViewHarness docked(QSize(width, 420));
            // Overrides the scene's draft property as an initial value, so the host is docked from
            // its first layout and does not animate.
            ASSERT_TRUE(docked.load(scene(theme, kHost), {{QStringLiteral("draft"), false}}, true));
            docked.settle(20);
            QQuickItem* slot = docked.item("composerSlot");
            QQuickItem* composer = docked.item("fakeComposer");
            ASSERT_TRUE(slot && composer);
            EXPECT_EQ(slot->x(), dockedPadding) << room;
            // The gap under the composer for each room: 16, 10 or 8.
            const double bottom = QString::fromUtf8(room) == u"roomy" ? 16 : QString::fromUtf8(room) == u"tight" ? 10 : 8;
            EXPECT_NEAR(slot->y() + slot->height(), 420 - bottom, 0.5) << room;
            QQuickItem* transcript = docked.item("transcript");
            ASSERT_TRUE(transcript);
            // Additional space between the last line of the transcript and the top of the
            // composer, again by room.
            const double extra = QString::fromUtf8(room) == u"roomy" ? 24 : QString::fromUtf8(room) == u"tight" ? 16 : 12;
            // The inset is the composer's height plus both gaps, 96 + 16 + 24 = 136 in a roomy
            // pane. With less, the end of the transcript would lie behind the composer.
            EXPECT_EQ(transcript->property("bottomInset").toDouble(), 96 + bottom + extra) << room;
            docked.saveShot(QStringLiteral("composer-host-docked-%1-%2%3").arg(QString::fromUtf8(room), theme, scaleSuffix()));

            // A growing composer raises the inset by as much.
            composer->setProperty("implicitHeight", 140);
            docked.settle(20);
            EXPECT_EQ(transcript->property("bottomInset").toDouble(), 140 + bottom + extra) << room;
        }
    }
}

TEST(ComposerHostView, TheComposerGlidesToTheFootAndBack)
{
    ViewHarness h(QSize(600, 420));
    ASSERT_TRUE(h.load(scene("dark", kHost), {}, true));
    h.settle(20);
    QQuickItem* host = h.item("host");
    QQuickItem* slot = h.item("composerSlot");
    QQuickItem* hero = h.item("heroLoader");
    // A copy taken before anything moves; the way back is measured against it at the end.
    const QPointF middle = slot->position();
    host->setProperty("isDraft", false);
    // Long enough for the movement to have begun and short enough that it has not ended, as the
    // next checks need it halfway.
    h.settle(60);
    EXPECT_GT(slot->y(), middle.y()) << "on its way down";
    // The final position is 308: the pane's 420 less the gap of 16 and the height of 96.
    EXPECT_LT(slot->y(), 420 - 16 - 96) << "not there at once";
    EXPECT_LT(hero->opacity(), 1) << "the headline fades";
    // Well past the end of the glide, so the positions below are the resting ones.
    h.settle(800);
    EXPECT_NEAR(slot->y(), 420 - 16 - 96, 0.5);
    // The side padding changes along with the position, from the hero's 24 to the docked 20.
    EXPECT_EQ(slot->x(), 20);
    // Once faded, the headline must be hidden too and not merely transparent.
    EXPECT_FALSE(hero->isVisible());
    // The same sum as for a pane docked from the start, so gliding there leaves no different inset
    // behind.
    EXPECT_EQ(h.item("transcript")->property("bottomInset").toDouble(), 96 + 16 + 24);

    host->setProperty("isDraft", true);
    h.settle(800);
    EXPECT_NEAR(slot->y(), middle.y(), 0.5) << "back in the middle";
    // The headline has to come all the way back after having been hidden.
    EXPECT_EQ(hero->opacity(), 1);
}

TEST(FloatingPanelView, OpensBelowAndAboveTheCard)
{
    for (const char* theme : {"dark", "light"}) {
        // The two card positions leave room on opposite sides. At y 20 the card ends at 150 with
        // 270 free below it; at y 270 it ends at 400 with only 20 left, too little for a panel 150
        // high.
        for (const bool low : {false, true}) {
            ChatSelectPresenter selects;
            // Built on the select presenter, which is declared first and so outlives it.
            ChatFloatingPanelPresenter presenter(selects);
            ViewHarness h(QSize(520, 420));
            ASSERT_TRUE(h.load(scene(theme, QByteArray(R"(
    Rectangle {
        objectName: "card"; x: 20; y: )") + (low ? "270" : "20") + R"(; width: 480; height: 130; radius: 12
        color: scene.theme.isDark ? "#1c1c1c" : "white"; border.color: scene.theme.blockStroke
        Rectangle { objectName: "trigger"; x: 12; y: 92; width: 90; height: 28; radius: 6; color: scene.theme.chipFill }
    }
)"),
                               {}, true));
            h.settle(10);
            // Uses the harness's own engine, so the panel shares its modules and theme objects
            // with the window it is placed in.
            QQmlComponent component(h.engine());
            component.setData(QByteArray(R"(
import QtQuick
import Qv.Kit
Rectangle {
    implicitWidth: 260; implicitHeight: 150; radius: 10
    color: Theme.)") + theme + R"(.panelFill
    border.color: Theme.)" + theme + R"(.panelStroke
    Text { x: 14; y: 12; text: "Reasoning effort"; color: Theme.)" + theme + R"(.textPrimary }
}
)",
                              QUrl());
            // Created without a visual parent, so it appears nowhere until present() places it.
            auto* panel = qobject_cast<QQuickItem*>(component.create());
            ASSERT_TRUE(panel) << component.errorString().toStdString();
            ASSERT_TRUE(presenter.present(QUuid::createUuid(), h.item("trigger"), h.item("card"), panel, {}));
            // The side is chosen from the free space: below the high card, above the low one.
            EXPECT_EQ(presenter.placement().below, !low);
            h.settle(50);
            h.saveShot(QStringLiteral("floating-panel-%1-%2%3").arg(low ? "above" : "below", theme, scaleSuffix()));
            // Closed while the window still exists. The harness is declared after the presenter
            // and is therefore destroyed before it.
            presenter.dismiss();
        }
    }
}

} // namespace
