/*
 * Checks what pane sessions do when used on their own, without a store: the ghost each kind shows
 * while dragged, whether closing one needs a question first, and teardown. Each session is built
 * directly and moved into a state through setters, a batch of engine events or a fake web view
 * port, then read back through dragGhost(), PaneCloseRequest::forOccupant() or teardowns(). The
 * files case lists a real folder in the background, so that test has to wait before it can read
 * the result.
 */
#include "panes/PaneCloseRequest.h"
#include "panes/browser/BrowserSession.h"
#include "panes/browser/FakeWebViewPort.h"
#include "panes/store/CanvasSession.h"
#include "panes/files/FilesSession.h"
#include "panes/store/SimulatorSession.h"
#include "panes/store/StoreTestSupport.h"
#include "panes/store/ThreadSession.h"
#include "support/EventLoopWait.h"
#include "support/FilesDocuments.h"

#include <gtest/gtest.h>

using namespace qv;
using qv::test::workspaceAt;
using Liveness = PaneDragGhost::Liveness;

namespace {

// No test here looks a session up by its id, so they can all share this one.
const QUuid kPane = QUuid::createUuid();

} // namespace

// A ghost is compared whole: title, mark and liveness. Each kind starts with a default title and
// idle, and the steps below change one thing at a time, so a failed comparison points at the last
// step.
TEST(PaneSessions, DragGhostsFollowEachKindsState)
{
    const Workspace ws = workspaceAt("/work/a");
    QList<qv::test::FakeWebViewPort*> webViews;
    BrowserSession browser(ws, kPane, std::nullopt, qv::test::fakeWebViews(webViews));
    // The factory lists the ports it makes in webViews. Reading the first one right here relies on
    // the session having made its port in its constructor.
    qv::test::FakeWebViewPort* port = webViews.constFirst();
    ThreadSession thread(ws, kPane, CodingAgent::codex);
    SimulatorSession simulator(ws, kPane);
    FilesSession files(ws, kPane);
    CanvasSession canvas(ws, kPane);

    EXPECT_EQ(browser.dragGhost(), (PaneDragGhost{"Browser", PaneDragGhost::Mark::browser(), Liveness::idle}));
    browser.load(QUrl("https://example.com"));
    // loadingChanged() carries no value, so the port's flag has to be set before the call for the
    // session to find it.
    port->loading = true;
    port->client->loadingChanged();
    EXPECT_EQ(browser.dragGhost().liveness, Liveness::running);
    // The port's loading flag stays true and no second loadingChanged() comes, so the failure by
    // itself has to replace running.
    port->client->navigationFailed(port->minted, {false, QStringLiteral("offline")});
    EXPECT_EQ(browser.dragGhost().liveness, Liveness::failed);

    EXPECT_EQ(thread.dragGhost(), (PaneDragGhost{"Thread", PaneDragGhost::Mark::forAgent(CodingAgent::codex), Liveness::idle}));
    // The status follows the engine's events; a thread comes back from storage idle.
    ChatThread titled(CodingAgent::codex);
    // The title takes the place of the plain "Thread" that the untitled session showed above.
    titled.setTitle(QStringLiteral("Fix the build"));
    PendingToolApproval approval;
    approval.id = QStringLiteral("ap");
    const struct {
        ChatEngineEventBatch events;
        Liveness liveness;
    } threadCases[] = {{{ChatEngineEvents::ApprovalOpened{approval}, ChatEngineEvents::ApprovalResolved{approval.id}},
                        Liveness::running},
                       {{ChatEngineEvents::ApprovalOpened{approval}}, Liveness::running},
                       {{ChatEngineEvents::Error{QStringLiteral("failed")}}, Liveness::failed},
                       {{}, Liveness::idle}};
    // A new session for each case keeps an earlier error from colouring the next one. In the first
    // case the approval is opened and resolved in one batch and the thread still counts as
    // running; the empty batch shows that a restored thread starts idle.
    for (const auto& c : threadCases) {
        ThreadSession restored(ws, kPane, titled, CodingAgent::codex, QString());
        restored.applyEvents(c.events);
        EXPECT_EQ(restored.dragGhost(), (PaneDragGhost{"Fix the build", PaneDragGhost::Mark::forAgent(CodingAgent::codex), c.liveness}));
    }

    EXPECT_EQ(simulator.dragGhost().title, "iOS Simulator");
    simulator.setDeviceName(QStringLiteral("iPhone 16"));
    // Starting up is not yet running: probing, starting the helper and booting are idle, and
    // streaming alone is running. One session takes the phases in turn, so the step from streaming
    // to probing also shows that running does not stick.
    const struct {
        SimulatorSession::Phase phase;
        Liveness liveness;
    } simulatorCases[] = {{SimulatorSession::Phase::streaming, Liveness::running},
                          {SimulatorSession::Phase::probing, Liveness::idle},
                          {SimulatorSession::Phase::startingHelper, Liveness::idle},
                          {SimulatorSession::Phase::booting, Liveness::idle},
                          {SimulatorSession::Phase::unavailable, Liveness::failed},
                          {SimulatorSession::Phase::failed, Liveness::failed}};
    for (const auto& c : simulatorCases) {
        simulator.setPhase(c.phase);
        EXPECT_EQ(simulator.dragGhost(), (PaneDragGhost{"iPhone 16", PaneDragGhost::Mark::simulator(), c.liveness}));
    }

    EXPECT_EQ(files.dragGhost(), (PaneDragGhost{"Files", PaneDragGhost::Mark::files(), Liveness::idle}));
    // The true marks b.txt as unsaved. That changes nothing in the ghost: once b.txt is selected
    // its name is the title, and the liveness stays idle.
    files.setOpenDocuments(test::readyDocuments({{"a.txt"}, {"b.txt", true}}));
    files.selectDocument(files.openDocuments()[1].id);
    EXPECT_EQ(files.dragGhost(), (PaneDragGhost{"b.txt", PaneDragGhost::Mark::files(), Liveness::idle}));
    files.reloadRoot(); // no folder /work/a here: the root listing fails
    // hasListedRoot() also turns true when the listing failed; otherwise this wait would run out.
    ASSERT_TRUE(test::waitFor([&] { return files.hasListedRoot(); }));
    EXPECT_EQ(files.dragGhost(), (PaneDragGhost{"b.txt", PaneDragGhost::Mark::files(), Liveness::failed}));
    files.selectDocument(QUuid::createUuid()); // names no open document: the selection stays
    EXPECT_EQ(files.dragGhost().title, "b.txt");

    EXPECT_EQ(canvas.dragGhost(), (PaneDragGhost{"Canvas", PaneDragGhost::Mark::canvas(), Liveness::idle}));
}

