// A thread pane on the canvas: the blank headline with its composer, a restored
// conversation with the composer docked, the header's title and menu, and shots to look at.
#include "CanvasTestSupport.h"
#include "PaneCanvasScene.h"

#include "panes/canvas/PaneCanvasModel.h"
#include "panes/canvas/ThreadPaneModel.h"
#include "terminal/agents/AgentAvailability.h"

#include "ui/kit/ContextMenuPresenter.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

using namespace qv;
using namespace qv::test;

namespace {

class ThreadPaneView : public CanvasStoreFixture {
protected:
    // Builds a conversation as if read back from disk, with a title, one exchange, token counts
    // and an unsent draft. It joins the store but no tab, so the caller has to insert it in the
    // ledger before it shows on the canvas.
    ThreadSession* restoredThread()
    {
        ChatThread thread(CodingAgent::claude);
        thread.setTitle(QStringLiteral("Speed up the parser"));
        auto item = [](ChatItem::Kind kind, const QString& text) {
            ChatItem i;
            i.id = QUuid::createUuid().toString();
            i.kind = kind;
            i.text = text;
            // A fixed time keeps anything derived from it the same from run to run, so pictures
            // can be compared.
            i.createdAt = QDateTime::fromSecsSinceEpoch(1'780'000'000, Qt::UTC);
            return i;
        };
        thread.setItems({item(ChatItem::Kind::user, QStringLiteral("Make the parser faster")),
                         item(ChatItem::Kind::assistant,
                              QStringLiteral("I profiled it: most time goes to **copying lines**. I switched to views."))});
        // 9000 and 3345 add up to 12345, which the header is later expected to show as 12.3k
        // tokens.
        thread.setUsage(ChatUsage{9000, 3345, 0});
        auto* session = new ThreadSession(workspace, QUuid::createUuid(), thread, CodingAgent::claude,
                                          QStringLiteral("and the tests"));
        store->appendThread(session);
        return session;
    }

    AgentAvailability unprobed;

    // Keeps pictures taken on a dense display apart from ordinary ones, so neither overwrites the
    // other.
    static QString suffix(ViewHarness& view)
    {
        return view.window()->effectiveDevicePixelRatio() > 1 ? QStringLiteral("@2x") : QString();
    }
};

TEST_F(ThreadPaneView, BlankAndRestoredPanesShowHeadlineOrTranscriptWithTheirHeader)
{
    ThreadSession* blank = store->openThread(SplitAxis::vertical, workspace, CodingAgent::claude);
    ThreadSession* restored = restoredThread();
    // Puts the restored thread beside the blank one, so both headers can be examined in a single
    // window.
    store->mutateLedger([&](TabLedger& l) { l.insertSession(workspace.id(), SplitAxis::vertical, restored->id()); });

    // The view and its pane models are new in each pass, but the store and its focus carry over
    // from dark to light.
    for (const bool dark : {true, false}) {
        ViewHarness view(QSize(1000, 520));
        PaneCanvasModel* model = loadPaneCanvas(view, workspace, store.get(), {{QStringLiteral("height"), 520},
                                                                               {QStringLiteral("width"), 1000}});
        ASSERT_TRUE(model);
        view.root()->setProperty("dark", dark);
        QQuickItem* blankCell = paneCellOf(view.root(), QStringLiteral("threadPaneCell"), blank);
        QQuickItem* restoredCell = paneCellOf(view.root(), QStringLiteral("threadPaneCell"), restored);
        ASSERT_TRUE(blankCell && restoredCell);
        view.settle(150);

        auto* blankModel = blankCell->property("paneModel").value<ThreadPaneModel*>();
        auto* restoredModel = restoredCell->property("paneModel").value<ThreadPaneModel*>();
        // The cells hand out their models as a property, and a null here would mean the cell is
        // not bound to a thread pane model.
        ASSERT_TRUE(blankModel && restoredModel);
        EXPECT_TRUE(blankModel->isDraft());
        EXPECT_FALSE(restoredModel->isDraft());
        EXPECT_TRUE(blankCell->findChild<QQuickItem*>(QStringLiteral("threadDraftHeadline")));
        auto* providerMenu = blankCell->findChild<QQuickItem*>(QStringLiteral("threadProviderMenu"));
        ASSERT_TRUE(providerMenu);
        // Shown only while some agent with a chat engine is available: before any probe all are.
        blankModel->setAvailability(&unprobed);
        view.settle(20);
        EXPECT_TRUE(providerMenu->isVisible());
        // The item exists in the restored pane too and is only hidden, so visibility is checked
        // and not absence.
        EXPECT_FALSE(restoredCell->findChild<QQuickItem*>(QStringLiteral("threadProviderMenu"))->isVisible());
        EXPECT_EQ(restoredModel->tokenLabel(), QStringLiteral("12.3k tokens"));
        EXPECT_EQ(restoredModel->composer()->draft(), QStringLiteral("and the tests")) << "the restored draft";
        auto* title = restoredCell->findChild<QQuickItem*>(QStringLiteral("threadTitle"));
        ASSERT_TRUE(title);
        EXPECT_EQ(title->property("text").toString(), QStringLiteral("Speed up the parser"));
        view.saveShot(QStringLiteral("thread-pane-%1%2").arg(dark ? "dark" : "light", suffix(view)));

        // A click in the blank pane's body focuses it and asks its composer for the focus once.
        const int before = blankModel->focusRequest();
        const PaneRect frame = model->placement(blank->id()).frame;
        // The frame is relative to the canvas, and the added 8 turns it into window coordinates.
        // Going 60 down lands below the header, in the body.
        view.click(QPoint(int(8 + frame.x + frame.width / 2), int(8 + frame.y + 60)));
        view.settle(50);
        EXPECT_EQ(store->focusedPaneID(workspace), blank->id());
        EXPECT_EQ(blankModel->focusRequest(), before + 1);
        view.click(QPoint(int(8 + frame.x + frame.width / 2), int(8 + frame.y + 60)));
        view.settle(50);
        EXPECT_EQ(blankModel->focusRequest(), before + 1) << "focusing a focused pane asks nothing more";
        // Takes the focus away from the blank pane, so that the click in the next pass is a gain
        // again.
        store->mutateLedger([&](TabLedger& l) { l.focus(restored->id()); });
        view.settle(50);
    }
}

TEST_F(ThreadPaneView, ASecondaryClickOnTheHeaderOpensThePaneMenu)
{
    ThreadSession* thread = store->openThread(SplitAxis::vertical, workspace, CodingAgent::codex);
    ViewHarness view(QSize(700, 420));
    PaneCanvasModel* model = loadPaneCanvas(view, workspace, store.get(), {{QStringLiteral("height"), 420},
                                                                           {QStringLiteral("width"), 700}});
    ASSERT_TRUE(model);
    QQuickItem* cell = paneCellOf(view.root(), QStringLiteral("threadPaneCell"), thread);
    ASSERT_TRUE(cell);
    auto* paneModel = cell->property("paneModel").value<ThreadPaneModel*>();
    ContextMenuPresenter& menus = ContextMenuPresenter::shared();
    const PaneRect frame = model->placement(thread->id()).frame;
    // 15 down from the frame's top is inside the header, and a third of the way across keeps away
    // from both ends.
    const QPoint onHeader(int(8 + frame.x + frame.width / 3), int(8 + frame.y + 15));
    QTest::mouseClick(view.window(), Qt::RightButton, Qt::NoModifier, onHeader);
    view.settle(50);
    ASSERT_TRUE(menus.isOpen());
    QStringList titles;
    // The panel lists separators between sections as entries of their own. They are skipped so
    // that the titles line up with the model's flat list of items.
    for (const QVariant& entry : menus.panel()->property("entries").toList())
        if (!entry.toMap().value(QStringLiteral("separator")).toBool())
            titles << entry.toMap().value(QStringLiteral("title")).toString();
    QStringList expected;
    for (const ContextMenuItem& item : paneModel->paneMenu().flatItems())
        expected << item.title;
    // Whole lists are compared, so a missing, extra or reordered item fails as well.
    EXPECT_EQ(titles, expected);
    EXPECT_TRUE(titles.contains(QStringLiteral("New Conversation")));
    // The presenter is shared by the whole process, so a menu left open would still be there for
    // the next test.
    menus.dismiss(false);
}

} // namespace
