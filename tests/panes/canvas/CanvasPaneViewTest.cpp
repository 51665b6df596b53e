#include "CanvasTestSupport.h"
#include "PaneCanvasScene.h"

#include "panes/canvas/CanvasPaneModel.h"
#include "panes/canvas/PaneCanvasModel.h"
#include "ui/kit/ContextMenuPresenter.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

using namespace qv;
using namespace qv::test;

namespace {

// A menu as its rows read: titles, "(off)" after a disabled one, "|" between sections.
QStringList rowsOf(const ContextMenuSpec& spec)
{
    QStringList rows;
    for (const QList<ContextMenuItem>& section : spec.sections) {
        if (!rows.isEmpty())
            rows << QStringLiteral("|");
        for (const ContextMenuItem& item : section)
            rows << item.title + (item.isEnabled ? QString() : QStringLiteral(" (off)"));
    }
    return rows;
}

// The menu the shared presenter shows, read from its view.
QStringList presentedRows()
{
    QStringList rows;
    QQuickItem* panel = ContextMenuPresenter::shared().panel();
    if (!panel)
        return rows;
    for (const QVariant& entry : panel->property("entries").toList()) {
        const QVariantMap row = entry.toMap();
        if (row.value(QStringLiteral("separator")).toBool())
            rows << QStringLiteral("|");
        else
            rows << row.value(QStringLiteral("title")).toString()
                        + (row.value(QStringLiteral("enabled")).toBool() ? QString() : QStringLiteral(" (off)"));
    }
    return rows;
}

// Shots taken under QT_SCALE_FACTOR=2 keep their own names.
QString scaleSuffix(ViewHarness& view)
{
    return view.window()->effectiveDevicePixelRatio() > 1 ? QStringLiteral("@2x") : QString();
}

class CanvasPaneTest : public CanvasStoreFixture {
protected:
    QQuickItem* cellFor(ViewHarness& view, const QString& name, QObject* session) const
    {
        return paneCellOf(view.root(), name, session);
    }

    PaneCanvasModel* load(ViewHarness& view)
    {
        return loadPaneCanvas(view, workspace, store.get(), {{QStringLiteral("height"), 420}});
    }
};

} // namespace

TEST_F(CanvasPaneTest, DragAndSwapFollowTheTabAndFullscreen)
{
    CanvasSession* canvas = store->openCanvas(SplitAxis::vertical, workspace);
    ASSERT_TRUE(canvas);
    CanvasPaneModel model;
    model.setSession(canvas);
    model.setWorkspace(workspace);
    model.setStore(store.get());

    struct Case {
        const char* name;
        bool split;
        bool fullscreen;
        bool canDrag;
        bool swapsEnabled;
    };
    const Case cases[] = {
        {"alone in its tab", false, false, false, false},
        {"alone and fullscreen", false, true, false, false},
        {"in a split", true, false, true, true},
        {"fullscreen in a split", true, true, false, true},
    };
    QUuid other;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.split && other.isNull()) {
            other = openPane(waitingShell())->id();
            store->mutateLedger([&](TabLedger& l) { l.insertSession(workspace.id(), SplitAxis::vertical, other); });
        }
        model.setFullscreen(c.fullscreen);
        EXPECT_EQ(model.canDrag(), c.canDrag);
        const QStringList rows = rowsOf(model.overflow()->spec());
        const QString off = c.swapsEnabled ? QString() : QStringLiteral(" (off)");
        EXPECT_EQ(rows, (QStringList{"Split Right", "Split Down", "|", "Swap with Previous Pane" + off,
                                     "Swap with Next Pane" + off, "|", "Show in Files", "Copy Path", "|",
                                     "Close Pane"}));
    }

    // The swap rows act on the store's tab.
    const QList<QUuid> before = store->ledger().activeTab(workspace.id())->root().sessionIDs();
    model.overflow()->spec().sections[1][1].action();
    const QList<QUuid> after = store->ledger().activeTab(workspace.id())->root().sessionIDs();
    EXPECT_EQ(after, (QList<QUuid>{before[1], before[0]}));

    // The drag ghost, as the drag machinery asks for it.
    PaneCanvasModel canvasModel;
    canvasModel.setWorkspace(workspace);
    canvasModel.setStore(store.get());
    const std::optional<PaneDragGhost> ghost = canvasModel.ghost(canvas->id());
    ASSERT_TRUE(ghost);
    EXPECT_EQ(ghost->title, "Canvas");
    EXPECT_EQ(ghost->mark, PaneDragGhost::Mark::canvas());
    EXPECT_EQ(ghost->liveness, PaneDragGhost::Liveness::idle);
}

