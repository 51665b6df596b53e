/*
 * Checks where a floating chat panel is placed and when it closes, first as pure arithmetic and
 * then in a real window. The placement test passes rectangles to the static place() and compares
 * the result with hand-worked frames. The other tests load a small scene, present a panel beside
 * its trigger, then send keys, clicks or window changes and look at three things: whether the
 * panel is open, how often its dismiss callback ran, and where the focus is. The panel presenter
 * is built on the select presenter, so a menu and a panel in the same window can close each other.
 * Each test must load the scene before it presents anything, because the trigger and the focus
 * come from there.
 */
#include "chat/ChatFloatingPanelPresenter.h"
#include "ui/kit/ChatSelectPresenter.h"
#include "ui/kit/ChatSelectTrigger.h"

#include "support/ViewHarness.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>
#include <gtest/gtest.h>

// Static QML plugins have to be named in the program, or the linker may drop them and `import
// Qv.Kit` in the scene below would fail to load.
Q_IMPORT_QML_PLUGIN(Qv_KitPlugin)
Q_IMPORT_QML_PLUGIN(Qv_PanesPlugin)
Q_IMPORT_QML_PLUGIN(Qv_ChatPlugin)

using namespace qv;
using qv::test::ViewHarness;

namespace {

using Placement = ChatSelectPlacement;
// With a margin of 8 on each side, a panel that fits lies between x 8 and 632 and between y 8 and
// 472. The expected origins below come from these limits and a gap of 12 to the trigger.
const QRectF kWindow(0, 0, 640, 480);

TEST(FloatingPanelPlacement, SharesTheSelectRuleButKeepsItsHeight)
{
    // The first fields are the input and the last two the expected result. The expected frame size
    // is not listed, because it has to equal the size asked for.
    struct Case {
        const char* name;
        QRectF content;
        QRectF trigger;
        // When empty, the panel is measured from the trigger. When set, the boundary's top and
        // bottom replace the trigger's, while x still follows the trigger: a card from 300 to 470
        // puts a panel 100 high at 300 - 12 - 100 = 188.
        std::optional<QRectF> boundary;
        QSizeF size;
        QPointF origin;
        bool below;
    };
    // Worked through: a trigger from 20 to 48 puts the panel at 48 + 12 = 60. For the tie, the
    // trigger spans 226 to 254, which leaves 226 - 12 - 8 = 206 above and 472 - 266 = 206 below. A
    // panel 300 high fits neither, goes below and is pushed up to 472 - 300 = 172. At the right
    // edge x becomes 640 - 8 - 200 = 432.
    const Case cases[] = {
        {"room below", kWindow, {20, 20, 80, 28}, {}, {200, 100}, {20, 60}, true},
        {"only above", kWindow, {20, 400, 80, 28}, {}, {200, 100}, {20, 288}, false},
        // Neither side fits: the larger wins and the panel is clamped inside the margins.
        {"neither, more below", kWindow, {20, 200, 80, 28}, {}, {200, 300}, {20, 172}, true},
        {"neither, more above", kWindow, {20, 260, 80, 28}, {}, {200, 300}, {20, 8}, false},
        {"neither, a tie goes below", kWindow, {20, 226, 80, 28}, {}, {200, 300}, {20, 172}, true},
        // Never cut: too tall for the window, it sits on the bottom margin and reaches past the top.
        {"taller than the room", kWindow, {20, 226, 80, 28}, {}, {200, 500}, {20, -28}, true},
        {"right edge keeps 8", kWindow, {600, 20, 30, 28}, {}, {200, 100}, {432, 60}, true},
        {"left edge keeps 8", kWindow, {2, 20, 30, 28}, {}, {200, 100}, {8, 60}, true},
        {"wider than the window keeps the left margin", kWindow, {300, 20, 30, 28}, {}, {700, 100}, {8, 60}, true},
        {"the card is the reference", kWindow, {20, 420, 80, 28}, QRectF(0, 300, 640, 170), {200, 100},
         {20, 188}, false},
        {"the card leaves room below", kWindow, {20, 120, 80, 28}, QRectF(0, 100, 640, 170), {200, 100},
         {20, 282}, true},
        {"an empty window stands in for 2000 square", QRectF(), {20, 1900, 80, 28}, {}, {200, 100},
         {20, 1788}, false},
    };
    for (const Case& c : cases) {
        const Placement p = ChatFloatingPanelPresenter::place(c.content, c.trigger, c.boundary, c.size);
        EXPECT_EQ(p.frame.topLeft(), c.origin) << c.name;
        // Holds for the oversized cases too: the panel is moved to respect the margins, but its
        // width and height stay as asked.
        EXPECT_EQ(p.frame.size(), c.size) << c.name;
        EXPECT_EQ(p.below, c.below) << c.name;
        // The anchor is the corner nearest the trigger, so a panel below grows downwards from its
        // top and one above grows upwards from its bottom.
        EXPECT_EQ(p.anchor, c.below ? ChatSelectState::GrowthAnchor::TopLeading
                                    : ChatSelectState::GrowthAnchor::BottomLeading)
            << c.name;
    }
    // A select panel under the same rule is cut to the room instead.
    const Placement cut = Placement::place(kWindow, {20, 226, 80, 28}, {}, {200, 500});
    // Same input as the "taller than the room" case, but the height drops from 500 to 480 - 2 * 8
    // = 464, so the frame starts at the top margin instead of at -28.
    EXPECT_EQ(cut.frame, QRectF(20, 8, 200, 464));
}

// An editor holding the focus, a trigger and a target with click counters, a select menu and
// a card low in the window.
const char* kScene = R"(
import QtQuick
import Qv.Kit
Rectangle {
    id: root
    width: 640; height: 480
    color: Theme.dark.background
    property string log: ""
    property int triggerClicks: 0
    property int targetClicks: 0
    TextInput {
        objectName: "editor"; x: 10; y: 440; width: 200; height: 24; focus: true; text: "draft"
        Keys.onEscapePressed: root.log += "editor:escape;"
    }
    Rectangle {
        objectName: "trigger"; x: 20; y: 20; width: 100; height: 28; color: "gray"
        MouseArea { anchors.fill: parent; onClicked: root.triggerClicks += 1 }
    }
    Rectangle {
        objectName: "target"; x: 400; y: 380; width: 100; height: 40; color: "gray"
        MouseArea { anchors.fill: parent; acceptedButtons: Qt.LeftButton | Qt.RightButton; onPressed: root.targetClicks += 1 }
    }
    Item { objectName: "card"; x: 0; y: 300; width: 640; height: 170 }
    ChatSelectMenu {
        objectName: "menu"; x: 330; y: 20; title: "Model"
        options: [ ChatSelectOption { rowId: "a"; title: "Alpha" } ]
    }
}
)";

