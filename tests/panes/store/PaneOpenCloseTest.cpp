/*
 * Drives a SessionStore through opening, closing and restoring panes, with fakes standing in for
 * terminals, web views, persistence and analytics. An open starts or takes a session object, and
 * most openers also place its id in a tab of the ledger and record an event; the tests therefore
 * compare the store's lists, its ledger, the announcements to persistence and the captured events
 * side by side. Closing is followed the same way in reverse, down to the shutdown order of the
 * processes. Restoring builds sessions from stored records without touching the ledger or the
 * analytics. Loops that reuse one store empty its shell pool with closeAll before each round.
 */
#include "panes/browser/FakeWebViewPort.h"
#include "panes/store/CountingSessionPersistence.h"
#include "panes/store/SessionPaneRestorer.h"
#include "panes/store/SessionStore.h"
#include "panes/store/SessionStoreOpeners.h"
#include "base/Preferences.h"
#include "panes/store/StoreTestSupport.h"
#include "support/EventLoopWait.h"
#include "support/FilesDocuments.h"
#include "telemetry/analytics/Analytics.h"
#include "telemetry/analytics/RecordingAnalyticsBackend.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace qv;
using qv::test::FakeTerminal;
using qv::test::FakeTerminalFactory;
using qv::test::workspaceAt;

namespace {

// Workspace paths that double as keys of the ledger's tabs and of the prewarmed shells. The
// restore test counts on /work/a having no files on the machine that runs it.
const QString kA = QStringLiteral("/work/a");
const QString kB = QStringLiteral("/work/b");

// A store with its counting persistence controller, fake terminals and a recording
// analytics backend.
class PaneOpenClose : public testing::Test {
protected:
    // services() runs while store is still being initialised, so what it touches, terminals and
    // settleLog, has to be constructed by then. The declaration order of the members ensures that,
    // not the order written here.
    PaneOpenClose()
        : terminals(std::make_shared<FakeTerminalFactory>()), backend(std::make_shared<RecordingAnalyticsBackend>()),
          scope(backend), store(QStringLiteral("/nowhere/session.json"), services())
    {
        // persistence() gets the controller from the store, so counting can only be attached in
        // the body, once the store exists.
        persistence()->observe(store);
    }

    SessionStoreServices services()
    {
        SessionStoreServices s{terminals, {}, {}};
        // Logs how many shutdowns had been requested when the settle ran. One entry thus tells
        // both that it ran and what came before it.
        s.settleStoppedProcesses = [this] { settleLog << terminals->shutdowns.size(); };
        return s;
    }

    // Works as long as the store's controller is a CountingSessionPersistence; the cast gives null
    // for another type.
    CountingSessionPersistence* persistence()
    {
        return dynamic_cast<CountingSessionPersistence*>(store.sessionPersistence());
    }
    // Tests read this before and after a step and compare the two, so announcements made during
    // setup do not matter.
    int announcements() { return persistence()->announcements(); }
    // A null argument gives null back, which the test for closing the only pane relies on when no
    // session is left.
    FakeTerminal* fake(LiveTerminal* terminal) { return dynamic_cast<FakeTerminal*>(terminal); }

    // Turns each capture into one line of event, kind and, where present, agent, such as
    // "pane_opened:thread:codex" or "pane_closed:canvas". Captures are not filtered, so an index
    // into captures() is also an index into this list.
    QStringList events() const
    {
        QStringList out;
        for (const auto& call : backend->captures()) {
            QString line = call.event + ":" + *call.properties.value("kind").stringValue();
            if (call.properties.contains("agent"))
                line += ":" + *call.properties.value("agent").stringValue();
            out << line;
        }
        return out;
    }

    // Two pooled shells of A (A the prewarm workspace), of which only the second printed.
    QList<LiveTerminal*> poolWithSecondReady()
    {
        // Expects an empty pool, since the shell started here is taken to be the first in the
        // list. Callers that loop run closeAll(false) beforehand.
        store.activatePrewarm(workspaceAt(kA));
        fake(store.prewarmedShellsByWorkspace().value(kA)[0])->print(); // a second is started
        const QList<LiveTerminal*> pool = store.prewarmedShellsByWorkspace().value(kA);
        EXPECT_EQ(pool.size(), 2);
        // The first shell had to print to bring in the second. With both present the flags are
        // turned round, so a test can tell "the ready one" from "the first one".
        fake(pool[0])->setPrinted(false);
        fake(pool[1])->setPrinted(true);
        return pool;
    }

    // Order matters from here on: store comes last, so it is destroyed first, while the factory,
    // the analytics override and the log its settle hook writes to are still alive.
    std::shared_ptr<FakeTerminalFactory> terminals;
    std::shared_ptr<RecordingAnalyticsBackend> backend;
    Analytics::OverrideScope scope;
    QList<qsizetype> settleLog;
    SessionStore store;
};

} // namespace

// --- Opening terminals

