// The footer pickers and the reasoning effort picker, panel and slider on screen, driven with
// real pointer and key events. Pictures go to <build>/view-shots/ to be looked at (run again
// with QT_SCALE_FACTOR=2).
#include "chat/ChatEffortPanel.h"
#include "chat/ChatEffortPicker.h"
#include "chat/ChatFloatingPanelPresenter.h"
#include "chat/ComposerPickers.h"
#include "chat/ComposerViewModel.h"
#include "ui/kit/ChatSelectPresenter.h"
#include "ui/kit/ChatSelectTrigger.h"
#include "ui/kit/DesktopAnimationSetting.h"
#include "ui/kit/Palette.h"

#include "support/ViewHarness.h"

#include <QKeyEvent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>
#include <gtest/gtest.h>

// In a static build the linker drops a QML module's plugin that no code refers to. These macros
// refer to them, so that imports such as Qv.Kit and Qv.Chat in the scenes below resolve at load
// time.
Q_IMPORT_QML_PLUGIN(Qv_KitPlugin)
Q_IMPORT_QML_PLUGIN(Qv_PanesPlugin)
Q_IMPORT_QML_PLUGIN(Qv_ChatPlugin)

using namespace qv;
using qv::test::ViewHarness;
using qv::test::scaleSuffix;
using qv::test::centre;

namespace {

// The theme name is pasted straight after "Theme.", so it must be a property of that object, such
// as dark or light. The body lands inside the root Rectangle and can read scene.theme. Only the
// root's closing brace is added here, so the body must balance its own.
QByteArray scene(const char* theme, const QByteArray& body)
{
    return QByteArray(R"(
import QtQuick
import Qv.Kit
import Qv.Chat
Rectangle {
    id: scene
    property ThemePalette theme: Theme.)") + theme + R"(
    color: theme.background
)" + body + "\n}\n";
}

// Turns a point in the item's own coordinates into the whole-pixel scene point the harness takes
// for pointer events, so that tests can speak of places along the slider's track wherever the
// panel has opened.
QPoint at(QQuickItem* item, QPointF local)
{
    return item->mapToScene(local).toPoint();
}

// The tests count on the order low, medium, high, xhigh, max. With no selection the level is
// "high", so a slider opens at index 2 with two steps on either side.
ChatProviderOptionDescriptor fiveLevels()
{
    return ChatEngineProfile::reasoningDescriptor(QStringLiteral("effort"), QStringLiteral("high"), false);
}

// Stands in for the device's haptics, so that a test can compare the number of ticks with the
// number of values committed.
struct CountingHaptics final : HapticPerformer {
    int ticks = 0;
    void performAlignment() override { ++ticks; }
};

// Reduce-motion as the desktop reports it, put back afterwards.
struct ReduceMotion {
    // The setting is told whether animations are on, hence the negation. The destructor applies
    // true whatever was set before, and it also runs when a failed ASSERT leaves the test early,
    // so the next test starts with animations on.
    explicit ReduceMotion(bool on) { DesktopAnimationSetting::shared().apply(QVariant(!on)); }
    ~ReduceMotion() { DesktopAnimationSetting::shared().apply(QVariant(true)); }
};

// Two effort triggers over a card, each holding the owner's selections and recording what
// they send; the owner applies every choice, as a conversation would.
struct EffortScene {
    // Members are built in this order: the presenter is constructed from selects, so selects must
    // come first. The harness follows both and is therefore destroyed before them.
    ChatSelectPresenter selects{[] { return 1000.0; }};
    ChatFloatingPanelPresenter presenter{selects};
    ViewHarness harness;
    QList<QString> sent;
    QList<ChatProviderOptionSelection> selections;
    CountingHaptics haptics;