// An empty request means the pane may close without a question. A files pane with no documents
// gives none; with three open, of which the first and third are unsaved, the request names those
// two in the order they are open.
TEST(PaneSessions, OnlyUnsavedFilesAskBeforeClosing)
{
    const Workspace ws = workspaceAt("/work/a");
    FilesSession files(ws, kPane);
    EXPECT_FALSE(PaneCloseRequest::forOccupant(files));
    files.setOpenDocuments(test::readyDocuments({{"one.swift", true}, {"two.swift"}, {"three.swift", true}}));
    const std::optional<PaneCloseRequest> request = PaneCloseRequest::forOccupant(files);
    ASSERT_TRUE(request);
    EXPECT_EQ(request->documentNames, (QStringList{"one.swift", "three.swift"}));
    EXPECT_EQ(request->kind, PaneKind::files);

    BrowserSession browser(ws, kPane);
    ThreadSession thread(ws, kPane, CodingAgent::claude);
    SimulatorSession simulator(ws, kPane);
    CanvasSession canvas(ws, kPane);
    // The element type is spelled out because the four addresses have different types, from which
    // no common list type could be deduced.
    for (const PaneOccupant* pane : std::initializer_list<const PaneOccupant*>{&browser, &thread, &simulator, &canvas})
        EXPECT_FALSE(PaneCloseRequest::forOccupant(*pane)) << rawValue(pane->kind()).toStdString();
}

// A torn-down session stays inert, and tearing it down again does nothing.
TEST(PaneSessions, TeardownHappensOnce)
{
    const Workspace ws = workspaceAt("/work/a");
    BrowserSession browser(ws, kPane, QUrl("https://example.com"));
    int focused = 0;
    browser.setOnFocus([&] { ++focused; });
    // An empty handler will do, since the test asks just whether the session still holds one after
    // close().
    browser.setOnOpenInNewPane([](const QUrl&) {});
    browser.close();
    browser.close();
    EXPECT_EQ(browser.teardowns(), 1);
    EXPECT_FALSE(browser.isLoading());
    EXPECT_FALSE(browser.onOpenInNewPane());
    browser.noteFocused();
    EXPECT_EQ(focused, 0);
    // A load after close() is ignored, so the address from the constructor remains.
    browser.load(QUrl("https://example.org"));
    EXPECT_EQ(browser.currentURL(), QUrl("https://example.com"));

    SimulatorSession simulator(ws, kPane);
    simulator.tearDown();
    simulator.tearDown();
    // Attaching after teardown must leave no trace, so the preferred device stays unset.
    simulator.attach(QStringLiteral("UDID"));
    EXPECT_EQ(simulator.teardowns(), 1);
    EXPECT_FALSE(simulator.preferredDeviceUDID());

    FilesSession files(ws, kPane);
    // The call that ends a session differs by kind: close(), tearDown() or cancelTasks().
    // teardowns() counts them alike, and a second call must not raise it.
    files.cancelTasks();
    files.cancelTasks();
    EXPECT_EQ(files.teardowns(), 1);

    ThreadSession thread(ws, kPane, CodingAgent::claude);
    thread.close();
    thread.close();
    EXPECT_EQ(thread.teardowns(), 1);
}
