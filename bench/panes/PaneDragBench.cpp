// A pane drag on the path a user drives it: left-mouse events sent to a Qt Quick window,
// seen by the event tap's monitor, in a tab of 16 panes with a registered header each, a
// sidebar of 20 workspace rows and the application's event filter. A drag event during a
// drag (the controller works out workspace, sidebar and target on each) and a press on a
// header (header regions, layout and item hit tests) are the two hot paths; an idle move of
// an unarmed tap shows what every other mouse move of the application pays.

#include "panes/PaneDragEventTap.h"
#include "panes/QuickPaneDragController.h"

#include <QMouseEvent>
#include <QQuickItem>
#include <QQuickWindow>

#include <benchmark/benchmark.h>


using namespace qv;

namespace {

QUuid pane(int n) { return QUuid(n, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0); }

struct Scene {
    QQuickWindow window;
    QuickPaneDragController controller;
    PaneDragEventTap tap;
    QQuickItem* canvas = nullptr;

    Scene()
    {
        window.resize(1400, 900);
        QQuickItem* sidebar = add(window.contentItem(), {0, 0, 240, 900});
        controller.registerSidebar(sidebar);
        for (int w = 0; w < 20; ++w)
            controller.registerWorkspace(add(sidebar, {0, 40.0 * w, 240, 40}), QStringLiteral("/ws/%1").arg(w));
        canvas = add(window.contentItem(), {250, 10, 1140, 880});
        QList<QUuid> ids;
        for (int n = 1; n <= 16; ++n)
            ids << pane(n);
        controller.setLayout(PaneLayout::layout(*PaneNode::grid(ids), {0, 0, 1140, 880}));
        for (const PaneLayout::Leaf& leaf : controller.layout()->leaves()) {
            QQuickItem* header = add(canvas, {leaf.frame.x, leaf.frame.y, leaf.frame.width, 34});
            controller.registerHeader(header, leaf.sessionID);
            controller.registerExclusion(add(header, {leaf.frame.width - 90, 0, 90, 34}), leaf.sessionID);
        }
        controller.setCanCreateTab([](const QUuid&, const QString& w) { return w.endsWith('3'); });
        tap.setAnchor(canvas);
        tap.wire(&controller, [](const QUuid&) { return std::optional(PaneDragGhost{"g", PaneDragGhost::Mark::files(), {}}); },
                 nullptr);
    }

    // Owned by its parent, as QML's items are.
    QQuickItem* add(QQuickItem* parent, QRectF rect)
    {
        auto* item = new QQuickItem(parent);
        item->setPosition(rect.topLeft());
        item->setSize(rect.size());
        return item;
    }

    void send(QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons buttons)
    {
        QMouseEvent event(type, at, at, at, button, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(&window, &event);
    }
};

void BM_DragMove(benchmark::State& state)
{
    Scene scene;
    scene.send(QEvent::MouseButtonPress, {300, 20}, Qt::LeftButton, Qt::LeftButton);
    scene.send(QEvent::MouseMove, {340, 60}, Qt::NoButton, Qt::LeftButton);
    if (!scene.controller.isDragging())
        state.SkipWithError("no drag");
    int i = 0;
    for (auto _ : state) {
        // Across the canvas and over the sidebar in turn.
        const QPointF at = (i++ % 2) ? QPointF(120, 130.5) : QPointF(700 + i % 300, 400.5);
        scene.send(QEvent::MouseMove, at, Qt::NoButton, Qt::LeftButton);
    }
    scene.send(QEvent::MouseButtonRelease, {700, 400}, Qt::LeftButton, Qt::NoButton);
}

void BM_HeaderPress(benchmark::State& state)
{
    Scene scene;
    for (auto _ : state) {
        scene.send(QEvent::MouseButtonPress, {900, 236}, Qt::LeftButton, Qt::LeftButton);
        scene.send(QEvent::MouseButtonRelease, {900, 236}, Qt::LeftButton, Qt::NoButton);
    }
    if (!scene.tap.controller())
        state.SkipWithError("tap not wired");
}

void BM_IdleMove(benchmark::State& state)
{
    Scene scene;
    int i = 0;
    for (auto _ : state)
        scene.send(QEvent::MouseMove, {700.0 + i++ % 300, 400.5}, Qt::NoButton, Qt::NoButton);
}

BENCHMARK(BM_DragMove);
BENCHMARK(BM_HeaderPress);
BENCHMARK(BM_IdleMove);

} // namespace