    // Loading is checked with EXPECT because gtest's ASSERT macros return from the function and
    // cannot be used in a constructor.
    explicit EffortScene(const char* theme = "dark", QSize size = QSize(520, 360))
        : harness(size)
    {
        const bool loaded = harness.load(scene(theme, R"(
    Rectangle {
        objectName: "card"; x: 20; y: 220; width: 480; height: 120; radius: 12
        color: scene.theme.isDark ? "#1c1c1c" : "white"; border.color: scene.theme.blockStroke
        ChatEffortPickerView { objectName: "first"; x: 12; y: 80; theme: scene.theme; panelBoundary: parent }
        ChatEffortPickerView { objectName: "second"; x: 160; y: 80; theme: scene.theme; panelBoundary: parent }
    }
)"),
                                         {}, true);
        EXPECT_TRUE(loaded) << harness.errors().toStdString();
        // Both pickers get the same presenter, which is how opening one panel can close the
        // other's.
        for (ChatEffortPicker* p : {picker("first"), picker("second")}) {
            p->setPresenter(&presenter);
            rebuild(p);
        }
        harness.settle(10);
    }
    ChatEffortPicker* picker(const char* name) const { return qobject_cast<ChatEffortPicker*>(harness.item(name)); }
    // Gives the picker a fresh option made from the current selections. The callback records the
    // value, stores it and calls rebuild again, so the next step starts from the new level. Only
    // the picker that sent the value is rebuilt; the other keeps its earlier option although the
    // selections are shared.
    void rebuild(ChatEffortPicker* p)
    {
        p->setOption(ChatEffortOption{fiveLevels(), selections, [this, p](const ChatProviderOptionValue& v) {
            sent.append(v.stringValue());
            // The whole list is replaced, so it holds one entry for "effort" however many steps
            // are taken.
            selections = {{QStringLiteral("effort"), v}};
            rebuild(p);
        }});
    }
    // Finds the slider of the open panel, or returns null if the window has none. It also hooks up
    // the counting haptics, so call it before the first press or the early ticks go uncounted. The
    // const_cast is needed because a const method sees its members as const.
    ChatEffortSlider* slider() const
    {
        auto* s = qobject_cast<ChatEffortSlider*>(harness.findInWindow(QStringLiteral("effortSlider")));
        if (s)
            s->setHaptics(const_cast<CountingHaptics*>(&haptics));
        return s;
    }
    // Sends press and release straight to the window. sendEvent delivers at once, so the test does
    // not depend on the desktop giving this window the keyboard focus.
    void key(int key)
    {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QCoreApplication::sendEvent(harness.window(), &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
        QCoreApplication::sendEvent(harness.window(), &release);
        harness.settle(10);
    }
};

// Walks through four ways of closing: another picker opening, a second click on the trigger,
// Escape, and hiding the picker. Each time both the picker's own flag and the presenter are
// checked, since a trigger that missed the news would go on looking open.
TEST(EffortPickerView, OnePanelAtATimeAndEveryWayOfClosingItClearsTheTrigger)
{
    EffortScene s;
    ChatEffortPicker* first = s.picker("first");
    ChatEffortPicker* second = s.picker("second");
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->label(), "High");
    EXPECT_EQ(first->help(), "Adjust reasoning");

    s.harness.click(centre(first));
    s.harness.settle(10);
    EXPECT_TRUE(first->isPresented());
    EXPECT_TRUE(s.presenter.isShowing(first->panelID()));
    EXPECT_EQ(first->fillColor(), Palette::dark().selectedFill);

    // The second picker's panel closes the first one's, and the first trigger hears of it.
    s.harness.click(centre(second));
    s.harness.settle(10);
    EXPECT_FALSE(first->isPresented());
    EXPECT_TRUE(second->isPresented());
    EXPECT_TRUE(s.presenter.isShowing(second->panelID()));

    // A click on the open trigger closes its panel and does not reopen it.
    s.harness.click(centre(second));
    s.harness.settle(10);
    EXPECT_FALSE(second->isPresented());
    EXPECT_FALSE(s.presenter.isOpen());

    // Escape, through the presenter.
    s.harness.click(centre(first));
    s.harness.settle(10);
    // An ASSERT, because with no panel open the checks after Escape would pass without proving
    // anything.
    ASSERT_TRUE(s.presenter.isOpen());
    s.key(Qt::Key_Escape);
    EXPECT_FALSE(s.presenter.isOpen());
    EXPECT_FALSE(first->isPresented());