TEST_F(CanvasPaneTest, TheMenuNamesTheFolderAbbreviatedAndCopiesItExpanded)
{
    Workspace home;
    home.path = QStringLiteral("~/canvas-project");
    home.customName = QStringLiteral("Studio");
    CanvasSession* canvas = store->openCanvas(SplitAxis::vertical, home);
    CanvasPaneModel model;
    model.setSession(canvas);
    model.setWorkspace(home);
    const ContextMenuSpec spec = model.paneMenu();
    ASSERT_TRUE(spec.header);
    EXPECT_EQ(spec.header->title, "Canvas");
    EXPECT_EQ(spec.header->subtitle, QStringLiteral("~/canvas-project"));

    const ContextMenuItem copy = spec.sections[2][1];
    ASSERT_EQ(copy.title, "Copy Path");
    copy.action();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QDir::homePath() + QStringLiteral("/canvas-project"));

    // The body names the workspace as it was called when the pane opened.
    EXPECT_EQ(model.accessibleValue(), "Blank design surface for Studio");
    home.customName = QStringLiteral("Renamed");
    model.setWorkspace(home);
    EXPECT_EQ(model.accessibleValue(), "Blank design surface for Studio");

    // Looking canvases up by folder: a tilde is expanded, and otherwise the text must match.
    struct Lookup {
        QString path;
        qsizetype found;
    };
    for (const Lookup& l : {Lookup{QStringLiteral("~/canvas-project"), 1},
                            Lookup{QDir::homePath() + QStringLiteral("/canvas-project"), 1},
                            Lookup{QStringLiteral("~/canvas-project/"), 0},
                            Lookup{QStringLiteral("~/canvas"), 0}}) {
        Workspace key;
        key.path = l.path;
        EXPECT_EQ(store->canvasSessions(key).size(), l.found) << l.path.toStdString();
    }
}

TEST_F(CanvasPaneTest, OnTheCanvasItFocusesOnAClickAndOpensItsMenuOnASecondaryClick)
{
    TerminalSession* shell = openPane(waitingShell());
    store->mutateLedger([&](TabLedger& l) { l.addTabWithSessions(workspace.id(), {shell->id()}); });
    CanvasSession* canvas = store->openCanvas(SplitAxis::vertical, workspace);
    store->mutateLedger([&](TabLedger& l) { l.focus(shell->id()); });
    for (const bool dark : {true, false}) {
        ViewHarness view(QSize(840, 420));
        PaneCanvasModel* model = load(view);
        ASSERT_TRUE(model);
        view.root()->setProperty("dark", dark);
        QQuickItem* cell = cellFor(view, QStringLiteral("canvasPaneCell"), canvas);
        ASSERT_TRUE(cell);
        auto* title = cell->findChild<QQuickItem*>(QStringLiteral("canvasTitle"));
        ASSERT_TRUE(title);
        EXPECT_EQ(title->property("font").value<QFont>().weight(), QFont::Normal);
        view.settle(100);
        view.saveShot(QStringLiteral("canvas-pane-%1-unfocused%2").arg(dark ? "dark" : "light", scaleSuffix(view)));

        // A click in the body focuses the pane; its title turns semibold.
        const PaneRect frame = model->placement(canvas->id()).frame;
        view.click(QPoint(int(8 + frame.x + frame.width / 2), int(8 + frame.y + frame.height - 40)));
        view.settle(50);
        EXPECT_EQ(store->focusedPaneID(workspace), canvas->id());
        EXPECT_EQ(title->property("font").value<QFont>().weight(), QFont::DemiBold);
        view.settle(100);
        view.saveShot(QStringLiteral("canvas-pane-%1-focused%2").arg(dark ? "dark" : "light", scaleSuffix(view)));
        store->mutateLedger([&](TabLedger& l) { l.focus(shell->id()); });
        view.settle(50);
    }

    ViewHarness view(QSize(840, 420));
    PaneCanvasModel* model = load(view);
    ASSERT_TRUE(model);
    QQuickItem* cell = cellFor(view, QStringLiteral("canvasPaneCell"), canvas);
    ASSERT_TRUE(cell);
    auto* paneModel = cell->property("paneModel").value<CanvasPaneModel*>();
    ASSERT_TRUE(paneModel);
    const QStringList expected = rowsOf(paneModel->paneMenu());
    ContextMenuPresenter& menus = ContextMenuPresenter::shared();

    // The overflow button's menu.
    auto* overflow = cell->findChild<QQuickItem*>(QStringLiteral("overflowButton"));
    ASSERT_TRUE(overflow && overflow->isVisible());
    view.click(overflow->mapToScene(QPointF(overflow->width() / 2, overflow->height() / 2)).toPoint());
    view.settle(50);
    ASSERT_TRUE(menus.isOpen());
    EXPECT_EQ(presentedRows(), expected);
    menus.dismiss(false);
    view.settle(50);

    // The same menu from a secondary click, hung at the pointer, leaving the focus alone.
    const PaneRect frame = model->placement(canvas->id()).frame;
    const QPoint onHeader(int(8 + frame.x + frame.width / 3), int(8 + frame.y + 15));
    QTest::mouseClick(view.window(), Qt::RightButton, Qt::NoModifier, onHeader);
    view.settle(50);
    ASSERT_TRUE(menus.isOpen());
    EXPECT_EQ(presentedRows(), expected);
    EXPECT_EQ(expected.count(QStringLiteral("|")), 3) << "four sections";
    const QRectF menuFrame = menus.placement().frame;
    EXPECT_NEAR(menus.placement().opensLeft ? menuFrame.right() : menuFrame.x(), onHeader.x(), 1);
    EXPECT_EQ(store->focusedPaneID(workspace), shell->id());
    menus.dismiss(false);

    // Hidden with its tab, the body reports no click.
    model->setWorkspaceVisible(false);
    view.settle(50);
    view.click(QPoint(int(8 + frame.x + frame.width / 2), int(8 + frame.y + frame.height - 40)));
    view.settle(50);
    EXPECT_EQ(store->focusedPaneID(workspace), shell->id());
}
