/*
 * Runs the pane canvas in a window with real shell processes behind its terminal panes. A test
 * opens shells, puts their ids into tabs with a ledger mutation and then loads the scene on that
 * store; the canvas lays out what the ledger says and answers with placements, dividers and cells.
 * Frames are in canvas coordinates, which start 8 points inside the window, so clicks and pixel
 * checks add 8. Shells, sizes and fades run on their own time, so the tests wait for a state
 * before they measure.
 */
#include "CanvasTestSupport.h"
#include "PaneCanvasScene.h"

#include "panes/QuickPaneDragController.h"
#include "panes/PaneDragEventTap.h"
#include "panes/canvas/PaneCanvasModel.h"
#include "panes/canvas/TerminalPaneModel.h"
#include "terminal/host/TerminalHostView.h"

#include <QAbstractItemModelTester>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include "ui/kit/ContextMenuPresenter.h"
#include <QtQml/qqmlextensionplugin.h>

// The scene imports these modules by name. When they are linked in statically, nothing else refers
// to their plugins, and without these lines the linker could drop them and the imports would fail.
Q_IMPORT_QML_PLUGIN(Qv_PaneCanvasPlugin)
Q_IMPORT_QML_PLUGIN(Qv_ChatPlugin)
Q_IMPORT_QML_PLUGIN(Qv_PanesPlugin)
Q_IMPORT_QML_PLUGIN(Qv_TerminalHostPlugin)
Q_IMPORT_QML_PLUGIN(Qv_KitPlugin)

using namespace qv;
using namespace qv::test;

namespace {

// Keeps the model of the scene loaded last, so that the test bodies can ask the canvas for frames
// while they look up the items in the view.
class PaneCanvasViewTest : public CanvasStoreFixture {
protected:
    // Points `canvas` at the model inside the given view. The workspace and the store are set
    // after loading, and the settle lets the cells be built before a test looks for them.
    void load(ViewHarness& view)
    {
        ASSERT_TRUE(view.load(paneCanvasScene)) << view.errors().toStdString();
        canvas = view.find(QStringLiteral("canvas"))->property("model").value<PaneCanvasModel*>();
        ASSERT_TRUE(canvas);
        canvas->setWorkspace(workspace);
        canvas->setStore(store.get());
        view.settle(50);
    }

    // The cell item shown for a pane: its panel.
    QQuickItem* cellOf(ViewHarness& view, TerminalSession* pane) const
    {
        return paneCellOf(view.root(), QStringLiteral("terminalPaneCell"), pane);
    }

    // Searches the object tree and returns hidden items too, so callers check isVisible()
    // themselves. A missing cell gives null instead of a crash.
    static QObject* inside(QQuickItem* cell, const char* name)
    {
        return cell ? cell->findChild<QObject*>(QString::fromLatin1(name)) : nullptr;
    }

    // Opens one pane for each script and puts them all into one new tab; the result keeps the
    // order of the scripts. With four, the first two form the top row and the last two the bottom
    // row.
    QList<TerminalSession*> gridOfFour(const QList<QByteArray>& scripts)
    {
        QList<TerminalSession*> panes;
        QList<QUuid> ids;
        for (const QByteArray& s : scripts) {
            panes << openPane(s);
            ids << panes.back()->id();
        }
        store->mutateLedger([&](TabLedger& l) { l.addTabWithSessions(workspace.id(), ids); });
        return panes;
    }