    // Hidden while open: the picker closes its own panel.
    s.harness.click(centre(first));
    s.harness.settle(10);
    // There is no settle after hiding: the panel must be closed by the time setVisible returns.
    first->setVisible(false);
    EXPECT_FALSE(s.presenter.isOpen());
    EXPECT_FALSE(first->isPresented());
    EXPECT_TRUE(s.sent.isEmpty()) << "opening and closing choose nothing";
}

// This picker is in no window, so toggle has nowhere to show a panel. The second toggle checks
// that the failed first one left no open state behind, and that trying again is harmless.
TEST(EffortPickerView, WithoutAWindowNothingOpensAndTheNextClickTriesAgain)
{
    ChatSelectPresenter selects([] { return 1000.0; });
    ChatFloatingPanelPresenter presenter(selects);
    ChatEffortPicker picker;
    picker.setPresenter(&presenter);
    // The selections and the callback are left empty because this test never chooses a value.
    picker.setOption(ChatEffortOption{fiveLevels(), {}, {}});
    picker.toggle();
    EXPECT_FALSE(picker.isPresented());
    EXPECT_FALSE(presenter.isOpen());
    picker.toggle();
    EXPECT_FALSE(picker.isPresented());
}

// Starting from "high", three increments send only "xhigh" and "max"; the third changes nothing
// and so sends nothing. There is no settle between the calls, so this also relies on the owner's
// rebuild happening inside the callback: otherwise the second increment would start from "high"
// again.
TEST(EffortPickerView, AccessibilityStepsGoToTheOwner)
{
    EffortScene s;
    ChatEffortPicker* first = s.picker("first");
    first->increment();
    first->increment();
    first->increment(); // already at "max"
    EXPECT_EQ(s.sent, (QList<QString>{"xhigh", "max"}));
    first->decrement();
    EXPECT_EQ(s.sent.last(), "xhigh");
    EXPECT_EQ(first->label(), "Extra High");
}

// The track is 290 wide. The middle step is centred at 145 and the last at 277, so steps lie 66
// apart: 13, 79, 145, 211, 277. The presses and the expected positions below follow from these
// numbers, and 13 is the usual height of the pointer.
TEST(EffortSliderView, RealPressesAndDragsCommitEveryStepReached)
{
    EffortScene s;
    ChatEffortPicker* first = s.picker("first");
    s.harness.click(centre(first));
    s.harness.settle(20);
    ChatEffortSlider* slider = s.slider();
    ASSERT_TRUE(slider);
    QQuickItem* track = s.harness.item("effortTrack");
    ASSERT_TRUE(track);
    EXPECT_EQ(slider->width(), 290);
    EXPECT_EQ(slider->index(), 2) << "opens at the owner's level";

    // A press on the current step grows the thumb but commits nothing.
    s.harness.press(at(track, {145, 13}));
    s.harness.settle(10);
    EXPECT_TRUE(slider->isDragging());
    s.harness.release(at(track, {145, 13}));
    EXPECT_FALSE(slider->isDragging());
    EXPECT_TRUE(s.sent.isEmpty());

    // A slow drag to the left end and past it: each step once, then the end holds.
    s.harness.press(at(track, {145, 13}));
    // Moves of 6 pixels are far smaller than the 66 between steps, so no step is jumped over. The
    // loop runs from 140 down to exactly -40, well past the first step, to show that the end sends
    // nothing more.
    for (double x = 140; x >= -40; x -= 6)
        s.harness.moveMouse(at(track, {x, 13}));
    s.harness.release(at(track, {-40, 13}));
    EXPECT_EQ(s.sent, (QList<QString>{"medium", "low"}));
    // The earlier press on the current step added nothing, so ticks and sweep both match the two
    // commits of the drag.
    EXPECT_EQ(s.haptics.ticks, 2);
    EXPECT_EQ(slider->sweep(), 2);

    // A press far right jumps to the last step at once.
    s.harness.press(at(track, {286, 13}));
    s.harness.release(at(track, {286, 13}));
    EXPECT_EQ(s.sent.last(), "max");
    EXPECT_EQ(s.sent.size(), 3);
    EXPECT_TRUE(first->isPresented()) << "the panel stays open while the setting follows";
    EXPECT_EQ(first->label(), "Max");

    // At the last step the right edge label hides and the value label follows the thumb,
    // inside the row.
    s.harness.settle(900);
    QQuickItem* value = s.harness.item("effortValueLabel");
    EXPECT_FALSE(slider->lastLabelShown());
    EXPECT_TRUE(slider->firstLabelShown());
    EXPECT_EQ(slider->valueLabelWidth(), value->width()) << "the drawn width is measured";
    // The label is centred on the thumb at 277 unless that would push it over the right edge at
    // 290. A label 40 wide would be centred at 270, since 290 - 20 is less than 277; one 20 wide
    // would stay at 277.
    EXPECT_NEAR(value->x() + value->width() / 2, std::min(277.0, 290 - value->width() / 2), 0.5);
    EXPECT_LE(value->x() + value->width(), 290.5);
}

TEST(EffortSliderView, ReduceMotionDrawsNoSweepAndNothingSprings)
{
    for (const bool reduce : {false, true}) {
        // Declared before the scene, so the setting is in force while the items are created and is
        // restored only after they are gone.
        ReduceMotion motion(reduce);
        EffortScene s;
        s.harness.click(centre(s.picker("first")));
        // Read before any frame passes, so a slow machine cannot finish an animation first.
        QQuickItem* openFill = s.harness.item("effortOpenFill");
        ASSERT_TRUE(openFill);
        if (reduce)
            EXPECT_EQ(openFill->opacity(), 1) << "the trigger's colours change at once";
        else
            EXPECT_LT(openFill->opacity(), 1) << "the trigger's colours ease in";
        s.harness.settle(20);
        ChatEffortSlider* slider = s.slider();
        ASSERT_TRUE(slider);
        QQuickItem* track = s.harness.item("effortTrack");
        QQuickItem* thumb = s.harness.item("effortThumb");
        QQuickItem* sweep = s.harness.item("chargeSweep");
        ASSERT_TRUE(thumb && sweep);

        // The button stays down through the next checks, so they also show that a value is
        // committed on the press and not on the release. Going from "high" straight to "max" is
        // one commit and one tick.
        s.harness.press(at(track, {277, 13}));
        EXPECT_EQ(s.sent, QList<QString>{"max"}) << "commits stay the same";
        EXPECT_EQ(s.haptics.ticks, 1);
        if (reduce) {
            EXPECT_FALSE(sweep->isVisible());
            // x is the thumb's left edge: the step's centre at 277 less half of the thumb's width,
            // which gives 264.
            EXPECT_EQ(thumb->x(), 277 - 13) << "the thumb is there at once";
        } else {
            EXPECT_TRUE(sweep->isVisible());
            EXPECT_TRUE(sweep->property("running").toBool());
            EXPECT_LT(thumb->x(), 277 - 13) << "the thumb springs across";
        }
        // Held: the thumb grows unless motion is reduced.
        s.harness.settle(400);
        if (reduce)
            EXPECT_EQ(thumb->scale(), 1);
        else
            EXPECT_NEAR(thumb->scale(), 1.08, 0.02);
        s.harness.release(at(track, {277, 13}));
        // After the release both cases must end in the same place. The tolerances allow for a
        // spring that stops very near its target and not exactly on it.
        s.harness.settle(900);
        EXPECT_NEAR(thumb->x(), 277 - 13, 0.5);
        EXPECT_NEAR(thumb->scale(), 1, 0.01);
    }
}

// Takes a picture of the panel at index 0, 2 and 4 in both themes, and checks that the description
// shown is the detail text of the chosen level.
TEST(EffortPanelView, PanelAtTheFirstAMiddleAndTheLastStep)
{
    const std::pair<const char*, const char*> steps[] = {{"low", "first"}, {"high", "middle"}, {"max", "last"}};
    for (const char* theme : {"dark", "light"}) {
        for (const auto& [level, name] : steps) {
            EffortScene s(theme);
            s.selections = {{QStringLiteral("effort"), ChatProviderOptionValue::string(QString::fromUtf8(level))}};
            // The selection is handed over before the click, so the panel opens at that level and
            // no animation from "high" shows in the picture.
            s.rebuild(s.picker("first"));
            s.harness.click(centre(s.picker("first")));
            // Moves the pointer off the trigger, so that no hover effect gets into the picture.
            s.harness.moveMouse({500, 10});
            s.harness.settle(400);
            auto* panel = qobject_cast<ChatEffortPanel*>(s.harness.findInWindow(QStringLiteral("effortPanel")));
            ASSERT_TRUE(panel);
            EXPECT_EQ(panel->description(), fiveLevels().choices.at(panel->index()).detail);
            s.harness.saveShot(QStringLiteral("effort-panel-%1-%2%3").arg(QString::fromUtf8(name), theme, scaleSuffix()));
        }
    }
}

// The picker named "toolbar" sets no style and so tests the default one. No presenter is set,
// since nothing is opened here.
TEST(EffortPickerView, TriggerStyles)
{
    for (const char* theme : {"dark", "light"}) {
        ViewHarness h(QSize(300, 60));
        ASSERT_TRUE(h.load(scene(theme, R"(
    Row {
        x: 12; y: 16; spacing: 12
        ChatEffortPickerView { objectName: "toolbar"; theme: scene.theme }
        ChatEffortPickerView { objectName: "field"; theme: scene.theme; triggerStyle: ChatSelectTrigger.Field }
        ChatEffortPickerView { objectName: "icon"; theme: scene.theme; iconOnly: true }
        ChatEffortPickerView { objectName: "fieldIcon"; theme: scene.theme; iconOnly: true; triggerStyle: ChatSelectTrigger.Field }
    }
)"),
                           {}, true))
            << h.errors().toStdString();
        for (const char* name : {"toolbar", "field", "icon", "fieldIcon"})
            qobject_cast<ChatEffortPicker*>(h.item(name))->setOption(ChatEffortOption{fiveLevels(), {}, {}});
        h.settle(10);
        auto* icon = qobject_cast<ChatEffortPicker*>(h.item("icon"));
        auto* fieldIcon = qobject_cast<ChatEffortPicker*>(h.item("fieldIcon"));
        // The sums come to 30 and 31 pixels: an icon-only trigger is one pixel wider in the field
        // style than in the default one.
        EXPECT_EQ(icon->width(), 7 + 16 + 7);
        EXPECT_EQ(fieldIcon->width(), 8 + 16 + 7);
        EXPECT_EQ(icon->height(), 28);
        auto* field = qobject_cast<ChatEffortPicker*>(h.item("field"));
        // Wrapping the name in QByteArray compares the text; two plain char pointers would be
        // compared by address.
        const Palette& palette = QByteArray(theme) == "dark" ? Palette::dark() : Palette::light();
        EXPECT_EQ(field->fillColor(), palette.chipFill);
        EXPECT_EQ(qobject_cast<ChatEffortPicker*>(h.item("toolbar"))->fillColor(), QColor(Qt::transparent));
        h.saveShot(QStringLiteral("effort-triggers-%1%2").arg(theme, scaleSuffix()));
    }
}

// The composer's picker row over a real composer: which pickers show, and a chosen row
// reaching the owner's callback.
struct PickerRowScene {
    // The composer and the call list are declared before the harness, so they outlive the QML
    // scene that is bound to them.
    ComposerViewModel composer;
    QList<QString> calls;
    ViewHarness harness{QSize(760, 620)};