TEST_F(PaneOpenClose, PooledShellChoice)
{
    // The first two rows differ in which workspace is marked for prewarming, and both take from
    // the pool of A. The last two each ask for one thing more, a prompt or a given id, and must
    // get a newly started terminal.
    struct Case {
        const char* name;
        std::optional<QString> prompt;
        bool fixedID;
        bool prewarmWorkspace;
        bool takesPooled;
    } cases[] = {
        {"plain shell in the prewarm workspace", std::nullopt, false, true, true},
        {"plain shell while another workspace is marked", std::nullopt, false, false, true},
        {"with a prompt", QStringLiteral("ls"), false, true, false},
        {"with a fixed pane id", std::nullopt, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Empties the pool and clears the mark left by the row before. Terminals opened by earlier
        // rows stay in sessions(), which is why the check below looks at the last entry.
        store.closeAll(false);
        const QList<LiveTerminal*> pool = poolWithSecondReady();
        if (!c.prewarmWorkspace)
            store.setActivePrewarmWorkspaceID(kB);
        // Counted after the pool is built, so the difference later on comes from this one open.
        const qsizetype madeBefore = terminals->made.size();
        const std::optional<QUuid> id = c.fixedID ? std::optional(QUuid::createUuid()) : std::nullopt;
        // With no id given the pooled shell keeps its own. In the last row a fresh id is passed
        // and has to turn up on the terminal.
        LiveTerminal* opened = store.openTerminal(CodingAgent::shell, workspaceAt(kA), c.prompt, {}, id);
        ASSERT_NE(opened, nullptr);
        EXPECT_EQ(store.sessions().constLast(), opened);
        const QList<LiveTerminal*> left = store.prewarmedShellsByWorkspace().value(kA);
        if (c.takesPooled) {
            EXPECT_EQ(opened, pool[1]) << "the one with its prompt on screen";
            EXPECT_FALSE(fake(opened)->onFirstOutput) << "the pool's refill hook goes";
            // Whichever step sets them, a shell that leaves the pool must have these four
            // callbacks by the time it is handed out, or the store would not hear of focus and
            // activity in that pane.
            EXPECT_TRUE(fake(opened)->onFocus && fake(opened)->onBecameShell && fake(opened)->onActivityChanged
                        && fake(opened)->onContinuityChanged);
            EXPECT_EQ(left, QList<LiveTerminal*>{pool[0]});
            // The remaining shell has printed nothing yet: its first output asks for the
            // replacement, so nothing starts now.
            EXPECT_EQ(terminals->made.size(), madeBefore);
        } else {
            EXPECT_FALSE(pool.contains(opened));
            // Compares pointers in order: the pool must be the same two shells, neither taken nor
            // replaced.
            EXPECT_EQ(left, pool);
            EXPECT_EQ(terminals->made.size(), madeBefore + 1);
            if (id)
                EXPECT_EQ(opened->id(), *id);
        }
        // Captures are not cleared between rows, so an empty list here covers the earlier rows as
        // well.
        EXPECT_TRUE(backend->captures().isEmpty()) << "the caller records the opening";
    }
}

TEST_F(PaneOpenClose, TakingAPooledShellStartsAReplacementOnlyForThePrewarmWorkspace)
{
    for (const bool marked : {true, false}) {
        SCOPED_TRACE(marked ? "prewarm workspace" : "another workspace marked");
        store.closeAll(false);
        const QList<LiveTerminal*> pool = poolWithSecondReady();
        // Both shells are ready now, so the choice falls to pool order and the first one wins.
        fake(pool[0])->setPrinted(true);
        if (!marked)
            store.setActivePrewarmWorkspaceID(kB);
        const qsizetype madeBefore = terminals->made.size();
        EXPECT_EQ(store.openTerminal(CodingAgent::shell, workspaceAt(kA)), pool[0]) << "the first ready one";
        // The shell left behind has already printed, so no first output is still to come that
        // could ask for a replacement. The open has to start it itself: the pool goes from 2 to 1
        // and back to 2 when A is marked, and stays at 1 when B is.
        EXPECT_EQ(terminals->made.size(), madeBefore + (marked ? 1 : 0));
        EXPECT_EQ(store.prewarmedShellsByWorkspace().value(kA).size(), marked ? 2 : 1);
    }
}

TEST_F(PaneOpenClose, OrdinalsCountTheWorkspacesPanesOfTheSameAgent)
{
    const Workspace a = workspaceAt(kA);
    store.openTerminal(CodingAgent::claude, a);
    store.openTerminal(CodingAgent::claude, a);
    store.openTerminal(CodingAgent::codex, a);
    // A claude pane in the other workspace. If it were counted, the first row below would give 4
    // instead of 3.
    store.openTerminal(CodingAgent::claude, workspaceAt(kB));
    // The expected ordinal is one more than the panes of that agent already in A: two claude give
    // 3, one codex gives 2, and shell and gemini start at 1.
    const struct {
        CodingAgent agent;
        int ordinal;
    } next[] = {{CodingAgent::claude, 3}, {CodingAgent::codex, 2}, {CodingAgent::shell, 1}, {CodingAgent::gemini, 1}};
    for (const auto& n : next) {
        SCOPED_TRACE(n.agent.rawValue().toStdString());
        LiveTerminal* opened = store.openTerminal(n.agent, a);
        EXPECT_EQ(fake(opened)->launch().ordinal, n.ordinal);
        // Put back out of the count, so that each row sees the same workspace.
        store.removeSessions([&](const PaneOccupant& p) { return p.id() == opened->id(); });
    }
}

TEST_F(PaneOpenClose, OpenTerminalPassesItsArgumentsAndPlacesNothing)
{
    const QUuid id = QUuid::createUuid();
    // Names both an agent and a conversation, so the launch can be checked for carrying the whole
    // value and not just its id.
    const TerminalContinuity resume{CodingAgent::claude, QUuid::createUuid()};
    LiveTerminal* opened = store.openTerminal(CodingAgent::claude, workspaceAt(kA), QStringLiteral("fix it"),
                                              QStringLiteral("Bug"), id, QStringLiteral("/work/a/sub"), resume);
    const LiveTerminalLaunch& launch = fake(opened)->launch();
    EXPECT_EQ(launch.id, id);
    EXPECT_EQ(launch.initialPrompt, QStringLiteral("fix it"));
    EXPECT_EQ(launch.workTitle, QStringLiteral("Bug"));
    EXPECT_EQ(launch.currentDirectory, QStringLiteral("/work/a/sub"));
    EXPECT_EQ(launch.resume, resume);
    // Not among the arguments: the store adds this itself to what it launches.
    EXPECT_NE(launch.completionEvents, nullptr);
    // Placing is left to the caller. Tests that need the terminal in a tab add it through
    // mutateLedger.
    EXPECT_TRUE(store.ledger().tabs().isEmpty());
}

TEST_F(PaneOpenClose, LaunchTabWithThreeEntriesIsOneLedgerWrite)
{
    // The spy is set up before the open, because it sees only signals sent after it is connected.
    QSignalSpy ledgerWrites(&store, &SessionStore::ledgerChanged);
    const QList<LiveTerminal*> opened = store.openTerminalsInNewTab(
        {{CodingAgent::claude, QStringLiteral("plan"), QStringLiteral("Plan")},
         {CodingAgent::codex, std::nullopt, std::nullopt},
         {CodingAgent::shell, std::nullopt, std::nullopt}},
        workspaceAt(kA));
    ASSERT_EQ(opened.size(), 3);
    // One signal for three panes means the tab is written whole. Three separate writes would show
    // listeners a tab with one pane, then two.
    EXPECT_EQ(ledgerWrites.count(), 1);
    ASSERT_EQ(store.ledger().tabs().size(), 1);
    const PaneTab tab = store.ledger().tabs().constFirst();
    EXPECT_EQ(store.ledger().activeTab(kA)->id(), tab.id());
    // Entry order decides pane order, and the first entry gets the focus although it was not the
    // last one opened.
    EXPECT_EQ(tab.root().sessionIDs(), (QList<QUuid>{opened[0]->id(), opened[1]->id(), opened[2]->id()}));
    EXPECT_EQ(tab.focusedSessionID(), opened[0]->id());
    EXPECT_EQ(fake(opened[0])->launch().workTitle, QStringLiteral("Plan"));
    // Unlike a bare openTerminal, this call places its terminals and also records one opening per
    // entry, in entry order.
    EXPECT_EQ(events(), (QStringList{"pane_opened:terminal:claude", "pane_opened:terminal:codex",
                                     "pane_opened:terminal:shell"}));

    // An empty list must leave no empty tab behind and give persistence nothing to write.
    const int before = announcements();
    EXPECT_TRUE(store.openTerminalsInNewTab({}, workspaceAt(kA)).isEmpty());
    EXPECT_EQ(announcements(), before);
    EXPECT_EQ(store.ledger().tabs().size(), 1);

    // More than one tab's grid holds: nothing starts, so no terminal is left without a pane.
    const qsizetype made = terminals->made.size();
    const QList<LaunchEntry> tooMany(PaneNode::maxChildren * 4 + 1, LaunchEntry{CodingAgent::shell, std::nullopt, std::nullopt});
    // Checks both sides of the limit, so that the refusal below is down to size: maxChildren * 4
    // entries fit and one more does not. If the grid's rule changes, the test stops here rather
    // than passing for another reason.
    ASSERT_FALSE(PaneNode::gridHolds(tooMany.size()));
    ASSERT_TRUE(PaneNode::gridHolds(tooMany.size() - 1));
    EXPECT_TRUE(store.openTerminalsInNewTab(tooMany, workspaceAt(kA)).isEmpty());
    // The size has to be checked before the first terminal starts. A check made while placing
    // would come after processes were already running.
    EXPECT_EQ(terminals->made.size(), made);
    EXPECT_EQ(store.sessions().size(), 3);
    EXPECT_EQ(store.ledger().tabs().size(), 1);
}

// --- The other kinds

TEST_F(PaneOpenClose, OtherKindsOpenPlacedAndRecorded)
{
    const Workspace a = workspaceAt(kA);
    // Into a workspace without tabs: the first pane makes the first tab.
    FilesSession* files = store.openFiles(SplitAxis::vertical, a);
    ASSERT_EQ(store.ledger().tabs(kA).size(), 1);
    // The root is listed asynchronously, so the test waits on the event loop instead of checking
    // straight away.
    EXPECT_TRUE(test::waitFor([&] { return files->hasListedRoot(); })) << "the root is listed";
    BrowserSession* browser = store.openBrowser(SplitAxis::horizontal, a, QUrl("https://example.org"));
    EXPECT_EQ(browser->currentURL(), QUrl("https://example.org"));
    SimulatorSession* simulator = store.openSimulator(SplitAxis::vertical, a);
    EXPECT_EQ(simulator->preferredDeviceUDID(), std::nullopt);
    EXPECT_TRUE(simulator->onFocus());
    CanvasSession* canvas = store.openCanvas(SplitAxis::vertical, a);
    EXPECT_EQ(canvas->workspaceName(), QStringLiteral("a"));
    ThreadSession* thread = store.openThread(SplitAxis::vertical, a, CodingAgent::codex);
    EXPECT_EQ(thread->provider(), CodingAgent::codex);
    EXPECT_TRUE(thread->onFocus());

    const PaneTab tab = store.ledger().tabs(kA).constFirst();
    // Five opens into one workspace share the tab the first one made.
    EXPECT_EQ(tab.root().leafCount(), 5);
    EXPECT_EQ(tab.focusedSessionID(), thread->id()) << "each new pane takes the focus";
    EXPECT_EQ(events(), (QStringList{"pane_opened:files", "pane_opened:browser", "pane_opened:simulator",
                                     "pane_opened:canvas", "pane_opened:thread:codex"}));
    // Opened without an address, the browser is blank. It goes into B, which had no tab, and so
    // gets a first tab there instead of joining the one in A.
    EXPECT_TRUE(store.openBrowser(SplitAxis::vertical, workspaceAt(kB))->isBlank());
    EXPECT_EQ(store.ledger().tabs(kB).size(), 1);
}

TEST(ThreadProvider, OnlyAgentsWithAChatEngineKeepTheirProvider)
{
    // The session replaces an agent without a chat engine when it is built, so provider() can
    // differ from what was asked for: gemini and shell both become claude.
    const struct {
        CodingAgent requested, provider;
    } cases[] = {{CodingAgent::claude, CodingAgent::claude}, {CodingAgent::codex, CodingAgent::codex},
                 {CodingAgent::gemini, CodingAgent::claude}, {CodingAgent::shell, CodingAgent::claude}};
    for (const auto& c : cases) {
        ThreadSession thread(workspaceAt(kA), QUuid::createUuid(), c.requested);
        EXPECT_EQ(thread.provider(), c.provider) << c.requested.rawValue().toStdString();
        EXPECT_EQ(thread.title(), QStringLiteral("New chat"));
        EXPECT_EQ(thread.status(), ThreadSession::Status::idle);
        EXPECT_NE(thread.thread().id(), thread.id()) << "the pane and its conversation have ids of their own";
    }
}

TEST_F(PaneOpenClose, BrowserLinkOpensBesideTheBrowser)
{
    const Workspace a = workspaceAt(kA);
    BrowserSession* browser = store.openBrowser(SplitAxis::vertical, a);
    ThreadSession* thread = store.openThread(SplitAxis::vertical, a, CodingAgent::claude);
    // The focus is put on the thread on purpose. If the link opened beside the focused pane
    // instead of beside its own browser, the position check at the end would fail.
    ASSERT_EQ(store.focusedPaneID(a), thread->id());
    // onOpenInNewPane() returns the callback the store installed, and the second pair of brackets
    // calls it, as a click in the page would.
    browser->onOpenInNewPane()(QUrl("https://example.org/next"));
    ASSERT_EQ(store.browsers().size(), 2);
    BrowserSession* opened = store.browsers().constLast();
    EXPECT_EQ(opened->currentURL(), QUrl("https://example.org/next"));
    const QList<QUuid> order = store.ledger().tabs(kA).constFirst().root().sessionIDs();
    // With browser and thread side by side, the new pane must land between them, directly after
    // the browser that asked.
    EXPECT_EQ(order.indexOf(opened->id()), order.indexOf(browser->id()) + 1);
}

// --- Closing

TEST_F(PaneOpenClose, ClosePaneOfAnUnknownDuplicateOrRepeatedIdChangesNothing)
{
    const Workspace a = workspaceAt(kA);
    CanvasSession* canvas = store.openCanvas(SplitAxis::vertical, a);
    const QUuid id = canvas->id();
    // A thread restored with the canvas's id makes the id name no pane.
    FilesSession* files = store.openFiles(SplitAxis::vertical, a);
    // Restoring a second files pane under the first one's id leaves two panes sharing it. The
    // store cannot tell which is meant, so it treats the id as naming none.
    const QUuid shared = files->id();
    SessionPaneRestorer(store, {}).restore(FilesPaneSnapshot{shared, kA, {}, {}, std::nullopt, {}}, a);
    const qsizetype capturesBefore = backend->captures().size();

    // Runs the same checks for an id no pane has and for the shared one. Both must leave ledger,
    // announcements and analytics alone, and a close request must report unavailable instead of
    // asking.
    for (const QUuid& nobody : {QUuid::createUuid(), shared}) {
        const int before = announcements();
        // A copy, not a reference, so there is an earlier state to compare with.
        const TabLedger ledger = store.ledger();
        store.closePane(nobody);
        EXPECT_EQ(announcements(), before);
        EXPECT_EQ(store.ledger(), ledger);
        EXPECT_EQ(store.requestClose(nobody), PaneCloseOutcome::unavailable());
    }
    EXPECT_EQ(backend->captures().size(), capturesBefore);

    // The canvas is read again after this call, so closing must not delete the session object at
    // once. A terminal is different: the store deletes it, and tests keep its id instead of the
    // pointer.
    store.closePane(id);
    EXPECT_TRUE(canvas->isClosed());
    EXPECT_FALSE(store.ledger().tabContaining(id));
    const int before = announcements();
    store.closePane(id);
    EXPECT_EQ(announcements(), before);
    // Skips the openings and leaves a single closing, although closePane ran twice for the canvas
    // and twice for ids that name no pane.
    EXPECT_EQ(events().mid(capturesBefore), QStringList{"pane_closed:canvas"});
}

TEST_F(PaneOpenClose, ClosingTheOnlyPaneRemovesItsTab)
{
    const Workspace a = workspaceAt(kA);
    CanvasSession* first = store.openCanvas(SplitAxis::vertical, a);
    // The id has no session behind it. The ledger holds plain ids, so this is enough to make a
    // second tab that should survive the close.
    store.mutateLedger([&](TabLedger& ledger) { ledger.addTab(kA, QUuid::createUuid()); });
    // Keeps the id alone, since the terminal is gone after the close.
    const QUuid terminal = store.openTerminal(CodingAgent::claude, a)->id();
    store.mutateLedger([&](TabLedger& ledger) { ledger.addTab(kA, terminal); });
    ASSERT_EQ(store.ledger().tabs(kA).size(), 3);
    store.closePane(terminal); // the store deletes the terminal it closes
    EXPECT_EQ(fake(store.sessions().isEmpty() ? nullptr : store.sessions()[0]), nullptr);
    EXPECT_EQ(terminals->shutdowns, QList<QUuid>{terminal});
    EXPECT_EQ(store.ledger().tabs(kA).size(), 2);
    // Removing a tab must leave the workspace with an active one as long as tabs remain.
    EXPECT_TRUE(store.ledger().activeTab(kA).has_value());
    // No opening for the terminal, because openTerminal records none, and the closing line carries
    // no agent.
    EXPECT_EQ(events(), (QStringList{"pane_opened:canvas", "pane_closed:terminal"}));
    (void)first;
}

TEST_F(PaneOpenClose, CloseRequestsAskForUnsavedDocumentsAndAskAgainWhenTheyChange)
{
    const Workspace a = workspaceAt(kA);
    FilesSession* files = store.openFiles(SplitAxis::vertical, a);
    const QUuid id = files->id();
    // In a document spec the flag means unsaved, and a name without it is a saved document. Here
    // a.txt is unsaved and b.txt is not.
    files->setOpenDocuments(test::readyDocuments({{"a.txt", true}, {"b.txt"}}));
    const PaneCloseOutcome asked = store.requestClose(id);
    ASSERT_EQ(asked.outcome(), PaneCloseOutcome::Case::confirmation);
    EXPECT_EQ(asked.request()->documentNames, QStringList{"a.txt"});
    EXPECT_EQ(store.filesPanes().size(), 1) << "nothing closes while the user is asked";
    // Copied because the same first request is confirmed in each row below; it stands for a user
    // who agreed to lose a.txt and nothing else.
    const PaneCloseRequest request = *asked.request();

    // The last row closes the pane, so it has to stay last. The rows before it must leave the pane
    // open for the next one.
    struct Case {
        const char* name;
        QList<test::DocumentSpec> meanwhile;
        PaneCloseOutcome::Case outcome;
        QStringList askedFor;
    } cases[] = {
        {"one more unsaved", {{"a.txt", true}, {"b.txt", true}}, PaneCloseOutcome::Case::confirmation, {"a.txt", "b.txt"}},
        {"another one instead", {{"a.txt", false}, {"b.txt", true}}, PaneCloseOutcome::Case::confirmation, {"b.txt"}},
        {"the same", {{"a.txt", true}, {"b.txt", false}}, PaneCloseOutcome::Case::closed, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        files->setOpenDocuments(test::readyDocuments(c.meanwhile));
        // Compares the documents unsaved now with those the user was asked about. With a.txt
        // agreed, {a, b} asks again for both and {b} asks for b alone, although the number of
        // files is the same as before; {a} closes.
        const PaneCloseOutcome outcome = store.confirmClose(request);
        EXPECT_EQ(outcome.outcome(), c.outcome);
        if (c.outcome == PaneCloseOutcome::Case::confirmation) {
            EXPECT_EQ(outcome.request()->documentNames, c.askedFor);
            EXPECT_EQ(store.filesPanes().size(), 1);
        } else {
            EXPECT_EQ(*outcome.closedID(), id);
            EXPECT_TRUE(store.filesPanes().isEmpty());
        }
    }

    // Everything saved meanwhile: the confirmed close goes through.
    FilesSession* saved = store.openFiles(SplitAxis::vertical, a);
    saved->setOpenDocuments(test::readyDocuments({{"c.txt", true}}));
    const PaneCloseRequest c = *store.requestClose(saved->id()).request();
    // Nothing is unsaved any more, so there is no document the user has not agreed to. A changed
    // list alone is not a reason to ask again.
    saved->setOpenDocuments(test::readyDocuments({{"c.txt"}}));
    EXPECT_EQ(store.confirmClose(c), PaneCloseOutcome::closed(saved->id()));

    // A pane without unsaved documents closes at once.
    CanvasSession* canvas = store.openCanvas(SplitAxis::vertical, a);
    EXPECT_EQ(store.requestClose(canvas->id()), PaneCloseOutcome::closed(canvas->id()));
}

TEST_F(PaneOpenClose, ConfirmCloseForAnIdNowOfAnotherKindIsUnavailable)
{
    const Workspace a = workspaceAt(kA);
    FilesSession* files = store.openFiles(SplitAxis::vertical, a);
    files->setOpenDocuments(test::readyDocuments({{"a.txt", true}}));
    const PaneCloseRequest request = *store.requestClose(files->id()).request();
    // Takes the files pane out and then gives its id to a browser, so the request names an id that
    // exists but belongs to another kind of pane.
    store.removeSessions([&](const PaneOccupant& p) { return p.id() == request.id; });
    store.restoreBrowser(a, request.id);
    // The user agreed to discard a file's changes, not to lose a browser. Matching by id alone
    // would close the wrong pane.
    EXPECT_EQ(store.confirmClose(request), PaneCloseOutcome::unavailable());
    EXPECT_EQ(store.browsers().size(), 1);
}

TEST_F(PaneOpenClose, OnlyTheOnePaneCloseIsRecorded)
{
    const Workspace a = workspaceAt(kA);
    CanvasSession* canvas = store.openCanvas(SplitAxis::vertical, a);
    BrowserSession* browser = store.openBrowser(SplitAxis::vertical, a);
    store.openFiles(SplitAxis::vertical, workspaceAt(kB));
    // Counted after the three openings, so that an event from one of the closes below would show.
    const qsizetype opened = backend->captures().size();
    // Each bulk close has something left to work on: the canvas for closeTab, the files pane in B
    // for closeWorkspace and the browser for closeAll.
    store.closeTab({canvas->id()});
    store.closeWorkspace(workspaceAt(kB));
    store.closeAll(false);
    EXPECT_EQ(backend->captures().size(), opened);
    (void)browser;
}

TEST_F(PaneOpenClose, CloseAllTearsDownEverythingOnceAndKeepsTheListsAndTabs)
{
    const Workspace a = workspaceAt(kA);
    LiveTerminal* terminal = store.openTerminal(CodingAgent::claude, a);
    // openTerminal places nothing, so the terminal is put into the ledger by hand to be part of
    // the tabs compared later.
    store.mutateLedger([&](TabLedger& ledger) { ledger.insertSession(kA, SplitAxis::vertical, terminal->id()); });
    BrowserSession* browser = store.openBrowser(SplitAxis::vertical, a);
    ThreadSession* thread = store.openThread(SplitAxis::vertical, a, CodingAgent::claude);
    SimulatorSession* simulator = store.openSimulator(SplitAxis::vertical, a);
    FilesSession* files = store.openFiles(SplitAxis::vertical, a);
    CanvasSession* canvas = store.openCanvas(SplitAxis::vertical, a);
    store.activatePrewarm(a);
    // Read before the close, because closeAll empties the pool.
    const QUuid pooled = store.prewarmedShellsByWorkspace().value(kA)[0]->id();
    // Browser and simulator are torn down ahead of time. Their count must still be 1 after
    // closeAll, which shows that a second teardown does nothing.
    browser->close(); // already torn down: not again
    simulator->tearDown();

    const TabLedger ledger = store.ledger();
    const int before = announcements();
    store.closeAll(true);
    // Sessions, tabs and the announcement count stay as they were, so persistence is not told to
    // replace the saved window with an empty one. The pool and its mark do go, since they belong
    // to no tab.
    EXPECT_EQ(announcements(), before);
    EXPECT_EQ(store.ledger(), ledger);
    EXPECT_EQ(store.sessions().size(), 1);
    EXPECT_EQ(store.browsers().size(), 1);
    EXPECT_EQ(store.canvases().size(), 1);
    EXPECT_TRUE(store.prewarmedShellsByWorkspace().isEmpty());
    EXPECT_FALSE(store.activePrewarmWorkspaceID());
    // The element type is spelled out because the five pointers have different types and the list
    // could not be deduced from them.
    for (const PaneSessionBase* pane : std::initializer_list<const PaneSessionBase*>{browser, thread, simulator, files, canvas}) {
        EXPECT_TRUE(pane->isClosed());
        EXPECT_EQ(pane->teardowns(), 1);
    }
    // Opened terminals come first, then the pooled shells.
    EXPECT_EQ(terminals->shutdowns, (QList<QUuid>{terminal->id(), pooled}));
    // Every group is signalled before the one shared settle.
    EXPECT_EQ(settleLog, QList<qsizetype>{2});
    EXPECT_FALSE(fake(terminal)->lastShutdownImmediate);

    // The same call without the flag must not settle, so the log stays at one entry.
    store.closeAll(false);
    EXPECT_EQ(settleLog.size(), 1) << "only the quit waits";
}

// --- Restoring

TEST_F(PaneOpenClose, RestoreBuildsEachRecordInOrderWithItsIdAndRecordsNothing)
{
    const Workspace a = workspaceAt(kA);
    store.activatePrewarm(a);
    // Gives the pool a ready shell, so that the restored shell pane below would have one to take
    // if restoring went through the pool.
    fake(store.prewarmedShellsByWorkspace().value(kA)[0])->print();
    ASSERT_EQ(store.prewarmedShellsByWorkspace().value(kA).size(), 2);
    const qsizetype madeBefore = terminals->made.size();

    const QUuid c1 = QUuid::createUuid(), c2 = QUuid::createUuid(), sh = QUuid::createUuid();
    const QUuid web = QUuid::createUuid(), bad = QUuid::createUuid(), th = QUuid::createUuid();
    const QUuid sim = QUuid::createUuid(), fl = QUuid::createUuid(), lost = QUuid::createUuid();
    // Two conversations of the same agent that differ in id. The predicate given to the restorer
    // accepts the first and refuses the second.
    const TerminalContinuity resumable{CodingAgent::claude, QUuid::createUuid()};
    const TerminalContinuity gone{CodingAgent::claude, QUuid::createUuid()};
    // Stored as running, yet expected to come back idle, since no turn is under way after a
    // restore.
    ThreadSession::Thread running{QUuid::createUuid(), CodingAgent::codex, "Refactor", ThreadSession::Status::running, {}, {}, {}};
    const QList<SessionPaneRecord> records{
        TerminalPaneSnapshot{c1, kA, CodingAgent::claude, QStringLiteral("/work/a/x"), resumable, {}, {}},
        TerminalPaneSnapshot{lost, QStringLiteral("/work/removed"), CodingAgent::claude, {}, {}, {}, {}},
        TerminalPaneSnapshot{c2, kA, CodingAgent::claude, {}, gone, {}, {}},
        TerminalPaneSnapshot{sh, kA, CodingAgent::shell, {}, TerminalContinuity{CodingAgent::codex, QUuid::createUuid()}, {}, {}},
        BrowserPaneSnapshot{web, kA, QStringLiteral("http://localhost:3000/app"), {}},
        BrowserPaneSnapshot{bad, kA, QStringLiteral("file:///etc/passwd"), {}},
        ThreadPaneSnapshot{th, kA, running, QStringLiteral("half a thought"), {}},
        SimulatorPaneSnapshot{sim, kA, QStringLiteral("UDID-1"), {}},
        FilesPaneSnapshot{fl, kA, {"src"}, {"src/main.cpp", "README"}, "README", {}},
    };
    SessionPaneRestorer restorer(store, [&](const TerminalContinuity& c) { return c == resumable; });
    // Nine records, eight panes: the one in /work/removed is dropped because its workspace is not
    // in the list. The browser with the refused address still counts, as 3 terminals, 2 browsers,
    // a thread, a simulator and a files pane make 8.
    EXPECT_EQ(restorer.restore(records, {a, workspaceAt(kB)}), 8);

    // Terminals: every one starts its own process, numbered in record order.
    ASSERT_EQ(store.sessions().size(), 3);
    EXPECT_EQ(terminals->made.size() - madeBefore, 3);
    EXPECT_EQ(store.prewarmedShellsByWorkspace().value(kA).size(), 2) << "no pooled shell is taken";
    // The dropped claude record sat between c1 and c2, and yet c2 is number 2, so dropped records
    // take no number. c2 and sh start afresh because the predicate refuses their conversations;
    // they also have no stored directory.
    const struct {
        QUuid id;
        int ordinal;
        std::optional<QString> directory;
        std::optional<TerminalContinuity> resume;
    } terminalsWanted[] = {{c1, 1, "/work/a/x", resumable}, {c2, 2, {}, {}}, {sh, 1, {}, {}}};
    for (int i = 0; i < 3; ++i) {
        const LiveTerminalLaunch& launch = fake(store.sessions()[i])->launch();
        EXPECT_EQ(launch.id, terminalsWanted[i].id);
        EXPECT_EQ(launch.ordinal, terminalsWanted[i].ordinal);
        EXPECT_EQ(launch.currentDirectory, terminalsWanted[i].directory);
        EXPECT_EQ(launch.resume, terminalsWanted[i].resume);
        // A restored terminal is not sent a prompt again, even when it resumes a conversation.
        EXPECT_EQ(launch.initialPrompt, std::nullopt);
        EXPECT_TRUE(fake(store.sessions()[i])->onFocus);
    }

    // A refused address costs the pane its page, not its place: the pane is built blank instead of
    // being left out.
    ASSERT_EQ(store.browsers().size(), 2);
    EXPECT_EQ(store.browsers()[0]->currentURL(), QUrl("http://localhost:3000/app"));
    EXPECT_FALSE(store.browsers()[0]->isBlank());
    EXPECT_EQ(store.browsers()[1]->currentURL(), std::nullopt) << "a stored address that is no web address";
    EXPECT_TRUE(store.browsers()[1]->isBlank());
    ASSERT_EQ(store.threads().size(), 1);
    EXPECT_EQ(store.threads()[0]->id(), th);
    EXPECT_EQ(store.threads()[0]->status(), ThreadSession::Status::idle);
    EXPECT_EQ(store.threads()[0]->draft(), QStringLiteral("half a thought"));
    EXPECT_EQ(store.threads()[0]->provider(), CodingAgent::codex);
    EXPECT_TRUE(store.threads()[0]->onFocus());
    ASSERT_EQ(store.simulators().size(), 1);
    EXPECT_EQ(store.simulators()[0]->preferredDeviceUDID(), QStringLiteral("UDID-1"));
    ASSERT_EQ(store.filesPanes().size(), 1);
    FilesSession* files = store.filesPanes()[0];
    EXPECT_EQ(files->id(), fl);
    // The record names two open files. Neither can be found, so they are dropped while the pane
    // itself is kept.
    EXPECT_TRUE(files->openDocuments().isEmpty()) << "no file of /work/a exists here";
    EXPECT_TRUE(test::waitFor([&] { return files->hasListedRoot(); })) << "the root is listed";
    EXPECT_TRUE(store.canvases().isEmpty());

    // The restorer builds sessions and leaves the ledger alone; adding the panes here would put
    // them in the tabs twice.
    EXPECT_TRUE(store.ledger().tabs().isEmpty()) << "the restored tabs already hold the panes";
    EXPECT_TRUE(backend->captures().isEmpty());
    EXPECT_TRUE(store.webSurfaceWaits().isEmpty());
}

// The restored pane's web view is asked for its saved page once, by the session itself; a
// link the user opens in a new pane gets a web view of its own.
TEST(RestoredBrowser, LoadsItsSavedAddressOnceInItsOwnWebView)
{
    // The fake factory adds to this list as web views are made, so it is declared before the store
    // and outlives it.
    QList<qv::test::FakeWebViewPort*> webViews;
    SessionStoreServices services;
    services.browsers = qv::test::fakeWebViews(webViews);
    SessionStore store(std::nullopt, services);
    const Workspace a = workspaceAt(kA);
    const QUuid web = QUuid::createUuid();
    SessionPaneRestorer(store, {}).restore(BrowserPaneSnapshot{web, kA, QStringLiteral("http://localhost:3000/app"), {}}, a);

    ASSERT_EQ(webViews.size(), 1);
    // A single load: if the store asked for the page as well as the session, the list would have
    // two entries.
    EXPECT_EQ(webViews[0]->calls, QStringList{"load http://localhost:3000/app"});
    BrowserSession* browser = store.browserSession(web);
    ASSERT_NE(browser, nullptr);
    // No page has reported a title yet, so host and port stand in for it.
    EXPECT_EQ(browser->title(), "localhost:3000");
    EXPECT_EQ(browser->webView(), webViews[0]);

    // Restoring places nothing, so the browser needs a tab before a new pane can open beside it.
    store.mutateLedger([&](TabLedger& ledger) { ledger.addTab(kA, web); });
    webViews[0]->client->newWindowRequested(QUrl("http://localhost:3000/other"), true);
    ASSERT_EQ(webViews.size(), 2);
    EXPECT_EQ(webViews[1]->calls, QStringList{"load http://localhost:3000/other"});
    // The link must load in the new view and leave the page in the first one where it was.
    EXPECT_EQ(webViews[0]->calls.size(), 1);
    EXPECT_EQ(store.browsers().size(), 2);

    // A page's new window for anything but a web page opens no pane, even when the store
    // is asked directly.
    for (const char* address : {"file:///etc/hostname", "data:text/html,hi", "javascript:alert(1)", "qvtest:x"}) {
        webViews[0]->client->newWindowRequested(QUrl(QString::fromLatin1(address)), true);
        store.openLinkInNewPane(*browser, a, QUrl(QString::fromLatin1(address)));
    }
    EXPECT_EQ(store.browsers().size(), 2);

    // A page the view commits to marks the window changed, so a crash soon after brings it back.
    int announced = 0;
    QObject::connect(&store, &SessionStore::willChange, [&] { ++announced; });
    // Set before the signal, because urlChanged() carries no address and the session has to read
    // it from the view.
    webViews[0]->pageURL = QUrl("http://localhost:3000/next");
    webViews[0]->client->urlChanged();
    // Exactly one announcement for one page change.
    EXPECT_EQ(announced, 1);
    EXPECT_EQ(browser->currentURL(), QUrl("http://localhost:3000/next"));
}

TEST(RestoredAddress, OnlyWebAddressesWithAHost)
{
    // Accepted are http and https, in either letter case, with a host. The last row has the form
    // of an accepted address but is 20 + 4096 = 4116 characters long, and is refused for its
    // length.
    const struct {
        std::optional<QString> text;
        bool accepted;
    } cases[] = {
        {std::nullopt, false},
        {QStringLiteral("https://example.org/a?b=c"), true},
        {QStringLiteral("HTTP://127.0.0.1:3080"), true},
        {QStringLiteral("javascript:alert(1)"), false},
        {QStringLiteral("file:///etc/passwd"), false},
        {QStringLiteral("http://"), false},
        {QStringLiteral("not a url"), false},
        {QStringLiteral("https://example.org/") + QString(4096, QLatin1Char('a')), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SessionPaneRestorer::acceptedAddress(c.text).has_value(), c.accepted) << c.text.value_or("none").toStdString();
}

// A new thread pane's provider: the stored one when it has a chat engine, else Claude Code.
TEST(SessionStoreOpeners, ThreadProviderComesFromTheStoredSettingWithAFallback)
{
    // Declared first so that the folder is still there for as long as the preferences use a file
    // in it.
    QTemporaryDir folder;
    Preferences preferences(folder.filePath("preferences.json"));
    SessionStore store;
    SessionStoreOpeners openers(store, &preferences);
    // Checked before anything is stored: a missing setting gives claude too.
    EXPECT_EQ(openers.preferredThreadProvider(), CodingAgent(CodingAgent::claude));
    // The stored text must match exactly, so "Codex" falls back just as an empty text does.
    // "gemini" is a known agent but has no chat engine, and falls back for that reason.
    const std::pair<QString, CodingAgent::Value> cases[] = {
        {"codex", CodingAgent::codex}, {"claude", CodingAgent::claude}, {"gemini", CodingAgent::claude},
        {"Codex", CodingAgent::claude}, {"", CodingAgent::claude}};
    for (const auto& [stored, expected] : cases) {
        preferences.setText(QStringLiteral("qvone.threadProvider"), stored);
        EXPECT_EQ(openers.preferredThreadProvider(), CodingAgent(expected)) << stored.toStdString();
    }
    // Puts a number under the same key. A value of the wrong type must count as no setting, not
    // keep the text stored before it.
    preferences.setNumber(QStringLiteral("qvone.threadProvider"), 1);
    EXPECT_EQ(openers.preferredThreadProvider(), CodingAgent(CodingAgent::claude));
}