    // Owned by the scene of the loaded view, so it is good only while that view lives. Tests that
    // make a view for each palette load again in each pass.
    PaneCanvasModel* canvas = nullptr;
};

TEST_F(PaneCanvasViewTest, AGridOfFourInBothAppearancesMeasured)
{
    const auto panes = gridOfFour({waitingShell("one"), waitingShell("two"), waitingShell("three"),
                                   waitingShell("four")});
    // Focuses the second pane, so the check below cannot pass merely because the first pane has
    // focus by default.
    store->mutateLedger([&](TabLedger& l) { l.focus(panes[1]->id()); });
    for (const bool dark : {true, false}) {
        ViewHarness view(QSize(840, 560));
        load(view);
        view.root()->setProperty("dark", dark);
        for (TerminalSession* p : panes)
            ASSERT_TRUE(waitFor([&] { return p->cols() > 0 && p->terminalView()->isVisible(); })) << screenOf(p);
        view.settle(150);

        // Gaps of 8 between the four frames, each cell's header 30 high, panels of radius 14.
        const PanePlacement a = canvas->placement(panes[0]->id()), b = canvas->placement(panes[1]->id());
        const PanePlacement c = canvas->placement(panes[2]->id());
        EXPECT_EQ(b.frame.x - (a.frame.x + a.frame.width), 8);
        EXPECT_EQ(c.frame.y - (a.frame.y + a.frame.height), 8);
        // 824 is the window's 840 less 8 on either side. Less the gap of 8 that leaves 816, or 408
        // for each pane.
        EXPECT_EQ(a.frame.width + b.frame.width + 8, 824);
        EXPECT_TRUE(b.isFocused && !a.isFocused);
        for (TerminalSession* p : panes) {
            QQuickItem* cell = cellOf(view, p);
            ASSERT_TRUE(cell);
            EXPECT_EQ(cell->property("radius").toDouble(), 14);
            EXPECT_EQ(qobject_cast<QQuickItem*>(inside(cell, "terminalPaneHeader"))->height(), 30);
        }
        const QImage shot = view.grab();
        // The grab may have more pixels than the scene has points: at a ratio of 2 the point 200
        // is pixel 400. The gap's middle is 8 + 408 + 4 = 420 points across, the centre of the
        // window.
        const qreal dpr = qreal(shot.width()) / view.root()->width();
        const QColor backdrop = view.root()->property("color").value<QColor>();
        // The middle of the vertical gap, and a panel's covered corner, show the backdrop.
        expectPixelNear(shot, QPoint(int((8 + a.frame.width + 4) * dpr), int(200 * dpr)), backdrop, "gap");
        // The point (9, 9) is inside the panel's square but outside its rounding: the arc has its
        // centre at (22, 22), and 13 points off both ways is about 18.4 away, more than the radius
        // of 14.
        expectPixelNear(shot, QPoint(int((8 + 1) * dpr), int((8 + 1) * dpr)), backdrop, "rounded corner");
        view.saveShot(QStringLiteral("pane-canvas-grid-%1").arg(dark ? "dark" : "light"));
    }

    // Long titles and folders, once the sizes have gone: titles cut at their end, folders in
    // the middle, and both in the tooltip.
    ViewHarness view(QSize(840, 560));
    load(view);
    panes[0]->setCustomTitle(QStringLiteral("A pane title long enough to crowd the header of its pane"));
    panes[0]->terminalDirectoryChanged(workspace.path + QStringLiteral("/src/components/very/deeply/nested/folder"));
    // A folder can also be reported as a file URL with percent escapes. Nothing below asserts on
    // this one; it shows in the screenshot.
    panes[3]->terminalDirectoryChanged(QStringLiteral("file:///var/tmp/%E2%80%AEdelcnac%20right%20to%20left"));
    view.settle(1700);
    auto* path = qobject_cast<QQuickItem*>(inside(cellOf(view, panes[0]), "metaPath"));
    ASSERT_TRUE(path);
    EXPECT_TRUE(path->isVisible());
    // The path is shown relative to the workspace, so its own prefix is gone.
    EXPECT_EQ(path->property("text").toString(), QStringLiteral("src/components/very/deeply/nested/folder"));
    view.saveShot(QStringLiteral("pane-canvas-grid-long-names"));
}

TEST_F(PaneCanvasViewTest, FullscreenExitStripFlashAndDropHighlight)
{
    const auto panes = gridOfFour({"#!/bin/sh\nprintf 'leaving with 130\\n'\nexit 130\n", waitingShell("two"),
                                   waitingShell("three"), waitingShell("four")});
    // The shell must have ended before any view is made. The session stays ended, so both passes
    // of the loop show the same exit strip.
    ASSERT_TRUE(waitFor([&] { return !panes[0]->status().isRunning(); }));
    for (const bool dark : {true, false}) {
        ViewHarness view(QSize(840, 560));
        load(view);
        view.root()->setProperty("dark", dark);
        for (TerminalSession* p : panes)
            ASSERT_TRUE(waitFor([&] { return p->cols() > 0; }));
        view.settle(300);

        // The exit strip on the pane that ended, nowhere else.
        QQuickItem* exitedCell = cellOf(view, panes[0]);
        auto* strip = qobject_cast<QQuickItem*>(inside(exitedCell, "sessionStatusOverlay"));
        ASSERT_TRUE(strip);
        EXPECT_TRUE(strip->isVisible());
        EXPECT_EQ(inside(exitedCell, "exitText")->property("text").toString(), QStringLiteral("Exited 130"));
        // Running panes have the overlay item as well, only hidden, so the test asks for its
        // visibility and not for its absence.
        EXPECT_FALSE(qobject_cast<QQuickItem*>(inside(cellOf(view, panes[1]), "sessionStatusOverlay"))->isVisible());

        // Files over the second pane light it; the highlight takes no input.
        panes[1]->setFileDropTargeted(true);
        auto* highlight = qobject_cast<QQuickItem*>(inside(cellOf(view, panes[1]), "fileDropHighlight"));
        EXPECT_TRUE(highlight->isVisible());
        EXPECT_FALSE(highlight->isEnabled());

        // The third pane's folder relative to the workspace, then its size after a resize.
        panes[2]->terminalDirectoryChanged(workspace.path + QStringLiteral("/src/app"));
        // Moves the divider inside the bottom row, the root's second child, which changes the
        // width of the third pane. The ledger outlives the view, so each pass uses its own
        // fraction, 0.62 or 0.4; with the same one twice, the second pass would move nothing.
        store->mutateLedger([&](TabLedger& l) {
            const PaneTab tab = *l.activeTab(workspace.id());
            const PaneNode bottom = tab.root().children()[1];
            l.setRoot(tab.id(), tab.root().movingDivider(bottom.id(), 0, dark ? 0.62 : 0.4, 0.1));
        });
        auto* size = qobject_cast<QQuickItem*>(inside(cellOf(view, panes[2]), "metaSize"));
        // The size label fades in, so being visible is not enough: wait for full opacity before
        // the screenshot.
        ASSERT_TRUE(waitFor([&] { return size->isVisible() && size->opacity() == 1; }, 3000));
        view.settle(150);
        view.saveShot(QStringLiteral("pane-canvas-states-%1").arg(dark ? "dark" : "light"));
        panes[1]->setFileDropTargeted(false);
        EXPECT_FALSE(highlight->isVisible());

        // Fullscreen: one visible pane over the whole canvas, no dividers.
        canvas->toggleFullscreen(panes[3]->id().toString(QUuid::WithoutBraces));
        view.settle(150);
        // The whole canvas: 840 - 16 = 824 by 560 - 16 = 544, starting at the canvas's own origin.
        EXPECT_EQ(canvas->placement(panes[3]->id()).frame, (PaneRect{0, 0, 824, 544}));
        EXPECT_EQ(canvas->dividers()->count(), 0);
        // Hidden cells stay mounted with opacity 0, so the pointers taken earlier in this pass
        // still hold.
        EXPECT_EQ(cellOf(view, panes[0])->opacity(), 0);
        EXPECT_FALSE(strip->isVisible()) << "a hidden cell shows no exit strip";
        EXPECT_TRUE(cellOf(view, panes[3])->property("isFocused").toBool());
        view.saveShot(QStringLiteral("pane-canvas-fullscreen-%1").arg(dark ? "dark" : "light"));
        canvas->toggleFullscreen(panes[3]->id().toString(QUuid::WithoutBraces));
        // The grid is back: one divider between the rows and one inside each row.
        EXPECT_EQ(canvas->dividers()->count(), 3);
    }
}

TEST_F(PaneCanvasViewTest, CellsOfOtherTabsStayMountedAndHiddenInTheirLastFrame)
{
    TerminalSession* first = openPane(waitingShell());
    TerminalSession* second = openPane(waitingShell());
    store->mutateLedger([&](TabLedger& l) { l.addTabWithSessions(workspace.id(), {first->id(), second->id()}); });
    ViewHarness view(QSize(840, 560));
    load(view);
    // A QPointer turns null when its item is deleted, so the check after the tab switch notices a
    // cell that was thrown away, not just one that was hidden.
    QPointer<QQuickItem> firstCell = cellOf(view, first);
    const PaneRect firstFrame = canvas->placement(first->id()).frame;

    TerminalSession* other = openPane(waitingShell());
    // The added tab becomes the active one, which sends the first tab's panes to the background.
    store->mutateLedger([&](TabLedger& l) { l.addTab(workspace.id(), other->id()); });
    view.settle(50);
    ASSERT_TRUE(firstCell) << "switching tabs keeps the cell";
    EXPECT_EQ(firstCell, cellOf(view, first));
    EXPECT_EQ(firstCell->opacity(), 0);
    EXPECT_EQ(canvas->placement(first->id()).frame, firstFrame);
    EXPECT_FALSE(first->terminalView()->isVisible());
    EXPECT_TRUE(cellOf(view, other)->property("isVisible").toBool());

    // Focus reaches a terminal only while it is visible.
    canvas->focusPane(first->id().toString(QUuid::WithoutBraces));
    // Focusing a pane of another tab brings that tab to the front, and the cell seen there must be
    // the one from before the switch.
    view.settle(50);
    EXPECT_TRUE(first->terminalView()->isVisible());
    EXPECT_EQ(firstCell, cellOf(view, first));
}

TEST_F(PaneCanvasViewTest, DragWiringIsInstalledOnceAndGhostsSkipDuplicateIds)
{
    TerminalSession* a = openPane(waitingShell());
    TerminalSession* b = openPane(waitingShell());
    openPane(waitingShell(), b->id()); // a damaged restore: two panes carry one id
    store->mutateLedger([&](TabLedger& l) { l.addTabWithSessions(workspace.id(), {a->id(), b->id()}); });
    ViewHarness view(QSize(840, 560));
    load(view);
    QuickPaneDragController drag;
    PaneDragEventTap tap;
    canvas->setDrag(&drag);
    canvas->setTap(&tap);
    // Appearing twice must not watch the events twice: one token stays one token.
    canvas->appear();
    canvas->appear();
    EXPECT_EQ(tap.monitor().tokens().size(), 1);
    EXPECT_TRUE(drag.layout().has_value());
    EXPECT_TRUE(canvas->ghost(a->id()).has_value());
    // Two sessions answer to this id, so the canvas cannot tell which pane to show and gives no
    // ghost. An unknown id gives none either.
    EXPECT_FALSE(canvas->ghost(b->id()).has_value());
    EXPECT_FALSE(canvas->ghost(QUuid::createUuid()).has_value());
    EXPECT_FALSE(canvas->canCreateTab(a->id(), QStringLiteral("/elsewhere")));
    EXPECT_TRUE(canvas->canCreateTab(a->id(), workspace.id()));

    // Hiding the workspace takes down both the event monitor and the drag layout. disappear()
    // further down removes the monitor alone, so the two paths must not be merged.
    canvas->setWorkspaceVisible(false);
    EXPECT_TRUE(tap.monitor().tokens().isEmpty());
    EXPECT_FALSE(drag.layout().has_value());
    canvas->setWorkspaceVisible(true);
    EXPECT_EQ(tap.monitor().tokens().size(), 1);
    canvas->disappear();
    EXPECT_TRUE(tap.monitor().tokens().isEmpty());
    EXPECT_TRUE(drag.layout().has_value()) << "leaving the screen leaves the controller's layout";
    // `drag` and `tap` are declared after `view` and so are destroyed before it. The canvas has to
    // let go of both while they still exist.
    canvas->setTap(nullptr);
    canvas->setDrag(nullptr);
}

// Each shell traps the window-size signal and writes its size to its own file.
QByteArray winchShell(const QString& out)
{
    // On each size signal the script appends a "W" line and then the output of stty size, rows
    // before columns. READY is printed after the trap is set, so whoever waits for it misses no
    // signal. A shell runs a trap only once its current command has ended; the short sleeps keep
    // that delay to about 0.05 seconds.
    return "#!/bin/sh\ntrap 'echo W >> \"" + out.toUtf8() + "\"; stty size >> \"" + out.toUtf8() +
           "\"' WINCH\nprintf 'READY\\n'\nwhile :; do sleep 0.05; done\n";
}

// During a drag the ledger and the layout follow every step, but the terminals are resized only
// when the divider is let go, so a shell sees one signal and not fifty.
TEST_F(PaneCanvasViewTest, ADividerDragResizesEachTerminalOnceOnRelease)
{
    // Two panes side by side, and a third in another tab whose size nothing changes.
    QStringList outs;
    QList<TerminalSession*> panes;
    for (int i = 0; i < 3; ++i) {
        outs << dir.filePath(QStringLiteral("winch-%1").arg(i));
        panes << openPane(winchShell(outs.back()));
    }
    store->mutateLedger([&](TabLedger& l) {
        // The lone pane's tab is added first, so the tab with the pair comes last and is the
        // active one when the view loads.
        l.addTab(workspace.id(), panes[2]->id());
        l.addTabWithSessions(workspace.id(), {panes[0]->id(), panes[1]->id()});
    });
    ViewHarness view(QSize(840, 560));
    load(view);
    for (TerminalSession* p : panes)
        ASSERT_TRUE(waitFor([&] { return hasLine(p, QStringLiteral("READY")) && p->cols() > 0; })) << screenOf(p);
    view.settle(400);
    // Getting their first size may already have signalled the shells. Emptying the files after the
    // settle leaves only what the drag causes.
    for (const QString& out : outs)
        QFile::resize(out, 0);
    int ledgerWrites = 0;
    QObject::connect(store.get(), &SessionStore::ledgerChanged, [&] { ++ledgerWrites; });

    ASSERT_EQ(canvas->dividers()->count(), 1);
    const QVariantMap divider = canvas->dividers()->rows().at(0);
    const QString key = divider.value(QStringLiteral("key")).toString();
    // `x` is the left edge of the divider. Half of its 8 points brings the start to its middle, so
    // the first step does not jump.
    const double start = divider.value(QStringLiteral("x")).toDouble() + 4;
    canvas->setDividerDragging(true);
    // 50 steps of 2 points to the left, the layout following each.
    for (int step = 1; step <= 50; ++step) {
        canvas->dragDivider(key, QPointF(start - 2 * step, 100));
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(ledgerWrites, 50);
    // Each pane starts at (824 - 8) / 2 = 408, and 50 steps of 2 points take 100 off the first
    // one, leaving 308.
    EXPECT_EQ(canvas->placement(panes[0]->id()).frame.width, 408 - 100);
    canvas->setDividerDragging(false);
    view.settle(600);

    // One signal each, at the final size.
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(waitFor([&] { return readAll(outs[i]).count("W") >= 1; })) << i;
        // Once the first signal is in, wait a little longer, so that a second one would have time
        // to show up in the count.
        QThread::msleep(300);
        const QByteArray got = readAll(outs[i]);
        EXPECT_EQ(got.count("W"), 1) << i << got.constData();
        const TerminalScreen& screen = panes[i]->terminalView()->terminal()->screen();
        // The last line is what stty saw when the signal came. It must match the terminal's own
        // rows and columns, or the shell was told of a size in between. Size lines hold digits
        // only and cannot upset the count of "W".
        EXPECT_EQ(got.trimmed().split('\n').last(),
                  QByteArray::number(screen.rows()) + " " + QByteArray::number(screen.columns()))
            << i << got.constData();
    }
    EXPECT_EQ(readAll(outs[2]), QByteArray()) << "a terminal whose size is unchanged gets no signal";

    // Against the clamp: the first pane stops at 140 points and nothing more is published.
    canvas->setDividerDragging(true);
    // The first move goes far past the smallest width and may write once more. The count is taken
    // after it, so the further moves, down to -95, must add nothing.
    canvas->dragDivider(key, QPointF(0, 100));
    const int atClamp = ledgerWrites;
    for (int step = 0; step < 20; ++step)
        canvas->dragDivider(key, QPointF(-step * 5.0, 100));
    canvas->setDividerDragging(false);
    EXPECT_EQ(ledgerWrites, atClamp);
    EXPECT_NEAR(canvas->placement(panes[0]->id()).frame.width, 140, 0.5);
}

TEST_F(PaneCanvasViewTest, ARightClickOnAHeaderOpensThePaneMenuWithoutFocusingThePane)
{
    TerminalSession* a = openPane(waitingShell());
    TerminalSession* b = openPane(waitingShell());
    store->mutateLedger([&](TabLedger& l) { l.addTabWithSessions(workspace.id(), {a->id(), b->id()}); });
    ViewHarness view(QSize(840, 560));
    load(view);
    // Without this the check after the right click would prove nothing, as the second pane might
    // have had focus from the start.
    ASSERT_EQ(store->focusedPaneID(workspace), a->id());
    // The middle of the second pane's header, clear of its buttons.
    const PaneRect frame = canvas->placement(b->id()).frame;
    // Window coordinates: 8 for the inset, plus the frame. 15 is half of the 30-point header, and
    // a third of the width stays left of the buttons.
    const QPoint onHeader(int(8 + frame.x + frame.width / 3), int(8 + frame.y + 15));
    QTest::mouseClick(view.window(), Qt::RightButton, Qt::NoModifier, onHeader);
    view.settle(50);
    ContextMenuPresenter& menus = ContextMenuPresenter::shared();
    ASSERT_TRUE(menus.isOpen());
    // Anchored at the click: by its left edge, or by its right one when it opens leftward.
    const QRectF menuFrame = menus.placement().frame;
    EXPECT_NEAR(menus.placement().opensLeft ? menuFrame.right() : menuFrame.x(), onHeader.x(), 1);
    EXPECT_EQ(store->focusedPaneID(workspace), a->id()) << "a secondary click does not focus the pane";
    // An open menu would take the next click for itself, and the presenter is shared with other
    // tests.
    menus.dismiss(false);

    // A plain click on the header focuses it.
    view.click(onHeader);
    view.settle(50);
    EXPECT_EQ(store->focusedPaneID(workspace), b->id());
}

TEST_F(PaneCanvasViewTest, SplittingAndClosingLeaveFullscreenAsTheyShould)
{
    TerminalSession* a = openPane(waitingShell());
    TerminalSession* b = openPane(waitingShell());
    store->mutateLedger([&](TabLedger& l) { l.addTabWithSessions(workspace.id(), {a->id(), b->id()}); });
    ViewHarness view(QSize(840, 560));
    load(view);
    // The canvas takes pane ids as text without braces, the form it is given throughout these
    // tests.
    const QString aID = a->id().toString(QUuid::WithoutBraces), bID = b->id().toString(QUuid::WithoutBraces);
    // Every row change below is published under the index contract.
    QAbstractItemModelTester cellsTester(canvas->cells(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    // Fatal mode stops the run at the very row change that breaks the model rules. Both testers
    // have to exist before the first change, or it would go unwatched.
    QAbstractItemModelTester dividersTester(canvas->dividers(), QAbstractItemModelTester::FailureReportingMode::Fatal);

    canvas->toggleFullscreen(aID);
    // Toggling a second pane does not just end fullscreen: it moves there and takes the focus
    // along.
    canvas->toggleFullscreen(bID);
    EXPECT_EQ(canvas->fullscreenPaneID(), b->id()) << "fullscreen moves to the other pane";
    EXPECT_EQ(store->focusedPaneID(workspace), b->id());

    // A split from any pane clears fullscreen and puts a plain shell beside the split pane.
    canvas->splitPane(aID, int(SplitAxis::horizontal));
    EXPECT_FALSE(canvas->fullscreenPaneID());
    const QList<QUuid> order = store->ledger().activeTab(workspace.id())->root().sessionIDs();
    // The new shell goes right after the pane that was split, so the order is a, the new shell, b.
    ASSERT_EQ(order.size(), 3);
    EXPECT_EQ(order[0], a->id());
    EXPECT_EQ(store->focusedPaneID(workspace), order[1]) << "the new shell is focused, below the split pane";
    EXPECT_EQ(canvas->cells()->count(), 3);

    // Closing another pane leaves fullscreen; closing the fullscreen pane clears it first.
    canvas->toggleFullscreen(aID);
    // `b` is not the fullscreen pane, so closing it must leave `a` as it is. Closing `a` next has
    // to end fullscreen, or the canvas would keep the id of a pane that is gone.
    canvas->closePane(bID);
    EXPECT_EQ(canvas->fullscreenPaneID(), a->id());
    canvas->closePane(aID);
    EXPECT_FALSE(canvas->fullscreenPaneID());
    EXPECT_EQ(store->ledger().activeTab(workspace.id())->root().sessionIDs(), QList<QUuid>{order[1]});
    EXPECT_EQ(canvas->cells()->count(), 1);
    EXPECT_EQ(canvas->layoutBox().paneFrames.keys(), QList<QUuid>{order[1]}) << "closed panes' frames are forgotten";
}

} // namespace