    PickerRowScene(const char* theme, bool started)
    {
        composer.setConfiguration(ComposerConfiguration::chatPane());
        composer.setEngine(CodingAgent::claude);
        composer.setProviders({CodingAgent::claude, CodingAgent::codex, CodingAgent::shell});
        composer.setThread(ComposerThreadState{QUuid::createUuid(), started, false, std::nullopt});
        composer.setThreadSettings({.mode = ChatRunMode::fullAccess});
        // Each callback writes "kind:value" into one list, so a single comparison checks the
        // values and their order. A model callback without an id is recorded as "model:auto".
        // Unlike EffortScene, nothing is applied back to the composer.
        composer.setCallbacks({
            .onSetMode = [this](ChatRunMode m) { calls.append("mode:" + rawValue(m)); },
            .onSetPlan = [this](bool on) { calls.append(on ? "plan:on" : "plan:off"); },
            .onSetModel = [this](std::optional<QString> id) { calls.append("model:" + id.value_or("auto")); },
            .onSetProvider = [this](CodingAgent a) { calls.append("provider:" + a.rawValue()); },
            .onSetProviderOption = [this](const QString& id, const ChatProviderOptionValue& v) {
                calls.append(id + ":" + v.stringValue());
            },
        });
        // The scene declares composer as a required property, so it has to be passed in with the
        // load; QML refuses to create the object without it.
        const bool loaded = harness.load(scene(theme, R"(
    required property ComposerViewModel composer
    property string style: "full"
    Rectangle {
        id: card; objectName: "card"; x: 20; y: 500; width: 720; height: 100; radius: 12
        color: scene.theme.isDark ? "#1c1c1c" : "white"; border.color: scene.theme.blockStroke
        ComposerPickerRowView {
            objectName: "row"; x: 12; y: 60
            composer: scene.composer; style: scene.style; theme: scene.theme; panelBoundary: card
        }
    }
)"),
                                         {{QStringLiteral("composer"), QVariant::fromValue(&composer)}}, true);
        EXPECT_TRUE(loaded) << harness.errors().toStdString();
        harness.settle(10);
    }
};

TEST(ComposerPickerRowView, TheRulesPickThePickersAndRowsReachTheOwner)
{
    PickerRowScene s("dark", false);
    for (const char* shown : {"providerPicker", "modelPicker", "effortPicker", "pickerDivider", "modePicker",
                              "planToggle"})
        EXPECT_TRUE(s.harness.item(shown)->isVisible()) << shown;
    EXPECT_FALSE(s.harness.item("traitsPicker")->isVisible()) << "one reasoning option: the effort form";

    auto* mode = qobject_cast<ChatSelectTrigger*>(s.harness.item("modePicker"));
    EXPECT_EQ(mode->title(), "Full access");
    // Runs the row's action directly without opening the menu. Index 2 is the read-only mode here
    // and opus in the model list below, so a change in the order of the rows breaks this test.
    mode->rows().at(2).action();
    auto* model = qobject_cast<ChatSelectTrigger*>(s.harness.item("modelPicker"));
    EXPECT_EQ(model->title(), QString::fromUtf8("Automatic \u00B7 Sonnet 5"));
    model->rows().at(2).action();
    qobject_cast<ChatEffortPicker*>(s.harness.item("effortPicker"))->increment();
    s.harness.click(centre(s.harness.item("planToggle")));
    EXPECT_EQ(s.calls, (QList<QString>{"mode:readOnly", "model:opus", "effort:xhigh", "plan:on"}));

    // The conversation began: the provider locks but still shows the tool.
    ComposerThreadState started = s.composer.thread();
    started.hasItems = true;
    s.composer.setThread(started);
    auto* provider = qobject_cast<ChatSelectTrigger*>(s.harness.item("providerPicker"));
    EXPECT_FALSE(provider->isEnabled());
    EXPECT_EQ(provider->help(), "Provider is locked after the first message");
    EXPECT_EQ(provider->agent(), "claude");
}

// One scene goes through all three styles by way of the root's style property, which the row is
// bound to.
TEST(ComposerPickerRowView, TriggersInEveryStyleAndTheLockedProvider)
{
    for (const char* theme : {"dark", "light"}) {
        for (const bool started : {false, true}) {
            PickerRowScene s(theme, started);
            for (const char* style : {"full", "compact", "icons"}) {
                s.harness.root()->setProperty("style", QString::fromUtf8(style));
                s.harness.settle(20);
                // A started conversation is pictured only in the full style, but the scene is
                // still switched through the other two.
                if (started && QByteArray(style) != "full")
                    continue;
                s.harness.saveShot(QStringLiteral("composer-pickers-%1%2-%3%4")
                                       .arg(QString::fromUtf8(style), started ? "-locked" : "", theme, scaleSuffix()));
            }
            // After the loop the last style must still be set, which shows that setProperty
            // reached a real property of the scene.
            const bool iconOnly = s.harness.root()->property("style").toString() == u"icons";
            if (!started)
                EXPECT_TRUE(iconOnly);
        }
    }
}

TEST(ComposerPickerRowView, OpenModelAndTraitMenus)
{
    for (const char* theme : {"dark", "light"}) {
        PickerRowScene s(theme, false);
        auto* model = qobject_cast<ChatSelectTrigger*>(s.harness.item("modelPicker"));
        model->toggle();
        s.harness.settle(400);
        EXPECT_TRUE(model->isOpen());
        s.harness.saveShot(QStringLiteral("composer-pickers-model-menu-%1%2").arg(theme, scaleSuffix()));
        // Closes the model menu before the trait menu is opened, so the two do not share a
        // picture.
        model->toggle();
        s.harness.settle(50);

        // A model with a switch besides its reasoning level gets the trait menu.
        ChatModelOption m{"m", "Model M", "", {}};
        ChatProviderOptionDescriptor fast;
        fast.id = "fast";
        fast.label = "Fast mode";
        fast.detail = "Answers sooner at some cost";
        fast.kind = ChatProviderOptionKind::boolean;
        m.optionDescriptors = {fiveLevels(), fast};
        auto* traits = qobject_cast<ChatSelectTrigger*>(s.harness.item("traitsPicker"));
        // The composer's own rules keep this trigger hidden while reasoning is the only option.
        // The test therefore builds the menu from a model made by hand, applies it to the trigger
        // and shows it itself.
        traits->apply(ProviderTraitsPicker{.model = m, .descriptors = m.optionDescriptors}.menu());
        traits->setVisible(true);
        s.harness.settle(20);
        // Neither option has a selection: the level falls back to its default "high", and the
        // switch reads as Off.
        EXPECT_EQ(traits->title(), QString::fromUtf8("High \u00B7 Fast mode Off"));
        traits->toggle();
        s.harness.settle(400);
        EXPECT_TRUE(traits->isOpen());
        s.harness.saveShot(QStringLiteral("composer-pickers-trait-menu-%1%2").arg(theme, scaleSuffix()));
        traits->toggle();
    }
}

} // namespace

