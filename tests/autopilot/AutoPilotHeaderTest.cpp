// The Auto pill in real terminal pane headers on the pane canvas: an agent pane has it and
// a plain shell has none; the pill opens the popover below it, Escape, an outside click and
// the pill close it, and engaging drives that pane's controller. Shots of the header in
// each look with the popover open.
#include "autopilot/AutoPilotController.h"
#include "autopilot/AutoPilotPaneLink.h"
#include "autopilot/TerminalAutoPilotPane.h"
#include "autopilot/views/AutoPilotPill.h"

#include "AutoPilotFakes.h"
#include "chat/ChatFloatingPanelPresenter.h"
#include "panes/canvas/CanvasTestSupport.h"
#include "panes/canvas/PaneCanvasScene.h"
#include "terminal/agents/AgentLaunchCache.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <gtest/gtest.h>

// Statically linked QML modules register only when the executable names them; without these lines
// the imports in the loaded QML would not resolve.
Q_IMPORT_QML_PLUGIN(Qv_PaneCanvasPlugin)
Q_IMPORT_QML_PLUGIN(Qv_ChatPlugin)
Q_IMPORT_QML_PLUGIN(Qv_PanesPlugin)
Q_IMPORT_QML_PLUGIN(Qv_TerminalHostPlugin)
Q_IMPORT_QML_PLUGIN(Qv_KitPlugin)

using namespace qv;
using namespace qv::test;

