#include "ui/kit/AgentLogoMark.h"
#include "ui/kit/ChatSelectPresenter.h"
#include "ui/kit/ChatSelectRowsModel.h"
#include "ui/kit/ChatSelectState.h"
#include "ui/kit/ChatSelectTrigger.h"
#include "ui/kit/DesktopAnimationSetting.h"
#include "ui/kit/LogoPictureCache.h"
#include "ui/kit/OverlayHost.h"

#include "support/ViewHarness.h"

#include <QAccessible>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QKeyEvent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <random>

using namespace qv;
using qv::test::ViewHarness;

namespace {

// Two select menus over an editor that holds the focus, in a 640 x 480 window. Each chosen
// row appends "<menu>:<row>;" to `log`.
QByteArray twoMenus(const QString& theme = QStringLiteral("dark"))
{
    return QStringLiteral(R"(
import QtQuick
import Qv.Kit
Rectangle {
    id: root
    width: 640; height: 480
    color: Theme.%1.background
    property string log: ""
    TextInput { objectName: "editor"; x: 10; y: 440; width: 200; height: 24; focus: true; text: "draft" }
    ChatSelectMenu {
        objectName: "menuA"; x: 20; y: 20
        title: "Alpha"; help: "Choose a letter"; icon: "folder"; panelTitle: "Letters"; theme: Theme.%1
        options: [
            ChatSelectOption { rowId: "alpha"; title: "Alpha"; selected: true; onChosen: root.log += "A:alpha;" },
            ChatSelectOption { rowId: "beta"; title: "beta"; onChosen: root.log += "A:beta;" },
            ChatSelectOption { rowId: "bravo"; title: "Bravo"; onChosen: root.log += "A:bravo;" },
            ChatSelectOption { rowId: "charlie"; title: "Charlie"; onChosen: root.log += "A:charlie;" },
            ChatSelectOption { rowId: "delta"; title: "Delta"; onChosen: root.log += "A:delta;" }
        ]
    }
    ChatSelectMenu {
        objectName: "menuB"; x: 330; y: 20
        title: "Codex"; agent: "codex"; triggerStyle: ChatSelectTrigger.Field; theme: Theme.%1
        options: [
            ChatSelectOption { rowId: "claude"; title: "Claude Code"; agent: "claude"; onChosen: root.log += "B:claude;" },
            ChatSelectOption { rowId: "codex"; title: "Codex"; agent: "codex"; selected: true; onChosen: root.log += "B:codex;" },
            ChatSelectOption { rowId: "shell"; title: "Terminal"; agent: "shell"; onChosen: root.log += "B:shell;" }
        ]
    }
}
)").arg(theme).toUtf8();
}

const QPoint kEmptySpot(120, 400);

QQuickItem* findItem(QQuickItem* item, const QString& name)
{
    if (!item)
        return nullptr;
    if (item->objectName() == name)
        return item;
    for (QQuickItem* child : item->childItems()) {
        if (QQuickItem* found = findItem(child, name))
            return found;
    }
    return nullptr;
}

struct Fixture {
    double now = 100;
    ChatSelectPresenter presenter{[this] { return now; }};
    ViewHarness harness{QSize(640, 480)};
    ChatSelectTrigger* a = nullptr;
    ChatSelectTrigger* b = nullptr;

    bool load(const QByteArray& qml = twoMenus())
    {
        if (!harness.load(qml))
            return false;
        a = qobject_cast<ChatSelectTrigger*>(harness.find(QStringLiteral("menuA")));
        b = qobject_cast<ChatSelectTrigger*>(harness.find(QStringLiteral("menuB")));
        if (!a || !b)
            return false;
        a->setPresenter(&presenter);
        b->setPresenter(&presenter);
        harness.window()->requestActivate();
        harness.settle(20);
        return true;
    }
    QPoint centre(QQuickItem* item) const
    {
        return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    }
    QString log() const { return harness.root()->property("log").toString(); }
    QString highlighted() const { return presenter.state() ? presenter.state()->highlightedId() : QString(); }
    // A key press delivered now, its queued work left for the next turn.
    void sendKey(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = {})
    {
        QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
        QCoreApplication::sendEvent(harness.window(), &press);
    }
    void typeKey(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = {})
    {
        sendKey(key, modifiers, text);
        harness.settle();
    }
};

} // namespace

