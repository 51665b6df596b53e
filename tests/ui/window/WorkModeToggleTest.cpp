#include "support/ViewHarness.h"
#include "telemetry/PerfCounters.h"
#include "telemetry/PerfLevel.h"
#include "ui/kit/Palette.h"
#include "ui/window/Animations.h"
#include "ui/window/WorkModeKey.h"
#include "ui/window/WorkModeToggleState.h"

#include <QAccessible>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QtQml/qqmlextensionplugin.h>
#include <QGuiApplication>
#include <gtest/gtest.h>

Q_IMPORT_QML_PLUGIN(Qv_WindowPlugin)
Q_IMPORT_QML_PLUGIN(Qv_SkillsPlugin)
Q_IMPORT_QML_PLUGIN(Qv_KitPlugin)

using namespace qv;
using qv::test::ViewHarness;

namespace {

QStringList requests(const QSignalSpy& spy)
{
    QStringList out;
    for (const auto& args : spy)
        out.append(args.at(0).toString());
    return out;
}

} // namespace

TEST(WorkModeToggleState, AClickAsksForItsSegmentUnlessItIsTheCurrentMode)
{
    // Rows: the current mode, the segment clicked, what is asked for (empty: nothing).
    const std::tuple<const char*, int, QStringList> cases[] = {
        {"agent", 0, {}},
        {"agent", 1, {"code"}},
        {"agent", 2, {"chat"}},
        {"code", 1, {}},
        {"chat", 0, {"agent"}},
        {"chat", 3, {}},
        {"chat", -1, {}},
    };
    for (const auto& [mode, segment, expected] : cases) {
        WorkModeToggleState state;
        state.setMode(QString::fromLatin1(mode));
        QSignalSpy asked(&state, &WorkModeToggleState::modeRequested);
        state.activate(segment);
        EXPECT_EQ(requests(asked), expected) << mode << " clicking " << segment;
        EXPECT_EQ(state.mode(), QString::fromLatin1(mode)) << "the toggle keeps no copy of the mode";
    }
}

TEST(WorkModeToggleState, AdjustingStepsToTheNeighbourWithoutWrappingAround)
{
    const std::tuple<const char*, bool, QStringList> cases[] = {
        {"agent", true, {"code"}},  {"code", true, {"chat"}},  {"chat", true, {}},
        {"agent", false, {}},       {"code", false, {"agent"}}, {"chat", false, {"code"}},
        {"flow", true, {}},         {"flow", false, {}},
    };
    for (const auto& [mode, up, expected] : cases) {
        WorkModeToggleState state;
        state.setMode(QString::fromLatin1(mode));
        QSignalSpy asked(&state, &WorkModeToggleState::modeRequested);
        up ? state.increment() : state.decrement();
        EXPECT_EQ(requests(asked), expected) << mode << (up ? " up" : " down");
    }
}

TEST(WorkModeToggleState, MovingFromOneSegmentToTheNextHoversTheNextInEitherReportOrder)
{
    for (bool enterFirst : {true, false}) {
        WorkModeToggleState state;
        EXPECT_EQ(state.hoveredIndex(), -1);
        state.hoverEntered(0);
        if (enterFirst) {
            state.hoverEntered(1);
            state.hoverLeft(0);
        } else {
            state.hoverLeft(0);
            state.hoverEntered(1);
        }
        EXPECT_EQ(state.hoveringSegment(), WorkMode::code) << (enterFirst ? "enter first" : "leave first");
        state.hoverLeft(1);
        EXPECT_EQ(state.hoveredIndex(), -1);
    }
}