// No width or height is set, so the panel takes its implicit 220 by 120, which the frames expected
// below rely on. The text field fills it, so a click anywhere inside lands on something that would
// normally take the focus.
const char* kPanel = R"(
import QtQuick
Rectangle {
    implicitWidth: 220; implicitHeight: 120; color: "#333"
    TextInput { objectName: "panelField"; anchors.fill: parent; text: "3" }
}
)";

// The order of the members matters: the presenter is built from `selects`, so `selects` must come
// first, and members are destroyed in reverse, which takes the harness and its window down before
// the presenters.
struct Fixture {
    ChatSelectPresenter selects{[] { return 1000.0; }};
    ChatFloatingPanelPresenter presenter{selects};
    ViewHarness harness{QSize(640, 480)};
    // Null until load() has found the scene's items, so open() must not be called before it.
    QQuickItem* editor = nullptr;
    QQuickItem* trigger = nullptr;
    int dismissals = 0;
    const QUuid id = QUuid::createUuid();

    // Returns false if the scene fails to load, an item is missing or the editor has no active
    // focus. The tests wrap it in ASSERT_TRUE, so they stop before using a null item.
    bool load()
    {
        if (!harness.load(kScene))
            return false;
        editor = qobject_cast<QQuickItem*>(harness.find(QStringLiteral("editor")));
        trigger = qobject_cast<QQuickItem*>(harness.find(QStringLiteral("trigger")));
        auto* menu = qobject_cast<ChatSelectTrigger*>(harness.find(QStringLiteral("menu")));
        if (!editor || !trigger || !menu)
            return false;
        // Ties the scene's menu to the same select presenter that the panel presenter holds.
        // Without this the two could not close each other.
        menu->setPresenter(&selects);
        // `focus: true` in the scene becomes active focus only once the window is active, so the
        // window is activated and given time before the check below.
        harness.window()->requestActivate();
        harness.settle(20);
        return editor->hasActiveFocus();
    }
    // The component is local, but the item it creates outlives it. Each call makes a new panel, so
    // a second presentation does not reuse the first one's item.
    QQuickItem* makePanel()
    {
        QQmlComponent component(harness.engine());
        component.setData(kPanel, QUrl());
        return qobject_cast<QQuickItem*>(component.create());
    }
    // A null panelID stands for the fixture's own `id`; a test passes another one when it needs to
    // tell two presentations apart.
    bool open(QQuickItem* boundary = nullptr, QUuid panelID = {})
    {
        // The callback captures the fixture, so the fixture must stay in place while a panel is
        // shown. All presentations made here add to the same counter.
        return presenter.present(panelID.isNull() ? id : panelID, trigger, boundary, makePanel(),
                                 [this] { ++dismissals; });
    }
    QString log() const { return harness.root()->property("log").toString(); }
    int count(const char* name) const { return harness.root()->property(name).toInt(); }
    // Events go to the window and not straight to an item, so the panel has its chance at the key
    // before the focused editor does.
    void key(int key)
    {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QCoreApplication::sendEvent(harness.window(), &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
        QCoreApplication::sendEvent(harness.window(), &release);
        harness.settle();
    }
};

TEST(FloatingPanel, DismissByIdAndOnDismissRunsOnce)
{
    Fixture f;
    ASSERT_TRUE(f.load()) << f.harness.errors().toStdString();
    ASSERT_TRUE(f.open());
    EXPECT_TRUE(f.presenter.isShowing(f.id));
    EXPECT_EQ(f.presenter.triggerFrame(), QRectF(20, 20, 100, 28));
    // x is the trigger's left edge and y is its bottom plus the gap: 20 + 28 + 12 = 60.
    EXPECT_EQ(f.presenter.placement().frame, QRectF(20, 60, 220, 120));
    EXPECT_EQ(f.presenter.panel()->window(), f.harness.window()) << "in the window's overlay";

    f.presenter.dismiss(QUuid::createUuid());
    EXPECT_TRUE(f.presenter.isOpen()) << "another panel's id leaves it open";
    f.presenter.dismiss();
    EXPECT_FALSE(f.presenter.isOpen());
    EXPECT_EQ(f.dismissals, 1);
    // Both forms are tried on a closed presenter, without an id and with the id it last showed.
    // The count must stay at 1.
    f.presenter.dismiss();
    f.presenter.dismiss(f.id);
    EXPECT_EQ(f.dismissals, 1) << "a second dismiss does nothing";

    // Presenting over a shown panel tells the first one it closed.
    ASSERT_TRUE(f.open());
    const QUuid second = QUuid::createUuid();
    // The count goes from 1 to 2 here because the first panel is replaced, and to 3 when the
    // second is dismissed.
    ASSERT_TRUE(f.open(nullptr, second));
    EXPECT_EQ(f.dismissals, 2);
    EXPECT_TRUE(f.presenter.isShowing(second));
    f.presenter.dismiss(second);
    EXPECT_EQ(f.dismissals, 3);

    // No window for the anchor: nothing shows and nothing is called.
    QQuickItem loose;
    EXPECT_FALSE(f.presenter.present(f.id, &loose, nullptr, f.makePanel(), [&] { ++f.dismissals; }));
    EXPECT_FALSE(f.presenter.isOpen());
    EXPECT_EQ(f.dismissals, 3);
}

TEST(FloatingPanel, OpensBesideTheCardAndIgnoresABoundaryElsewhere)
{
    Fixture f;
    ASSERT_TRUE(f.load());
    auto* card = qobject_cast<QQuickItem*>(f.harness.find(QStringLiteral("card")));
    // Moves the trigger to 420 to 448, inside the card's 300 to 470. Below the card there is no
    // room, since 470 + 12 + 120 is past 472, so the panel has to go above.
    f.trigger->setY(420);
    ASSERT_TRUE(f.open(card));
    EXPECT_FALSE(f.presenter.placement().below);
    EXPECT_EQ(f.presenter.placement().frame.bottom(), 300 - 12) << "12 over the card";
    EXPECT_FALSE(f.presenter.panel()->property("growsFromTop").toBool());

    QQuickItem elsewhere; // in no window
    // The size matters: were this item used as the boundary, the panel would fit below it at 10 +
    // 12 = 22. The expected bottom of 408 therefore shows that it was ignored.
    elsewhere.setSize(QSizeF(640, 10));
    ASSERT_TRUE(f.open(&elsewhere));
    EXPECT_EQ(f.presenter.placement().frame.bottom(), 420 - 12) << "over the trigger itself";
}

TEST(FloatingPanel, EscapeIsConsumedThenReachesTheEditor)
{
    Fixture f;
    ASSERT_TRUE(f.load());
    ASSERT_TRUE(f.open());
    f.key(Qt::Key_Escape);
    EXPECT_FALSE(f.presenter.isOpen());
    EXPECT_EQ(f.dismissals, 1);
    EXPECT_EQ(f.log(), "") << "the editor never saw the Escape that closed the panel";
    f.key(Qt::Key_Escape);
    EXPECT_EQ(f.log(), "editor:escape;");
    EXPECT_TRUE(f.editor->hasActiveFocus());
}

TEST(FloatingPanel, PressesOnTheTriggerThePanelAndOutside)
{
    Fixture f;
    ASSERT_TRUE(f.load());
    ASSERT_TRUE(f.open());

    // The middle of the trigger. The press is not treated as an outside one, so a trigger that
    // toggles its panel would not have it closed first and then opened again.
    f.harness.click(QPoint(70, 34));
    f.harness.settle(10);
    EXPECT_TRUE(f.presenter.isOpen()) << "the trigger's own action decides";
    EXPECT_EQ(f.count("triggerClicks"), 1);

    // A click into the panel's field acts there but leaves the typing focus in the editor.
    f.harness.click(QPoint(100, 100));
    f.harness.settle(10);
    EXPECT_TRUE(f.presenter.isOpen());
    EXPECT_TRUE(f.editor->hasActiveFocus());

    // The middle of the target, well outside the panel's 20 to 240 by 60 to 180. The target counts
    // presses, so 1 means the press was neither swallowed nor delivered twice.
    f.harness.click(QPoint(450, 400));
    f.harness.settle(10);
    EXPECT_FALSE(f.presenter.isOpen());
    EXPECT_EQ(f.count("targetClicks"), 1) << "the outside press still reaches its target";
    EXPECT_EQ(f.dismissals, 1);
    EXPECT_TRUE(f.editor->hasActiveFocus());
}

TEST(FloatingPanel, WindowAndApplicationChangesClose)
{
    // Each entry runs against a fresh fixture, because a moved, resized or closed window would
    // spoil the next case.
    const std::pair<const char*, std::function<void(Fixture&)>> changes[] = {
        {"move", [](Fixture& f) { f.harness.window()->setPosition(f.harness.window()->position() + QPoint(30, 0)); }},
        {"resize", [](Fixture& f) { f.harness.window()->resize(600, 470); }},
        {"close", [](Fixture& f) { f.harness.window()->close(); }},
        {"deactivation", [](Fixture&) {
             // Emits the application's signal by hand, which tells its listeners of the change
             // without the test having to take the real focus away.
             QMetaObject::invokeMethod(qGuiApp, "applicationStateChanged", Qt::DirectConnection,
                                       Q_ARG(Qt::ApplicationState, Qt::ApplicationInactive));
         }},
    };
    for (const auto& [name, change] : changes) {
        Fixture f;
        ASSERT_TRUE(f.load()) << name;
        ASSERT_TRUE(f.open()) << name;
        change(f);
        // The close may be queued instead of made at once, so the event loop has to run before the
        // checks.
        f.harness.settle(10);
        EXPECT_FALSE(f.presenter.isOpen()) << name;
        EXPECT_EQ(f.dismissals, 1) << name;
    }
}

TEST(FloatingPanel, AnOldPresentationsStepDoesNothing)
{
    Fixture f;
    ASSERT_TRUE(f.load());
    ASSERT_TRUE(f.open());
    // Kept to show that a new presentation gets a higher generation. A queued step compares
    // generations to find out whether its panel is still the one shown.
    const quint64 first = f.presenter.generation();
    // Going inactive queues a close for this presentation; a new one replaces it before that runs.
    QMetaObject::invokeMethod(qGuiApp, "applicationStateChanged", Qt::DirectConnection,
                              Q_ARG(Qt::ApplicationState, Qt::ApplicationInactive));
    const QUuid second = QUuid::createUuid();
    ASSERT_TRUE(f.open(nullptr, second));
    EXPECT_GT(f.presenter.generation(), first);
    // Lets the stale close run. Had it acted on the second panel, isShowing would be false and the
    // count would be 2.
    f.harness.settle(10);
    EXPECT_TRUE(f.presenter.isShowing(second)) << "the old presentation's close found another generation";
    EXPECT_EQ(f.dismissals, 1) << "only the replaced panel was told";
}

TEST(FloatingPanel, SelectMenusAndPanelsCloseEachOther)
{
    Fixture f;
    ASSERT_TRUE(f.load());
    auto* menu = qobject_cast<ChatSelectTrigger*>(f.harness.find(QStringLiteral("menu")));
    ASSERT_TRUE(f.open());
    // Opens the menu through the shared select presenter, with no direct call to the panel
    // presenter.
    menu->toggle();
    EXPECT_TRUE(f.selects.isOpen());
    EXPECT_FALSE(f.presenter.isOpen()) << "opening a menu closed the panel";
    EXPECT_EQ(f.dismissals, 1);

    ASSERT_TRUE(f.open());
    // The other direction: here presenting a panel closes the open menu, and the menu's own
    // trigger must report closed as well.
    EXPECT_FALSE(f.selects.isOpen()) << "presenting closed the menu";
    EXPECT_FALSE(menu->isOpen());
    f.harness.settle(10);
    EXPECT_TRUE(f.editor->hasActiveFocus()) << "the menu handed focus back and the panel took none";
}

} // namespace