TEST(SelectMenu, ClickOnTheOpenTriggerClosesWithoutReopening)
{
    Fixture f;
    ASSERT_TRUE(f.load()) << f.harness.errors().toStdString();
    f.harness.click(f.centre(f.a));
    ASSERT_TRUE(f.presenter.isShowing(f.a->menuID()));
    EXPECT_TRUE(f.a->isOpen());
    EXPECT_EQ(f.a->accessibleHint(), "Expanded. Press Escape to close.");
    EXPECT_EQ(f.presenter.triggerFrame(), QRectF(20, 20, f.a->width(), 28));
    EXPECT_EQ(f.presenter.placement().frame.topLeft(), QPointF(20, 60)) << "12 under the trigger";
    EXPECT_EQ(f.presenter.placement().frame.width(), 304) << "at least 304 wide";

    f.harness.click(f.centre(f.a));
    f.harness.settle(10);
    EXPECT_FALSE(f.presenter.isOpen());
    EXPECT_FALSE(f.a->isOpen());
    EXPECT_EQ(f.a->accessibleHint(), "Choose a letter");
}

TEST(SelectMenu, ClosesTheComposerPanelsAndOpensBesideTheBoundary)
{
    Fixture f;
    ASSERT_TRUE(f.load());
    int composerCloses = 0;
    f.presenter.setFloatingPanelCloser([&] { ++composerCloses; });

    // A card low in the window: the panel opens above it, not above the trigger.
    QQuickItem card(f.harness.root());
    card.setPosition(QPointF(0, 300));
    card.setSize(QSizeF(640, 170));
    f.b->setPanelBoundary(&card);
    f.b->setY(420);
    f.b->toggle();
    EXPECT_EQ(composerCloses, 1);
    ASSERT_TRUE(f.presenter.isOpen());
    EXPECT_FALSE(f.presenter.placement().below);
    EXPECT_EQ(f.presenter.placement().frame.bottom(), 300 - 12) << "12 over the card";
    EXPECT_EQ(f.presenter.placement().frame.x(), 640 - 8 - 304) << "x follows the trigger, 8 inside the right edge";
    EXPECT_FALSE(f.presenter.state()->growsFromTop());
    f.presenter.dismiss();

    // A boundary in no window is ignored, and so is one that is gone.
    f.now += 1;
    card.setParentItem(nullptr);
    f.b->toggle();
    EXPECT_EQ(f.presenter.placement().frame.bottom(), 420 - 12) << "over the trigger itself";
    f.presenter.dismiss();
    f.now += 1;
    {
        QQuickItem gone(f.harness.root());
        f.b->setPanelBoundary(&gone);
    }
    EXPECT_EQ(f.b->panelBoundary(), nullptr);
    f.b->toggle();
    EXPECT_EQ(f.presenter.placement().frame.bottom(), 420 - 12);
    EXPECT_EQ(composerCloses, 3);
}