namespace {

// A stand-in agent tool that prints its prompt line and waits.
constexpr const char* kStandInAgent = "#!/bin/sh\nprintf 'agent ready> '\nexec sleep 600\n";

// Puts a real agent pane and a real shell pane on one canvas, with the agent tool replaced by a
// script. A test builds a ViewHarness and calls showBoth() before any lookup, since `agent` and
// `shell` are null until then. The lookup helpers pass null through, so a missing cell, pill or
// link shows up as a failed ASSERT in the test and not as a crash in a helper.
class AutoPilotHeaderTest : public CanvasStoreFixture {
protected:
    void SetUp() override
    {
        CanvasStoreFixture::SetUp();
        const QString tool = dir.filePath(QStringLiteral("claude"));
        writeFile(tool, kStandInAgent);
        // The file is run directly through its #! line, which needs the execute bit.
        QFile::setPermissions(tool, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        m_cache.store({{CodingAgent::claude, tool}},
                      {QStringLiteral("PATH=") + qEnvironmentVariable("PATH"), QStringLiteral("HOME=") + dir.path()});
        auth = makeMemoryAuthStore();
        signIn(*auth);
        // A static setting shared by the whole process, which is why TearDown puts it back to null
        // while `auth` still exists.
        AutoPilotController::setSignInStore(auth.get());
    }
    void TearDown() override
    {
        // The presenter is shared by the whole process too, so a popover that a test leaves open
        // has to be dismissed before the next test. The controller is looked up through `agent`,
        // so disengaging comes before the base class takes down its part. A test that never opened
        // a pane gets a null controller and skips this.
        ChatFloatingPanelPresenter::shared().dismiss();
        for (AutoPilotController* controller : {agentController()})
            if (controller)
                controller->disengage();
        AutoPilotController::setSignInStore(nullptr);
        CanvasStoreFixture::TearDown();
    }

    TerminalSession* openAgentPane()
    {
        TerminalSessionServices services = TerminalSessionServices::standard();
        services.loginShell = [shell = dir.filePath(QStringLiteral("store-shell"))] { return shell; };
        services.hooks = nullptr;
        // This is what links the pane to the script: the factory gets the fixture's own cache
        // through the services.
        services.launchCache = &m_cache;
        LiveTerminalLaunch launch;
        launch.agent = CodingAgent::claude;
        launch.workspace = workspace;
        launch.id = QUuid::createUuid();
        LiveTerminal* live = store->appendTerminal(std::make_shared<TerminalSessionFactory>(services)->make(launch));
        return qobject_cast<TerminalSession*>(live->sessionObject());
    }

    // An agent pane beside a plain shell, in one tab, on the canvas in `view`.
    void showBoth(ViewHarness& view, bool dark = true)
    {
        agent = openAgentPane();
        shell = openPane(waitingShell("SHELL"));
        store->mutateLedger([&](TabLedger& l) { l.addTabWithSessions(workspace.id(), {agent->id(), shell->id()}); });
        ASSERT_TRUE(loadPaneCanvas(view, workspace, store.get(), {{QStringLiteral("dark"), dark}}));
        // A pane has no columns until the canvas has laid it out, so positive counts on both mean
        // the headers have real geometry to measure and click. The window is then activated
        // because the tests check active focus and send keys.
        ASSERT_TRUE(waitFor([&] { return agent->cols() > 0 && shell->cols() > 0; }));
        view.window()->requestActivate();
        view.settle(100);
    }

    QQuickItem* headerPillOf(ViewHarness& view, TerminalSession* pane) const
    {
        // The search starts from the cell of the given pane, since both headers hold an item of
        // the same name.
        QQuickItem* cell = paneCellOf(view.root(), QStringLiteral("terminalPaneCell"), pane);
        return cell ? cell->findChild<QQuickItem*>(QStringLiteral("autoPilotHeaderPill")) : nullptr;
    }
    static AutoPilotPaneLink* linkOf(QQuickItem* headerPill)
    {
        return headerPill ? headerPill->property("link").value<AutoPilotPaneLink*>() : nullptr;
    }
    static QQuickItem* pillOf(QQuickItem* headerPill)
    {
        return headerPill ? headerPill->findChild<QQuickItem*>(QStringLiteral("autoPilotPill")) : nullptr;
    }
    AutoPilotController* agentController() const
    {
        // Looks the controller up by the pane adapter, the same key for each call, so the result
        // can be compared with the one the header's link holds.
        return agent ? AutoPilotController::controllerFor(&TerminalAutoPilotPane::of(*agent)) : nullptr;
    }
    // Through the item tree: a repeater's rows are not the popover's QObject children.
    static QQuickItem* inPopover(AutoPilotPaneLink* link, const char* name)
    {
        // Breadth first, starting with the popover itself: the front item is checked, then its
        // children join the back of the queue. If a name occurs twice, the one nearer the root
        // wins. A null link, or one without a popover, leaves the queue empty and gives null.
        QList<QQuickItem*> pending;
        if (link && link->popover())
            pending << link->popover();
        while (!pending.isEmpty()) {
            QQuickItem* item = pending.takeFirst();
            if (item->objectName() == QLatin1String(name))
                return item;
            pending += item->childItems();
        }
        return nullptr;
    }
    static void clickOn(ViewHarness& view, QQuickItem* item)
    {
        // ASSERT returns from this helper only, but that is enough to report a null item as a
        // failure before the next line uses it.
        ASSERT_TRUE(item);
        // The harness clicks at a window position, so the item's centre is mapped to the scene: an
        // unscaled 40 by 20 item placed at (100, 6) is clicked at (120, 16).
        view.click(item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
        view.settle(30);
    }
    static void key(ViewHarness& view, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(view.window(), Qt::Key(key), modifiers);
        view.settle(20);
    }

    std::unique_ptr<AuthStore> auth;
    TerminalSession* agent = nullptr;
    TerminalSession* shell = nullptr;

private:
    AgentLaunchCache m_cache;
};

} // namespace

TEST_F(AutoPilotHeaderTest, AnAgentPaneHasThePillAndAPlainShellNone)
{
    ViewHarness view(QSize(900, 520));
    showBoth(view);
    QQuickItem* agentPill = headerPillOf(view, agent);
    QQuickItem* shellPill = headerPillOf(view, shell);
    // The shell's header holds the pill item as well, hidden and zero wide, so both lookups must
    // succeed before the two are compared.
    ASSERT_TRUE(agentPill && shellPill);
    EXPECT_TRUE(pillOf(agentPill)->isVisible());
    EXPECT_GT(agentPill->width(), 0);
    EXPECT_FALSE(pillOf(shellPill)->isVisible());
    EXPECT_EQ(shellPill->width(), 0) << "the shell's header keeps no gap for it";
    EXPECT_EQ(linkOf(shellPill)->controller(), nullptr) << "a plain shell gets no controller at all";
    ASSERT_TRUE(linkOf(agentPill)->controller());
    EXPECT_EQ(linkOf(agentPill)->controller(), agentController()) << "the registry's controller of that pane";
    EXPECT_EQ(linkOf(agentPill)->controller()->authStore(), auth.get()) << "the application's sign-in store";
}

TEST_F(AutoPilotHeaderTest, ThePopoverOpensBelowThePillAndClosesOnEscapeAnOutsideClickOrThePill)
{
    ViewHarness view(QSize(900, 520));
    showBoth(view);
    QQuickItem* headerPill = headerPillOf(view, agent);
    AutoPilotPaneLink* link = linkOf(headerPill);
    QQuickItem* pill = pillOf(headerPill);
    ASSERT_TRUE(link && pill);
    auto* pillModel = pill->property("model").value<AutoPilotPillModel*>();

    // Every opening checks both the link and the shared presenter, so the two cannot disagree
    // unnoticed. The lambda is a toggle underneath: it returns true only if the popover was closed
    // before the click.
    const auto open = [&] {
        clickOn(view, pill);
        return link->isOpen() && ChatFloatingPanelPresenter::shared().isOpen();
    };
    ASSERT_TRUE(open());
    EXPECT_TRUE(pillModel->isOpen()) << "the pill shows its open look";
    // Pill and card have different parents, so their frames are compared in scene coordinates,
    // where y grows downwards.
    const QRectF pillFrame = pill->mapRectToScene(pill->boundingRect());
    const QRectF card = link->popover()->mapRectToScene(link->popover()->boundingRect());
    EXPECT_GE(card.top(), pillFrame.bottom()) << "below the pill";
    EXPECT_TRUE(inPopover(link, "modeList")->isVisible());
    EXPECT_TRUE(link->popover()->hasActiveFocus()) << "keys go to the popover";

    key(view, Qt::Key_Escape);
    EXPECT_FALSE(link->isOpen());
    EXPECT_FALSE(pillModel->isOpen());
    EXPECT_FALSE(ChatFloatingPanelPresenter::shared().isOpen());

    ASSERT_TRUE(open());
    QQuickItem* shellCell = paneCellOf(view.root(), QStringLiteral("terminalPaneCell"), shell);
    clickOn(view, shellCell);
    EXPECT_FALSE(link->isOpen()) << "a click outside closes it";

    ASSERT_TRUE(open());
    // This press lands outside the card and on the pill, so one handler could close the popover
    // and the other open it again. It must end closed.
    clickOn(view, pill);
    EXPECT_FALSE(link->isOpen()) << "the pill closes its own popover, not reopens it";
    ASSERT_TRUE(open());
    clickOn(view, inPopover(link, "modeDisclosure"));
    EXPECT_TRUE(link->isOpen()) << "a click on the card keeps it";
}

TEST_F(AutoPilotHeaderTest, EngagingFromThePopoverDrivesThatPanesController)
{
    ViewHarness view(QSize(900, 520));
    showBoth(view);
    AutoPilotPaneLink* link = linkOf(headerPillOf(view, agent));
    QQuickItem* pill = pillOf(headerPillOf(view, agent));
    // Taken before anything is clicked, so the checks below show the clicks changing the
    // controller registered for this pane and not a new one.
    AutoPilotController* controller = agentController();
    ASSERT_TRUE(link && pill && controller);
    auto* pillModel = pill->property("model").value<AutoPilotPillModel*>();

    // A mode row engages at once.
    clickOn(view, pill);
    ASSERT_TRUE(link->isOpen());
    clickOn(view, inPopover(link, "mode-complete"));
    EXPECT_TRUE(controller->phase().isLive());
    EXPECT_EQ(controller->mode(), AutoPilotMode::complete);
    EXPECT_TRUE(pillModel->live());
    EXPECT_TRUE(inPopover(link, "stopButton")->isVisible()) << "the popover follows the run";
    clickOn(view, inPopover(link, "stopButton"));
    EXPECT_EQ(controller->phase(), AutoPilotPhase::off());
    // Asked by pane id because the shell has no controller to query.
    EXPECT_FALSE(AutoPilotController::isDriving(shell->id())) << "the other pane is never driven";
}

// The goal entry inside the header's popover takes the keys: the typed goal engages that
// pane's controller with the chord, exactly as typed.
TEST_F(AutoPilotHeaderTest, AGoalTypedInTheHeadersPopoverEngagesWithTheChord)
{
    ViewHarness view(QSize(900, 520));
    showBoth(view);
    AutoPilotPaneLink* link = linkOf(headerPillOf(view, agent));
    AutoPilotController* controller = agentController();
    ASSERT_TRUE(link && controller);
    clickOn(view, pillOf(headerPillOf(view, agent)));
    ASSERT_TRUE(link->isOpen());
    // Picking this row only swaps in the goal entry; engaging waits for the chord below, unlike
    // the other mode row, which starts at once.
    clickOn(view, inPopover(link, "mode-task"));
    EXPECT_EQ(controller->phase(), AutoPilotPhase::off()) << "a custom task waits for its goal";
    ASSERT_TRUE(inPopover(link, "goalEntry")->isVisible());
    QQuickItem* editor = inPopover(link, "goalEditor");
    ASSERT_TRUE(editor);
    auto* textEdit = editor->property("textEdit").value<QQuickItem*>();
    ASSERT_TRUE(textEdit);
    // The keys below are sent to the window, which hands them to the focused item. Without focus
    // here the goal would never receive them, and the terminal might.
    EXPECT_TRUE(textEdit->hasActiveFocus()) << "typing goes to the goal";

    for (char c : std::string("fix the login bug"))
        QTest::keyClick(view.window(), c);
    view.settle(20);
    key(view, Qt::Key_Return, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(controller->phase().isLive());
    EXPECT_EQ(controller->mode(), AutoPilotMode::task);
    EXPECT_EQ(controller->task(), QStringLiteral("fix the login bug"));
    EXPECT_FALSE(AutoPilotController::isDriving(shell->id()));
}

TEST_F(AutoPilotHeaderTest, SignedOutThePopoverSaysSoAndEngagesNothing)
{
    // SetUp signed in, so the session is ended before the panes and the popover are built; they
    // start out signed out.
    auth->signOut(AuthStore::SignOutReason::settings);
    ViewHarness view(QSize(900, 520));
    showBoth(view);
    AutoPilotPaneLink* link = linkOf(headerPillOf(view, agent));
    clickOn(view, pillOf(headerPillOf(view, agent)));
    ASSERT_TRUE(link->isOpen());
    EXPECT_TRUE(inPopover(link, "signedOutNotice")->isVisible());
    EXPECT_FALSE(inPopover(link, "modeList")->isVisible());
    EXPECT_EQ(agentController()->phase(), AutoPilotPhase::off());
}

// The header of a real agent pane with the pill in each look, and with the popover open,
// dark and light, for a look.
TEST_F(AutoPilotHeaderTest, HeaderShotsInEachLookAndWithThePopoverOpen)
{
    // Each pass calls showBoth() again, which opens two new panes and repoints `agent` and
    // `shell`, so the link, pill and controller are looked up afresh. TearDown reaches only the
    // last agent's controller, so each pass has to stop its own run.
    for (bool dark : {true, false}) {
        ViewHarness view(QSize(900, 520));
        showBoth(view, dark);
        AutoPilotPaneLink* link = linkOf(headerPillOf(view, agent));
        QQuickItem* pill = pillOf(headerPillOf(view, agent));
        AutoPilotController* controller = agentController();
        ASSERT_TRUE(link && pill && controller);
        const auto shot = [&](const char* name) {
            // Gives hover and opening transitions time to finish before the picture is taken.
            view.settle(60);
            view.saveShot(QStringLiteral("autopilot-header-%1-%2%3").arg(QLatin1String(name), dark ? "dark" : "light",
                                                                         scaleSuffix()));
        };
        shot("idle");
        view.moveMouse(centre(pill));
        shot("hovered");
        // The token callback never calls its completion, so the run gets no credentials and stays
        // in its running look for the next shots.
        controller->engage(AutoPilotMode::complete, {}, [](AutoPilotController::TokenCompletion) {});
        // Near the bottom right corner of the 900 by 520 window, away from the pill, so the
        // hovered look does not carry over.
        view.moveMouse(QPoint(880, 500));
        shot("running");
        clickOn(view, pill);
        ASSERT_TRUE(link->isOpen());
        shot("popover-running");
        // Stopping with the popover still open makes it change from the run to the mode list in
        // place, which the next shot records.
        controller->disengage();
        view.settle(20);
        shot("popover-modes");
        key(view, Qt::Key_Escape);
    }
}