TEST(WorkModeToggleState, ShowsTheModeItIsGivenAndNothingForAnUnknownText)
{
    WorkModeToggleState state;
    EXPECT_EQ(state.selectedIndex(), 0);
    EXPECT_EQ(state.valueText(), QStringLiteral("Agent"));
    state.setMode(QStringLiteral("chat"));
    EXPECT_EQ(state.selectedIndex(), 2);
    EXPECT_EQ(state.valueText(), QStringLiteral("Chat"));
    state.setMode(QStringLiteral("Chat"));
    EXPECT_EQ(state.selectedIndex(), -1);
    EXPECT_EQ(state.valueText(), QString());
    const QVariantList segments = state.segments();
    ASSERT_EQ(segments.size(), 3);
    EXPECT_EQ(segments[1].toMap().value(QStringLiteral("raw")), QStringLiteral("code"));
    EXPECT_EQ(segments[1].toMap().value(QStringLiteral("help")),
              QStringLiteral("Code mode — work in a folder, launch terminals, ship"));
}

TEST(WorkModeToggleState, ReportsEachEvaluationOfWhatItDraws)
{
    // The test binary runs with telemetry on; with it off nothing is counted.
    ASSERT_GT(Perf::level(), 0) << "run with QVONE_PERF=1";
    auto total = [] { return PerfCounters::shared().total(PerfCounter::renderBodyEvals); };
    const int64_t before = total();
    WorkModeToggleState state;
    EXPECT_EQ(total() - before, 1) << "creation";
    state.setMode(QStringLiteral("code"));
    state.setMode(QStringLiteral("code"));
    EXPECT_EQ(total() - before, 2) << "a change of mode, not a repeat of it";
    state.hoverEntered(2);
    state.hoverLeft(1);
    EXPECT_EQ(total() - before, 3) << "a change of hover only";
}

TEST(WindowAnimations, AreMadeOnceAndFollowTheirCurves)
{
    EXPECT_EQ(&Animations::workModeThumb(), &Animations::workModeThumb());
    EXPECT_EQ(Animations::workModeThumb().durationMs, 180);
    EXPECT_EQ(Animations::workModeHover().durationMs, 90);
    const QEasingCurve& thumb = Animations::workModeThumb().easing;
    EXPECT_DOUBLE_EQ(thumb.valueForProgress(0), 0);
    EXPECT_NEAR(thumb.valueForProgress(1), 1, 1e-6);
    // Control points high at the start: most of the way there in the first third.
    EXPECT_GT(thumb.valueForProgress(0.3), 0.8);
    const QEasingCurve& hover = Animations::workModeHover().easing;
    // The standard ease-out: fast at first, above the straight line all the way.
    for (double t : {0.1, 0.3, 0.5, 0.7, 0.9})
        EXPECT_GT(hover.valueForProgress(t), t) << t;
    EXPECT_NEAR(hover.valueForProgress(0.5), 0.685, 0.01);
    const TimedCurve& spring = Animations::appSpring();
    EXPECT_NEAR(spring.easing.valueForProgress(0.999), 1, 0.003) << "settled before the animation ends";
    double peak = 0;
    for (int i = 0; i <= 100; ++i)
        peak = std::max(peak, spring.easing.valueForProgress(i / 100.0));
    EXPECT_GT(peak, 1.0) << "a spring under critical damping overshoots";
    EXPECT_LT(peak, 1.02);
}

// --- The inherited work mode ---------------------------------------------------------------