TEST(SelectMenu, PanelsAreDrawnAtTheWindowsZoom)
{
    Fixture f;
    ASSERT_TRUE(f.load(R"(
import QtQuick
import Qv.Kit
Item {
    width: 640; height: 480
    property string log: ""
    Item {
        width: 640 / 1.5; height: 480 / 1.5
        scale: 1.5; transformOrigin: Item.TopLeft
        ChatSelectMenu { objectName: "menuA"; x: 20; y: 20; title: "Alpha"
            options: [ ChatSelectOption { rowId: "a"; title: "Alpha" }, ChatSelectOption { rowId: "b"; title: "Beta" } ] }
        ChatSelectMenu { objectName: "menuB"; x: 200; y: 20; title: "Beta" }
    }
}
)"));
    f.harness.click(f.centre(f.a));
    ASSERT_TRUE(f.presenter.isOpen());
    f.harness.settle(250); // grown in
    const QRectF onScreen = f.presenter.panel()->mapRectToScene(QRectF(0, 0, f.presenter.panel()->width(),
                                                                       f.presenter.panel()->height()));
    EXPECT_EQ(onScreen.topLeft(), QPointF(30, 90)) << "12 zoomed points under the zoomed trigger";
    EXPECT_EQ(onScreen.width(), 304 * 1.5);
    f.harness.click(f.centre(f.a));
    f.harness.settle(10);
    EXPECT_FALSE(f.presenter.isOpen()) << "the trigger's own click still toggles it closed";
}

TEST(SelectMenu, ReopenGuardOnTheSteadyClockAndOtherMenusOpenAtOnce)
{
    Fixture f;
    ASSERT_TRUE(f.load());
    f.a->toggle();
    ASSERT_TRUE(f.a->isOpen());
    f.harness.click(kEmptySpot);
    ASSERT_FALSE(f.presenter.isOpen()) << "an outside click closes";
    ASSERT_FALSE(f.a->isOpen());

    f.now += 0.19;
    f.a->toggle();
    EXPECT_FALSE(f.presenter.isOpen()) << "a press within 0.2 s of closing opens nothing";
    EXPECT_FALSE(f.a->isOpen());
    f.b->toggle();
    EXPECT_TRUE(f.presenter.isShowing(f.b->menuID())) << "another menu opens at once";

    // Opening one menu closes the other and clears its trigger.
    f.presenter.dismiss();
    f.now += 0.02;
    f.a->toggle();
    EXPECT_TRUE(f.presenter.isShowing(f.a->menuID())) << "past 0.2 s the same menu opens again";
    f.now += 0.3;
    f.b->toggle();
    f.harness.settle();
    EXPECT_TRUE(f.presenter.isShowing(f.b->menuID()));
    EXPECT_FALSE(f.a->isOpen());
    EXPECT_TRUE(f.b->isOpen());

    // A disabled trigger opens nothing.
    f.presenter.dismiss();
    f.now += 1;
    f.a->setEnabled(false);
    f.a->toggle();
    EXPECT_FALSE(f.presenter.isOpen());

    // Dismiss with nothing open runs no callback and keeps the closing time.
    const quint64 generation = f.presenter.generation();
    f.now += 0.05;
    f.presenter.dismiss();
    EXPECT_EQ(f.presenter.generation(), generation);
    EXPECT_FALSE(f.presenter.wasJustClosed(f.b->menuID(), 1.0)) << "closedAt did not move";
    EXPECT_TRUE(f.presenter.wasJustClosed(f.b->menuID(), 2.0));
}

TEST(SelectMenu, KeysMovePickJumpAndPass)
{
    Fixture f;
    ASSERT_TRUE(f.load());
    f.a->toggle();
    ASSERT_EQ(f.highlighted(), "alpha");
    f.typeKey(Qt::Key_Down);
    EXPECT_EQ(f.highlighted(), "beta");
    f.typeKey(Qt::Key_Tab);
    EXPECT_EQ(f.highlighted(), "bravo");
    f.typeKey(Qt::Key_Backtab, Qt::ShiftModifier);
    f.typeKey(Qt::Key_Up);
    EXPECT_EQ(f.highlighted(), "alpha");
    f.typeKey(Qt::Key_Up);
    EXPECT_EQ(f.highlighted(), "delta") << "wraps";
    f.typeKey(Qt::Key_B, Qt::ShiftModifier, QStringLiteral("B"));
    EXPECT_EQ(f.highlighted(), "beta") << "Shift+letter jumps";

    // Keys the panel does not take pass on to the item with focus.
    QList<int> passed;
    EventMonitor after;
    after.addLocal({QEvent::KeyPress}, [&](QObject*, QEvent* e) {
        passed.append(static_cast<QKeyEvent*>(e)->key());
        return e;
    });
    f.typeKey(Qt::Key_C, Qt::ControlModifier, QStringLiteral("\x03"));
    f.typeKey(Qt::Key_C, Qt::AltModifier, QStringLiteral("c"));
    f.typeKey(Qt::Key_C, Qt::MetaModifier, QStringLiteral("c"));
    f.typeKey(Qt::Key_Period, Qt::NoModifier, QStringLiteral("."));
    f.typeKey(Qt::Key_C, Qt::NoModifier, QStringLiteral("c"));
    EXPECT_EQ(passed, (QList<int>{Qt::Key_C, Qt::Key_C, Qt::Key_C, Qt::Key_Period})) << "only the plain letter is taken";
    EXPECT_EQ(f.highlighted(), "charlie");

    // Return without a highlight leaves the panel open.
    f.presenter.state()->highlight(QStringLiteral("nothing"));
    f.typeKey(Qt::Key_Return);
    EXPECT_TRUE(f.presenter.isOpen());
    EXPECT_EQ(f.log(), "");

    // Return runs the action, closes, and the keys queued behind it are dropped.
    f.presenter.state()->highlight(QStringLiteral("bravo"));
    f.sendKey(Qt::Key_Return);
    f.sendKey(Qt::Key_Down);
    f.sendKey(Qt::Key_Return);
    EXPECT_TRUE(f.presenter.isOpen()) << "nothing happens before the next turn";
    f.harness.settle();
    EXPECT_EQ(f.log(), "A:bravo;");
    EXPECT_FALSE(f.presenter.isOpen());
    EXPECT_FALSE(f.a->isOpen());
    EXPECT_EQ(f.presenter.projection().pendingCount(), 0);

    // Escape closes whatever modifiers are held.
    f.now += 1;
    f.b->toggle();
    f.typeKey(Qt::Key_Escape, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_FALSE(f.presenter.isOpen());
    EXPECT_FALSE(f.b->isOpen());
}

TEST(SelectMenu, KeysQueuedForOnePanelNeverReachTheNext)
{
    Fixture f;
    ASSERT_TRUE(f.load());
    f.a->toggle();
    f.sendKey(Qt::Key_Down);
    f.sendKey(Qt::Key_Down);
    f.sendKey(Qt::Key_Return);
    f.b->toggle(); // before the queued keys are drained
    f.harness.settle();
    ASSERT_TRUE(f.presenter.isShowing(f.b->menuID()));
    EXPECT_EQ(f.highlighted(), "codex") << "the newer panel kept its own highlight";
    EXPECT_EQ(f.log(), "");
    EXPECT_EQ(f.presenter.projection().pendingCount(), 0);
}

TEST(SelectMenu, PointerHoverAndPick)
{
    Fixture f;
    ASSERT_TRUE(f.load());
    f.harness.click(f.centre(f.b));
    QQuickItem* shellRow = findItem(f.presenter.panel(), QStringLiteral("row-shell"));
    ASSERT_TRUE(shellRow);
    f.harness.settle(250); // the panel has grown in
    f.harness.moveMouse(f.centre(shellRow));
    EXPECT_EQ(f.highlighted(), "shell");
    EXPECT_TRUE(f.presenter.rowsModel()->data(f.presenter.rowsModel()->index(2), ChatSelectRowsModel::IsHighlightedRole).toBool());
    f.harness.moveMouse(kEmptySpot);
    EXPECT_EQ(f.highlighted(), "codex") << "leaving the panel goes back to the selected row";
    f.harness.click(f.centre(shellRow));
    f.harness.settle();
    EXPECT_EQ(f.log(), "B:shell;");
    EXPECT_FALSE(f.presenter.isOpen());
}

TEST(SelectMenu, FocusGoesToThePanelAndBack)
{
    Fixture f;
    ASSERT_TRUE(f.load());
    QQuickItem* editor = qobject_cast<QQuickItem*>(f.harness.find(QStringLiteral("editor")));
    ASSERT_TRUE(editor);
    editor->forceActiveFocus();
    ASSERT_TRUE(editor->hasActiveFocus());
    f.a->toggle();
    EXPECT_FALSE(editor->hasActiveFocus());
    EXPECT_TRUE(f.presenter.panel()->hasActiveFocus());
    f.typeKey(Qt::Key_Period, Qt::NoModifier, QStringLiteral("."));
    EXPECT_EQ(editor->property("text").toString(), "draft") << "keys the panel passes do not reach the editor";
    f.typeKey(Qt::Key_Escape);
    EXPECT_TRUE(editor->hasActiveFocus());
}

// Keyboard only: Tab reaches the trigger, Space opens it, arrows and Return pick; a screen
// reader sees a combo box it can press.
TEST(SelectMenu, TheTriggerIsReachedOpenedAndPickedFromTheKeyboard)
{
    Fixture f;
    ASSERT_TRUE(f.load());
    QQuickItem* editor = qobject_cast<QQuickItem*>(f.harness.find(QStringLiteral("editor")));
    editor->forceActiveFocus();
    f.typeKey(Qt::Key_Tab);
    ASSERT_TRUE(f.a->hasActiveFocus()) << "Tab moves from the editor to the first trigger";
    EXPECT_TRUE(findItem(f.a, QStringLiteral("triggerFocusRing"))->isVisible());
    f.typeKey(Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    ASSERT_TRUE(f.presenter.isOpen());
    f.typeKey(Qt::Key_Down);
    f.typeKey(Qt::Key_Down);
    f.typeKey(Qt::Key_Return);
    f.harness.settle(50);
    EXPECT_EQ(f.log(), "A:bravo;");
    EXPECT_FALSE(f.presenter.isOpen());

    f.b->forceActiveFocus();
    f.typeKey(Qt::Key_Return);
    EXPECT_TRUE(f.presenter.isOpen()) << "Return opens it too";
    f.typeKey(Qt::Key_Escape);
    EXPECT_FALSE(f.presenter.isOpen());

    QAccessibleInterface* trigger = QAccessible::queryAccessibleInterface(f.a);
    ASSERT_TRUE(trigger);
    EXPECT_EQ(trigger->role(), QAccessible::ComboBox);
    EXPECT_FALSE(trigger->text(QAccessible::Name).isEmpty());
    EXPECT_TRUE(trigger->state().focusable);
    QAccessibleActionInterface* actions = trigger->actionInterface();
    ASSERT_TRUE(actions);
    ASSERT_TRUE(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
    actions->doAction(QAccessibleActionInterface::pressAction());
    f.harness.settle(20);
    EXPECT_TRUE(f.presenter.isOpen()) << "the accessible press opens it";
}

TEST(SelectMenu, WindowAndApplicationChangesClose)
{
    const std::pair<const char*, std::function<void(Fixture&)>> changes[] = {
        {"move", [](Fixture& f) { f.harness.window()->setPosition(f.harness.window()->position() + QPoint(30, 0)); }},
        {"resize", [](Fixture& f) { f.harness.window()->resize(600, 470); }},
        {"close", [](Fixture& f) { f.harness.window()->close(); }},
        {"deactivation", [](Fixture&) {
             QMetaObject::invokeMethod(qGuiApp, "applicationStateChanged", Qt::DirectConnection,
                                       Q_ARG(Qt::ApplicationState, Qt::ApplicationInactive));
         }},
        {"trigger hidden", [](Fixture& f) { f.a->setVisible(false); }},
    };
    for (const auto& [name, change] : changes) {
        Fixture f;
        ASSERT_TRUE(f.load());
        f.a->toggle();
        ASSERT_TRUE(f.presenter.isOpen()) << name;
        change(f);
        f.harness.settle(10);
        EXPECT_FALSE(f.presenter.isOpen()) << name;
        EXPECT_FALSE(f.a->isOpen()) << name;
    }
}

// Random presents, dismisses, keys, clicks and turns of the event loop over two menus,
// against a model of what each panel must do with the keys typed into it.
TEST(SelectMenu, RandomRunsKeepKeysFlagsAndCallbacksStraight)
{
    Fixture f;
    ASSERT_TRUE(f.load());
    const QStringList rowsA{"alpha", "beta", "bravo", "charlie", "delta"};
    const QStringList rowsB{"claude", "codex", "shell"};
    std::mt19937 random(20261217);

    struct Panel {
        ChatSelectTrigger* trigger = nullptr;
        int index = 0;
        QStringList rows;
        bool closing = false; // a Return or Escape is queued
        QString picked;       // the row a queued Return picks
    };
    std::optional<Panel> open;
    QStringList trace; // the last steps, for a failure message
    QString expectedLog;
    int opens = 0;
    int closes = 0;
    for (ChatSelectTrigger* t : {f.a, f.b}) {
        QObject::connect(t, &ChatSelectTrigger::lookChanged, t, [&, t, was = false]() mutable {
            if (t->isOpen() != was) {
                (t->isOpen() ? opens : closes)++;
                was = t->isOpen();
            }
        });
    }
    auto opened = [&](ChatSelectTrigger* t) {
        open = Panel{t, t == f.a ? 0 : 1, t == f.a ? rowsA : rowsB, false, {}};
    };
    auto settle = [&] {
        f.harness.settle();
        if (open && open->closing) {
            expectedLog += open->picked;
            open.reset();
        }
    };

    for (int step = 0; step < 400; ++step) {
        f.now += 0.3; // past the reopen guard; the guard has its own test
        const int op = int(random() % 8);
        ChatSelectTrigger* t = random() % 2 ? f.a : f.b;
        trace.append(QStringLiteral("%1%2").arg(op).arg(t == f.a ? "A" : "B"));
        if (trace.size() > 12)
            trace.removeFirst();
        switch (op) {
        case 0: // the trigger's toggle, straight from code
            if (f.presenter.isShowing(t->menuID())) {
                open.reset();
            } else {
                opened(t);
            }
            t->toggle();
            break;
        case 1: // a click on a trigger
            settle();
            f.now += 0.3; // a panel the settle closed may be this trigger's
            if (open && open->trigger == t)
                open.reset();
            else
                opened(t);
            f.harness.click(f.centre(t));
            settle();
            break;
        case 2: // a click elsewhere
            settle();
            open.reset();
            f.harness.click(kEmptySpot);
            settle();
            break;
        case 3:
            f.presenter.dismiss();
            open.reset();
            break;
        case 4:
        case 5:
            f.sendKey(Qt::Key_Down);
            if (open && !open->closing)
                open->index = (open->index + 1) % open->rows.size();
            break;
        case 6:
            if (random() % 2) {
                f.sendKey(Qt::Key_Return);
                if (open && !open->closing) {
                    open->closing = true;
                    open->picked = QStringLiteral("%1:%2;").arg(open->trigger == f.a ? "A" : "B", open->rows.at(open->index));
                }
            } else {
                f.sendKey(Qt::Key_Escape);
                if (open && !open->closing)
                    open->closing = true;
            }
            break;
        case 7:
            settle();
            break;
        }
        // Each trigger's flag matches the presenter at every step.
        ASSERT_EQ(f.a->isOpen(), f.presenter.isShowing(f.a->menuID())) << "step " << step;
        ASSERT_EQ(f.b->isOpen(), f.presenter.isShowing(f.b->menuID())) << "step " << step;
        ASSERT_EQ(opens - closes, f.presenter.isOpen() ? 1 : 0) << "one callback per present, step " << step;
        if (op == 7 || op == 1 || op == 2) {
            ASSERT_EQ(f.presenter.isOpen(), open.has_value()) << "step " << step << ": " << trace.join(' ').toStdString();
            if (open) {
                ASSERT_EQ(f.highlighted(), open->rows.at(open->index)) << "step " << step;
            }
            ASSERT_EQ(f.log(), expectedLog) << "step " << step;
        }
    }
    settle();
    f.presenter.dismiss();
    EXPECT_EQ(opens, closes);
    EXPECT_GT(opens, 20);
}

TEST(AgentLogo, PicturesSymbolsAndTheCache)
{
    ViewHarness h(QSize(200, 60));
    ASSERT_TRUE(h.load(R"(
import QtQuick
import Qv.Kit
Row {
    AgentLogo { objectName: "claude"; agent: "claude"; size: 32; theme: Theme.dark }
    AgentLogo { objectName: "codex"; agent: "codex"; size: 32; theme: Theme.dark }
    AgentLogo { objectName: "shell"; agent: "shell"; size: 32; theme: Theme.light }
}
)")) << h.errors().toStdString();
    auto* claude = qobject_cast<AgentLogoMark*>(h.find(QStringLiteral("claude")));
    auto* codex = qobject_cast<AgentLogoMark*>(h.find(QStringLiteral("codex")));
    auto* shell = qobject_cast<AgentLogoMark*>(h.find(QStringLiteral("shell")));
    ASSERT_TRUE(claude && codex && shell);
    EXPECT_EQ(claude->pictureName(), "agent-claude");
    EXPECT_EQ(codex->pictureName(), "agent-codex-onDark");
    EXPECT_EQ(shell->pictureName(), "") << "the shell never shows a picture";
    EXPECT_EQ(shell->symbolColor(), QColor(shell->theme()->textSecondary()));
    EXPECT_EQ(claude->displayName(), "Claude Code");

    codex->setTheme(shell->theme()); // the light palette
    EXPECT_EQ(codex->pictureName(), "agent-codex-onLight") << "the variant follows the appearance";

    // Without pictures every engine draws its symbol in its tint.
    QTemporaryDir empty;
    LogoPictureCache none(empty.path());
    claude->setPictureCache(&none);
    EXPECT_EQ(claude->pictureName(), "");
    EXPECT_EQ(claude->symbolName(), "asterisk");
    EXPECT_EQ(claude->symbolColor(), QColor::fromRgbF(0.851f, 0.467f, 0.341f));

    // A picture that does not decode falls back, and the next draw tries again.
    QFile broken(empty.filePath(QStringLiteral("agent-claude.png")));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a picture");
    broken.close();
    EXPECT_TRUE(none.image(QStringLiteral("agent-claude")).isNull());
    EXPECT_TRUE(none.image(QStringLiteral("agent-claude")).isNull());
    EXPECT_EQ(none.diskReads(), 2);

    // A picture that loads is read once.
    LogoPictureCache cache(QStringLiteral(":/qv/kit/logos"));
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(cache.image(QStringLiteral("agent-amp")).isNull());
    EXPECT_EQ(cache.diskReads(), 1);
    EXPECT_TRUE(cache.image(QStringLiteral("../agent-amp")).isNull());
}

TEST(ReduceMotion, FollowsTheDesktopAnimationSetting)
{
    DesktopAnimationSetting setting;
    QSignalSpy changes(&setting, &DesktopAnimationSetting::changed);
    EXPECT_TRUE(setting.animationsEnabled()) << "on until the portal answers";
    // Read answers with the value wrapped once more than the setting.
    setting.apply(QVariant::fromValue(QDBusVariant(QVariant::fromValue(QDBusVariant(false)))));
    EXPECT_FALSE(setting.animationsEnabled());
    setting.apply(QVariant(QStringLiteral("no")));
    EXPECT_FALSE(setting.animationsEnabled()) << "anything but a boolean is ignored";
    setting.apply(QVariant(true));
    EXPECT_TRUE(setting.animationsEnabled());
    EXPECT_EQ(changes.count(), 2);
}

// The views' Theme singleton reads the application's one reader, the one the window's state
// follows in C++.
TEST(ReduceMotion, TheThemeReadsTheSharedReader)
{
    test::ViewHarness view(QSize(10, 10));
    ASSERT_TRUE(view.load("import QtQuick\nimport Qv.Kit as Kit\nItem { property bool reduce: Kit.Theme.reduceMotion }"))
        << view.errors().toStdString();
    DesktopAnimationSetting& shared = DesktopAnimationSetting::shared();
    EXPECT_EQ(&shared, &DesktopAnimationSetting::shared());
    shared.apply(QVariant(false));
    EXPECT_TRUE(view.root()->property("reduce").toBool());
    shared.apply(QVariant(true));
    EXPECT_FALSE(view.root()->property("reduce").toBool());
}