namespace {

// The composer card draws its own pickers, and a narrowing thread pane walks them from full
// to compact to icons only, then stacks the actions below them.
TEST(ComposerPickerRowView, TheComposerCardChoosesItsPickerStyleFromTheirMeasuredWidths)
{
    // These are window widths; the composer gets 40 less, so 720, 520, 360 and 190. "stacked" is
    // not a picker style of its own: at that width the style stays "icons" and the footer's
    // stacked flag is set as well.
    const std::pair<int, const char*> widths[] = {{760, "full"}, {560, "compact"}, {400, "icons"}, {230, "stacked"}};
    for (const char* theme : {"dark", "light"}) {
        for (const auto& [width, name] : widths) {
            ComposerViewModel composer;
            composer.setConfiguration(ComposerConfiguration::threadPane());
            composer.setEngine(CodingAgent::claude);
            composer.setThread(ComposerThreadState{QUuid::createUuid(), false, false, std::nullopt});
            composer.setCallbacks({.onSend = [] {},
                                   .onSetMode = [](ChatRunMode) {},
                                   .onSetPlan = [](bool) {},
                                   .onSetModel = [](std::optional<QString>) {},
                                   .onSetProviderOption = [](const QString&, const ChatProviderOptionValue&) {}});
            ViewHarness h(QSize(width, 200));
            ASSERT_TRUE(h.load(scene(theme, R"(
    required property ComposerViewModel composer
    ChatComposerView { x: 20; y: 20; width: scene.width - 40; composer: scene.composer; theme: scene.theme }
)"),
                               {{QStringLiteral("composer"), QVariant::fromValue(&composer)}}, true))
                << h.errors().toStdString();
            h.settle(50);
            QQuickItem* view = h.item("chatComposerView");
            const QVariantList ideal = view->property("pickerIdealWidths").toList();
            // The widths stand in the order full, compact, icons. Each must be strictly smaller
            // than the one before, or a narrower pane would gain nothing from the next style. The
            // size is asserted first because the lines below index into the list.
            ASSERT_EQ(ideal.size(), 3);
            EXPECT_GT(ideal.at(0).toDouble(), ideal.at(1).toDouble());
            EXPECT_GT(ideal.at(1).toDouble(), ideal.at(2).toDouble());
            const bool stacked = h.item("composerFooterLayout")->property("stacked").toBool();
            EXPECT_EQ(stacked, QByteArray(name) == "stacked") << width;
            EXPECT_EQ(view->property("pickerStyle").toString(), stacked ? "icons" : name) << width;
            EXPECT_TRUE(h.item("effortPicker")->isVisible());
            EXPECT_FALSE(h.item("providerPicker")->isVisible()) << "a thread pane offers no tool choice";
            h.saveShot(QStringLiteral("composer-card-pickers-%1-%2%3").arg(QString::fromUtf8(name), theme, scaleSuffix()));
        }
    }
}

} // namespace