TEST(WorkModeKey, ViewsReadTheNearestModeAboveThemAndAgentWhereNoneIsSet)
{
    ViewHarness h(QSize(50, 50));
    ASSERT_TRUE(h.load(R"(
import QtQuick
import Qv.Window
Item {
    width: 50; height: 50
    property alias outer: outer
    Item {
        id: outer
        objectName: "outer"
        Item {
            Item {
                id: reader
                objectName: "reader"
                property string seen: WorkModeKey.workMode
            }
        }
    }
    Item { id: elsewhere; objectName: "elsewhere" }
}
)")) << h.errors().toStdString();
    auto* outer = qobject_cast<QQuickItem*>(h.find(QStringLiteral("outer")));
    auto* reader = qobject_cast<QQuickItem*>(h.find(QStringLiteral("reader")));
    auto* elsewhere = qobject_cast<QQuickItem*>(h.find(QStringLiteral("elsewhere")));
    ASSERT_TRUE(outer && reader && elsewhere);
    EXPECT_EQ(reader->property("seen").toString(), QStringLiteral("agent"));
    EXPECT_EQ(WorkModeKey::of(elsewhere), WorkMode::agent);

    auto* key = qobject_cast<WorkModeKey*>(qmlAttachedPropertiesObject<WorkModeKey>(outer, true));
    key->setWorkMode(WorkMode::code);
    EXPECT_EQ(reader->property("seen").toString(), QStringLiteral("code")) << "a change reaches the readers below";
    EXPECT_EQ(WorkModeKey::of(reader), WorkMode::code);

    key->setWorkModeRaw(QStringLiteral("Chat"));
    EXPECT_EQ(WorkModeKey::of(reader), WorkMode::code) << "an unknown text is refused and changes nothing";

    reader->setParentItem(elsewhere);
    EXPECT_EQ(reader->property("seen").toString(), QStringLiteral("agent")) << "moved out from under the value";
    reader->setParentItem(outer);
    EXPECT_EQ(reader->property("seen").toString(), QStringLiteral("code"));

    key->resetWorkMode();
    EXPECT_EQ(reader->property("seen").toString(), QStringLiteral("agent"));
}

// --- The toggle on screen ------------------------------------------------------------------

namespace {

// The toggle on the palette's background, bound two-way to an owner that counts its writes.
struct ShownToggle {
    std::unique_ptr<ViewHarness> view;
    QQuickItem* toggle = nullptr;

    explicit ShownToggle(bool dark = true, bool reduceMotion = false, const char* mode = "agent")
    {
        const Palette& palette = dark ? Palette::dark() : Palette::light();
        view = std::make_unique<ViewHarness>(QSize(260, 44), palette.background);
        const QByteArray qml = QStringLiteral(R"(
import QtQuick
import Qv.Kit as Kit
import Qv.Window
Item {
    width: 260; height: 44
    property string mode: "%1"
    property int writes: 0
    WorkModeToggle {
        objectName: "toggle"
        anchors.centerIn: parent
        mode: parent.mode
        theme: Kit.Theme.%2
        reduceMotion: %3
        onModeRequested: (m) => { parent.writes += 1; parent.mode = m }
    }
}
)")
                                   .arg(QString::fromLatin1(mode), dark ? QStringLiteral("dark") : QStringLiteral("light"),
                                        reduceMotion ? QStringLiteral("true") : QStringLiteral("false"))
                                   .toUtf8();
        EXPECT_TRUE(view->load(qml)) << view->errors().toStdString();
        toggle = qobject_cast<QQuickItem*>(view->find(QStringLiteral("toggle")));
    }

    QQuickItem* item(const QString& name) const { return qobject_cast<QQuickItem*>(view->find(name)); }
    QQuickItem* segment(const char* raw) const { return item(QStringLiteral("performance.mode.") + QLatin1String(raw)); }
    QPoint centreOf(QQuickItem* it) const { return it->mapToScene(QPointF(it->width() / 2, it->height() / 2)).toPoint(); }
    int writes() const { return view->root()->property("writes").toInt(); }
    QString mode() const { return view->root()->property("mode").toString(); }
    QQuickItem* thumb() const { return item(QStringLiteral("toggleThumb")); }
};

} // namespace

TEST(WorkModeToggleView, AClickWritesTheBindingOnceAndTheCurrentSegmentWritesNothing)
{
    ShownToggle t;
    ASSERT_TRUE(t.toggle);
    EXPECT_EQ(t.toggle->height(), 28) << "24-point segments inside a 2-point inset";
    t.view->click(t.centreOf(t.segment("code")));
    EXPECT_EQ(t.writes(), 1);
    EXPECT_EQ(t.mode(), QStringLiteral("code"));
    t.view->click(t.centreOf(t.segment("code")));
    EXPECT_EQ(t.writes(), 1) << "clicking the current mode writes nothing";
    t.view->click(t.centreOf(t.segment("chat")));
    EXPECT_EQ(t.writes(), 2);
    auto* tip = t.segment("chat")->property("toolTip").value<QObject*>();
    ASSERT_TRUE(tip);
    EXPECT_EQ(tip->property("text").toString(), QStringLiteral("Chat mode — a conversation, not a folder"));
    EXPECT_EQ(t.mode(), QStringLiteral("chat"));
}

TEST(WorkModeToggleView, KeepsItsWidthWhileTheThumbSlidesAndTheThumbLandsOnTheSegment)
{
    ShownToggle t;
    const double width = t.toggle->width();
    const double agentWidth = t.segment("agent")->width();
    t.view->click(t.centreOf(t.segment("chat")));
    double minX = 1e9;
    double maxX = 0;
    for (int i = 0; i < 12; ++i) {
        t.view->settle(20);
        EXPECT_EQ(t.toggle->width(), width) << "frame " << i;
        EXPECT_EQ(t.segment("agent")->width(), agentWidth) << "a segment keeps its width unselected";
        minX = std::min(minX, t.thumb()->x());
        maxX = std::max(maxX, t.thumb()->x());
    }
    QQuickItem* chat = t.segment("chat");
    EXPECT_NEAR(t.thumb()->x(), chat->mapToItem(t.toggle, QPointF(0, 0)).x(), 0.5);
    EXPECT_NEAR(t.thumb()->width(), chat->width(), 0.5);
    EXPECT_LT(minX, maxX) << "the thumb slid rather than jumped";
}

TEST(WorkModeToggleView, UnderReduceMotionTheThumbJumpsAndAPressOnlyDims)
{
    ShownToggle t(true, true);
    QQuickItem* chat = t.segment("chat");
    t.view->click(t.centreOf(chat));
    EXPECT_NEAR(t.thumb()->x(), chat->mapToItem(t.toggle, QPointF(0, 0)).x(), 0.5) << "no slide";

    t.view->press(t.centreOf(t.segment("agent")));
    QQuickItem* label = t.segment("agent")->findChild<QQuickItem*>(QStringLiteral("segmentLabel"));
    EXPECT_DOUBLE_EQ(label->scale(), 1.0);
    EXPECT_DOUBLE_EQ(label->opacity(), 0.88);
    t.view->release(t.centreOf(t.segment("agent")));

    ShownToggle moving;
    moving.view->press(moving.centreOf(moving.segment("code")));
    moving.view->settle(200);
    QQuickItem* movingLabel = moving.segment("code")->findChild<QQuickItem*>(QStringLiteral("segmentLabel"));
    EXPECT_NEAR(movingLabel->scale(), 0.98, 1e-6);
    EXPECT_NEAR(movingLabel->opacity(), 0.88, 1e-6);
    moving.view->release(moving.centreOf(moving.segment("code")));
}

TEST(WorkModeToggleView, HoverLightsTheSegmentUnderThePointerButNotTheSelectedOne)
{
    ShownToggle t(true, true);
    auto hoverFill = [&](const char* raw) {
        return t.segment(raw)->findChild<QQuickItem*>(QStringLiteral("segmentHover"))->opacity();
    };
    t.view->moveMouse(t.centreOf(t.segment("agent")));
    EXPECT_EQ(hoverFill("agent"), 0) << "selected: only the thumb shows";
    t.view->moveMouse(t.centreOf(t.segment("code")));
    EXPECT_EQ(hoverFill("code"), 1);
    EXPECT_EQ(t.toggle->property("model").value<WorkModeToggleState*>()->hoveredIndex(), 1);
    t.view->leave();
    EXPECT_EQ(hoverFill("code"), 0);
}

TEST(WorkModeToggleView, AssistiveTechnologyReadsTheModeAndStepsItWithoutWrapping)
{
    ShownToggle t(true, true, "code");
    QAccessibleInterface* toggle = QAccessible::queryAccessibleInterface(t.toggle);
    ASSERT_TRUE(toggle);
    EXPECT_EQ(toggle->text(QAccessible::Name), QStringLiteral("Work mode"));
    EXPECT_EQ(toggle->text(QAccessible::Description), QStringLiteral("Code"));
    QAccessibleActionInterface* actions = toggle->actionInterface();
    ASSERT_TRUE(actions);
    actions->doAction(QAccessibleActionInterface::increaseAction());
    EXPECT_EQ(t.mode(), QStringLiteral("chat"));
    actions->doAction(QAccessibleActionInterface::increaseAction());
    EXPECT_EQ(t.writes(), 1) << "no step past Chat";
    EXPECT_EQ(toggle->text(QAccessible::Description), QStringLiteral("Chat"));
    for (int i = 0; i < 3; ++i)
        actions->doAction(QAccessibleActionInterface::decreaseAction());
    EXPECT_EQ(t.mode(), QStringLiteral("agent"));
    EXPECT_EQ(t.writes(), 3) << "no step before Agent";
    QAccessibleInterface* agent = QAccessible::queryAccessibleInterface(t.segment("agent"));
    ASSERT_TRUE(agent);
    EXPECT_EQ(agent->text(QAccessible::Name), QStringLiteral("Agent"));
    EXPECT_TRUE(agent->state().checked);
}

namespace {

QRectF sceneRectOf(QQuickItem* item)
{
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

// A point just inside a segment's leading edge, clear of its label.
QPointF leftInside(const QRectF& rect)
{
    return {rect.left() + 4, rect.center().y()};
}

// The summed channel difference between a point of one shot and a point of another (or the
// same), both taken at the primary screen's device pixel ratio.
int colourDistance(const QImage& shot, QPointF a, QPointF b, const QImage& other = {})
{
    const double dpr = qApp->devicePixelRatio();
    const QColor p = shot.pixelColor((a * dpr).toPoint());
    const QColor q = (other.isNull() ? shot : other).pixelColor((b * dpr).toPoint());
    return std::abs(p.red() - q.red()) + std::abs(p.green() - q.green()) + std::abs(p.blue() - q.blue());
}

} // namespace

TEST(WorkModeToggleView, Shots)
{
    for (bool dark : {true, false}) {
        const QString tone = dark ? QStringLiteral("dark") : QStringLiteral("light");
        for (const char* mode : {"agent", "code", "chat"}) {
            ShownToggle t(dark, true, mode);
            // The shot shows the selection: the thumb lies on the chosen segment and reads
            // apart from the others.
            const QRectF thumb = sceneRectOf(t.thumb());
            EXPECT_EQ(thumb, sceneRectOf(t.segment(mode))) << mode;
            const QImage shot = t.view->grab();
            const char* other = QLatin1String(mode) == QLatin1String("chat") ? "agent" : "chat";
            EXPECT_GT(colourDistance(shot, leftInside(thumb), leftInside(sceneRectOf(t.segment(other)))), 12) << mode;
            t.view->saveShot(QStringLiteral("work-mode-toggle-%1-%2").arg(tone, QLatin1String(mode)));
        }
        ShownToggle hovered(dark, true, "agent");
        const QImage before = hovered.view->grab();
        hovered.view->moveMouse(hovered.centreOf(hovered.segment("chat")));
        const QPointF chat = leftInside(sceneRectOf(hovered.segment("chat")));
        EXPECT_GT(colourDistance(before, chat, chat, hovered.view->grab()), 6) << "the hovered segment answers";
        hovered.view->saveShot(QStringLiteral("work-mode-toggle-%1-agent-chat-hovered").arg(tone));
    }
}
