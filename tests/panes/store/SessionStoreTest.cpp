/*
 * Tests how a SessionStore keeps its books: six lists of live panes, a ledger of tabs that refers
 * to panes by id, and a pool of prewarmed shells. The fixture fills the lists and the ledger
 * separately, so a test can make them disagree, with tabs naming panes that do not exist or one id
 * held by several panes. Terminals are fakes that log their shutdowns, while the other sessions
 * are real. A counting persistence controller observes the store and tells how many changes it
 * announced.
 */
#include "app/workspaces/TildePath.h"
#include "panes/PaneTestSupport.h"
#include "panes/store/CountingSessionPersistence.h"
#include "panes/store/PaneAnalytics.h"
#include "panes/store/SessionStore.h"
#include "panes/store/StoreTestSupport.h"
#include "telemetry/analytics/Analytics.h"
#include "telemetry/analytics/RecordingAnalyticsBackend.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace qv;
using qv::test::FakeTerminal;
using qv::test::FakeTerminalFactory;
using qv::test::leafOf;
using qv::test::uuid;
using qv::test::workspaceAt;

namespace {

// These paths also serve as the workspaces' keys in the ledger and in the prewarm pools.
const QString kA = QStringLiteral("/work/a");
const QString kB = QStringLiteral("/work/b");

// Gives the children equal shares. The ids need not belong to live panes. The tests number panes
// from 1, splits from 90 and tabs from 100, which keeps the resulting ids apart.
PaneNode splitOf(qint64 id, std::initializer_list<qint64> sessions)
{
    QList<PaneNode> children;
    for (qint64 s : sessions)
        children << leafOf(s);
    return PaneNode::split(uuid(id), SplitAxis::vertical, children, equalSizes(children.size()));
}

// A store with a snapshot file (so it has its counting controller, observing) and a fake
// terminal factory.
class StoreFixture : public testing::Test {
protected:
    StoreFixture()
        : terminals(std::make_shared<FakeTerminalFactory>()),
          store(QStringLiteral("/nowhere/session.json"), SessionStoreServices{terminals, {}, {}})
    {
        // The store builds the controller but does not start it; without this call announcements()
        // would stay at zero.
        persistence()->observe(store);
    }

    // Relies on the store's controller being the counting one: the callers use the result of the
    // cast without checking it for null.
    CountingSessionPersistence* persistence()
    {
        return dynamic_cast<CountingSessionPersistence*>(store.sessionPersistence());
    }
    // A running total, setup included, so tests compare its value before and after an action.
    int announcements() { return persistence()->announcements(); }

    // The shutdowns of the terminals added above; the store deletes a terminal it removes.
    QList<QUuid> addedShutdowns;
    // Runs parallel to addedShutdowns: the entry at the same index tells whether that shutdown was
    // immediate. Both lists are declared before the store and so outlive it, in case terminals
    // still log while it is destroyed.
    QList<bool> addedShutdownsImmediate;

    // Goes past the factory, so the terminal does not show up in terminals->made, and its
    // callbacks stay unset until a test calls installTerminalHooks(). The store owns the terminal:
    // the pointer returned is good until the store removes it, so tests that remove one keep its
    // id instead.
    FakeTerminal* addTerminal(qint64 id, const QString& workspace, CodingAgent agent = CodingAgent::shell)
    {
        LiveTerminalLaunch launch;
        launch.agent = agent;
        launch.workspace = workspaceAt(workspace);
        launch.id = uuid(id);
        auto* terminal = new FakeTerminal(launch);
        terminal->shutdownLog = &addedShutdowns;
        terminal->immediacyLog = &addedShutdownsImmediate;
        store.appendTerminal(std::unique_ptr<LiveTerminal>(terminal));
        return terminal;
    }
    BrowserSession* addBrowser(qint64 id, const QString& workspace)
    {
        return store.appendBrowser(new BrowserSession(workspaceAt(workspace), uuid(id)));
    }
    ThreadSession* addThread(qint64 id, const QString& workspace)
    {
        return store.appendThread(new ThreadSession(workspaceAt(workspace), uuid(id), CodingAgent::codex));
    }
    // No extra step is needed for its focus callback: the focus test calls noteFocused() on the
    // result right away and the store follows.
    SimulatorSession* addSimulator(qint64 id, const QString& workspace)
    {
        return store.attachSimulator(new SimulatorSession(workspaceAt(workspace), uuid(id)));
    }
    FilesSession* addFiles(qint64 id, const QString& workspace)
    {
        return store.appendFiles(new FilesSession(workspaceAt(workspace), uuid(id)));
    }
    CanvasSession* addCanvas(qint64 id, const QString& workspace)
    {
        return store.appendCanvas(new CanvasSession(workspaceAt(workspace), uuid(id)));
    }
    // Replaces the whole ledger in one mutation. The lists of panes are not touched, so a tab may
    // name panes that were never added.
    void setTabs(QList<PaneTab> tabs, QHash<QString, QUuid> active)
    {
        store.mutateLedger([&](TabLedger& ledger) { ledger = TabLedger(std::move(tabs), std::move(active)); });
    }

    // Declared before the store because the store's initializer reads it, and members are
    // initialized in the order of their declaration.
    std::shared_ptr<FakeTerminalFactory> terminals;
    SessionStore store;
};

} // namespace

TEST(SessionStoreConstruction, StartsEmptyAndStartsNothing)
{
    auto terminals = std::make_shared<FakeTerminalFactory>();
    SessionStore store(std::nullopt, SessionStoreServices{terminals, {}, {}});
    EXPECT_TRUE(store.sessions().isEmpty());
    EXPECT_TRUE(store.browsers().isEmpty());
    EXPECT_TRUE(store.threads().isEmpty());
    EXPECT_TRUE(store.simulators().isEmpty());
    EXPECT_TRUE(store.filesPanes().isEmpty());
    EXPECT_TRUE(store.canvases().isEmpty());
    EXPECT_EQ(store.ledger(), TabLedger());
    EXPECT_FALSE(store.handoffDraft());
    EXPECT_TRUE(store.prewarmedShellsByWorkspace().isEmpty());
    EXPECT_FALSE(store.activePrewarmWorkspaceID());
    EXPECT_TRUE(store.webSurfaceWaits().isEmpty());
    EXPECT_EQ(store.sessionPersistence(), nullptr);
    // Having a factory is not enough to start a shell; that takes a call to prewarm a workspace.
    EXPECT_TRUE(terminals->made.isEmpty());
}

TEST(SessionStoreConstruction, SnapshotPathBuildsPersistenceThroughTheFactory)
{
    QString seenPath;
    ContinuityCheck seenCheck;
    AgentResumeTranscripts seenTranscripts;
    SessionStoreServices services;
    // The lambda writes to the locals above by reference, which works because they are declared
    // before the store that calls it.
    services.persistence = [&](const QString& path, ContinuityCheck check,
                               const AgentResumeTranscripts& transcripts) -> std::unique_ptr<SessionPersistence> {
        seenPath = path;
        seenCheck = check;
        seenTranscripts = transcripts;
        return std::make_unique<CountingSessionPersistence>(path, check);
    };
    QTemporaryDir home;
    // Sends the search for transcripts to a temporary folder, so the result does not depend on the
    // real home of whoever runs the test.
    services.homeFolder = home.path();
    const QUuid conversation = QUuid::createUuid();
    ASSERT_TRUE(QDir(home.path()).mkpath(".claude/projects/p"));
    // The conversation is recognised by the file's name, its id without braces. The file stays
    // empty, so its contents cannot play a part.
    QFile transcript(home.path() + "/.claude/projects/p/" + conversation.toString(QUuid::WithoutBraces) + ".jsonl");
    ASSERT_TRUE(transcript.open(QIODevice::WriteOnly));

    SessionStore store(QStringLiteral("/data/session.json"), services);
    ASSERT_NE(store.sessionPersistence(), nullptr);
    EXPECT_EQ(store.sessionPersistence()->snapshotPath(), "/data/session.json");
    EXPECT_EQ(seenPath, "/data/session.json");
    // The controller's check is the store's rule over the transcripts under that home.
    ASSERT_TRUE(seenCheck);
    EXPECT_TRUE(seenCheck({CodingAgent::claude, conversation}));
    // A new random id has no file under that home and so cannot be resumed.
    EXPECT_FALSE(seenCheck({CodingAgent::claude, QUuid::createUuid()}));
    // A whole restore indexes the same folders at once.
    EXPECT_TRUE(seenTranscripts.index().claude.contains(conversation));
    // Built but not observing: nothing is counted until the window asks it to observe.
    store.forwardChildChange();
    EXPECT_EQ(dynamic_cast<CountingSessionPersistence*>(store.sessionPersistence())->announcements(), 0);
}

// A conversation can be resumed if a transcript named after it lies in the folders of its own
// tool. The table crosses the ids, so that a file that exists but belongs to the other tool is not
// enough, and it gives gemini and shell ids that are on disk, which must still be refused.
TEST(SessionStoreResume, OnlyClaudeAndCodexWithTheirTranscriptOnDisk)
{
    QTemporaryDir home;
    const QUuid claudeID = QUuid::createUuid();
    const QUuid codexID = QUuid::createUuid();
    ASSERT_TRUE(QDir(home.path()).mkpath(".claude/projects/proj"));
    ASSERT_TRUE(QDir(home.path()).mkpath(".codex/sessions/2026/12/17"));
    // Opening for writing creates the file, and the temporary object closes it again at the end of
    // the statement, leaving an empty transcript.
    QFile(home.path() + "/.claude/projects/proj/" + claudeID.toString(QUuid::WithoutBraces) + ".jsonl")
        .open(QIODevice::WriteOnly);
    QFile(home.path() + "/.codex/sessions/2026/12/17/rollout-x-" + codexID.toString(QUuid::WithoutBraces) + ".jsonl")
        .open(QIODevice::WriteOnly);
    // No terminal factory is given, as answering canResume() starts nothing.
    SessionStore store(std::nullopt, SessionStoreServices{nullptr, {}, home.path()});

    const struct {
        CodingAgent provider;
        QUuid id;
        bool resumable;
    } cases[] = {
        {CodingAgent::claude, claudeID, true},
        {CodingAgent::claude, codexID, false}, // the other tool's conversation
        {CodingAgent::codex, codexID, true},
        {CodingAgent::codex, claudeID, false},
        {CodingAgent::gemini, claudeID, false},
        {CodingAgent::shell, codexID, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(store.canResume({c.provider, c.id}), c.resumable) << c.provider.rawValue().toStdString();
}

TEST(SessionStoreAnalytics, PaneEventsCarryKindAndOnlyAGivenAgent)
{
    auto backend = std::make_shared<RecordingAnalyticsBackend>();
    // The recording backend stands in for as long as this object lives, so it has to stay in scope
    // until the events have been compared.
    Analytics::OverrideScope scope(backend);
    trackPaneOpened(PaneKind::terminal);
    // An agent that is given is reported, even the plain shell. Where none is given, as in the
    // call before, the event has no agent key at all and no default is filled in.
    trackPaneOpened(PaneKind::terminal, CodingAgent::shell);
    trackPaneOpened(PaneKind::browser);
    trackPaneClosed(PaneKind::files);
    using Call = RecordingAnalyticsBackend::CaptureCall;
    const auto str = [](const char* v) { return AnalyticsValue::string(QString::fromLatin1(v)); };
    EXPECT_EQ(backend->captures(), (QList<Call>{
                                       {"pane_opened", {{"kind", str("terminal")}}},
                                       {"pane_opened", {{"kind", str("terminal")}, {"agent", str("shell")}}},
                                       {"pane_opened", {{"kind", str("browser")}}},
                                       {"pane_closed", {{"kind", str("files")}}},
                                   }));
}

// Every write of a published field is announced once, before it takes effect, even when it
// changes nothing; the unpublished fields never are.
TEST_F(StoreFixture, AnnouncementCounts)
{
    FakeTerminal* terminal = addTerminal(1, kA);
    store.installTerminalHooks(*terminal);
    addBrowser(2, kA);
    setTabs({PaneTab(uuid(100), kA, splitOf(90, {1, 2}), uuid(1)), PaneTab(uuid(101), kA, leafOf(3), uuid(3))},
            {{kA, uuid(100)}});

    // The cases run in order on one store, and some need the one before: "replenishing" prints
    // from the shell that "prewarming" started. Removing panes writes all six lists, whether or
    // not anything matches, hence 6; closing a workspace writes the ledger as well, hence 7.
    // Moving an unknown pane stops before the ledger and gives 0, while a move that the ledger
    // itself refuses has already been announced and gives 1. The prewarm pool and its mark are not
    // published.
    const struct {
        const char* name;
        std::function<void()> act;
        int expected;
    } cases[] = {
        {"removal matching nothing", [&] { store.removeSessions([](const PaneOccupant&) { return false; }); }, 6},
        {"closeTab with an empty set", [&] { store.closeTab({}); }, 6},
        {"closeTab with unknown ids", [&] { store.closeTab({uuid(77), uuid(78)}); }, 6},
        {"closeWorkspace of an unknown workspace", [&] { store.closeWorkspace(workspaceAt("/elsewhere")); }, 7},
        {"forwarded child change", [&] { store.forwardChildChange(); }, 1},
        {"terminal activity change", [&] { terminal->onActivityChanged(); }, 1},
        {"terminal became a shell", [&] { terminal->onBecameShell(); }, 1},
        {"terminal continuity change", [&] { terminal->onContinuityChanged(); }, 1},
        {"terminal folder change", [&] { terminal->reportDirectory(QStringLiteral("/work/a/src")); }, 1},
        {"terminal renamed", [&] { terminal->setCustomTitle(QStringLiteral("Reviewer")); }, 1},
        {"focus in the active tab", [&] { terminal->onFocus(); }, 1},
        {"ledger mutation that changes nothing", [&] { store.mutateLedger([](TabLedger&) {}); }, 1},
        {"hand-off draft cleared while none", [&] { store.setHandoffDraft(std::nullopt); }, 1},
        {"move of an unknown pane", [&] { store.moveToNewTab(uuid(55), workspaceAt(kA)); }, 0},
        {"move the ledger refuses (other workspace)", [&] { store.moveToNewTab(uuid(1), workspaceAt(kB)); }, 1},
        {"prewarming", [&] { store.activatePrewarm(workspaceAt(kA)); }, 0},
        {"replenishing", [&] { terminals->last()->print(); }, 0},
        {"discarding", [&] { store.discardPrewarmedShells(); }, 0},
        {"clearing the prewarm mark", [&] { store.setActivePrewarmWorkspaceID(std::nullopt); }, 0},
        {"lookups", [&] {
             store.occupantsByID();
             store.isPaneInSplit(uuid(1));
             store.focusedTerminal(workspaceAt(kA));
             store.canMoveToNewTab(uuid(1), workspaceAt(kA));
         }, 0},
    };
    for (const auto& c : cases) {
        // The total keeps growing over the cases, so each is judged by its difference.
        const int before = announcements();
        c.act();
        EXPECT_EQ(announcements() - before, c.expected) << c.name;
    }
}

// Each entry records the size of the list as seen from inside the signal. "will:0" means that a
// listener to willChange still reads the old list, and "changed:1" that the field's own signal
// finds the new pane in place.
TEST_F(StoreFixture, AnnouncementComesBeforeTheWriteAndTheFieldSignalAfter)
{
    QStringList order;
    QObject::connect(&store, &SessionStore::willChange, [&] {
        order << QStringLiteral("will:%1").arg(store.browsers().size());
    });
    QObject::connect(&store, &SessionStore::browsersChanged, [&] {
        order << QStringLiteral("changed:%1").arg(store.browsers().size());
    });
    addBrowser(1, kA);
    EXPECT_EQ(order, (QStringList{"will:0", "changed:1"}));
}

TEST_F(StoreFixture, DuplicateIdsNameNoPane)
{
    addTerminal(1, kA);
    addBrowser(1, kA);   // shares the terminal's id
    addCanvas(1, kB);    // a third one stays excluded
    addThread(2, kA);
    addFiles(3, kB);
    addSimulator(4, kA);
    addBrowser(5, kA);

    // An id that is held twice is ambiguous, so it moves to duplicates and leads to no pane. The
    // third holder must not bring it back, even though it is of another kind and in another
    // workspace. Seven panes were added and three share id 1, which leaves four in byID.
    const SessionStore::LivePanes panes = store.occupantsByID();
    EXPECT_EQ(panes.duplicates, QSet<QUuid>{uuid(1)});
    EXPECT_EQ(panes.pane(uuid(1)), nullptr);
    const struct {
        qint64 id;
        std::optional<PaneKind> kind;
    } cases[] = {{1, std::nullopt}, {2, PaneKind::thread}, {3, PaneKind::files}, {4, PaneKind::simulator},
                 {5, PaneKind::browser}, {6, std::nullopt}};
    // Id 6 was never added. From pane() it looks the same as the duplicated id 1: both give null.
    for (const auto& c : cases) {
        PaneOccupant* pane = panes.pane(uuid(c.id));
        EXPECT_EQ(pane ? std::optional<PaneKind>(pane->kind()) : std::nullopt, c.kind) << c.id;
    }
    EXPECT_EQ(panes.byID.size(), 4);
}

// The focused pane stands for its tab if its id leads to exactly one live pane; otherwise the
// first such pane in split order does. With panes 9, 3, 2 and the focus on the missing 9 the
// answer is 3, not 2. A duplicated id counts as not live, so 1, 2, 3 with the focus on 1 gives 2.
// The tabs are passed in directly and are not in the ledger.
TEST_F(StoreFixture, RepresentativeOccupantPrefersTheLiveFocusedPane)
{
    addTerminal(1, kA);
    addBrowser(1, kA); // 1 is a duplicate
    addBrowser(2, kA);
    addCanvas(3, kA);
    const struct {
        const char* name;
        PaneTab tab;
        std::optional<qint64> expected;
    } cases[] = {
        {"focused and live", PaneTab(uuid(100), kA, splitOf(90, {2, 3}), uuid(3)), 3},
        {"focused pane gone", PaneTab(uuid(100), kA, splitOf(90, {9, 3, 2}), uuid(9)), 3},
        {"focused pane duplicated", PaneTab(uuid(100), kA, splitOf(90, {1, 2, 3}), uuid(1)), 2},
        {"nothing live", PaneTab(uuid(100), kA, splitOf(90, {1, 8}), uuid(8)), std::nullopt},
    };
    for (const auto& c : cases) {
        PaneOccupant* pane = store.representativeOccupant(c.tab);
        EXPECT_EQ(pane ? std::optional<QUuid>(pane->id()) : std::nullopt,
                  c.expected ? std::optional<QUuid>(uuid(*c.expected)) : std::nullopt)
            << c.name;
    }
}

TEST_F(StoreFixture, SplitAndMoveQuestions)
{
    const QString home = homeFolderPath();
    // This is the expanded path, and it is the key in the ledger. The case given as "~/x" has to
    // arrive at the same key.
    const QString tilded = home + "/x";
    // No panes are added in this test: both questions are answered from the ledger alone.
    setTabs({PaneTab(uuid(100), kA, splitOf(90, {1, 2}), uuid(1)), PaneTab(uuid(101), kA, leafOf(3), uuid(3)),
             PaneTab(uuid(102), tilded, splitOf(91, {4, 5}), uuid(4))},
            {{kA, uuid(100)}, {tilded, uuid(102)}});
    // The two answers differ in what they look at. isPaneInSplit() takes no workspace and asks
    // whether the pane shares its tab; canMoveToNewTab() also wants the tab to belong to the given
    // workspace. Pane 1 asked about with /work/b is therefore in a split but cannot move.
    const struct {
        qint64 pane;
        QString workspace;
        bool inSplit;
        bool canMove;
    } cases[] = {
        {1, kA, true, true},
        {2, kA, true, true},
        {3, kA, false, false},          // the only pane of its tab
        {1, kB, true, false},           // its tab belongs to another workspace
        {4, "~/x", true, true},         // the tilde is expanded before comparing
        {4, tilded, true, true},
        {4, kA, true, false},
        {9, kA, false, false},          // no tab holds it
    };
    for (const auto& c : cases) {
        EXPECT_EQ(store.isPaneInSplit(uuid(c.pane)), c.inSplit) << c.pane;
        EXPECT_EQ(store.canMoveToNewTab(uuid(c.pane), workspaceAt(c.workspace)), c.canMove)
            << c.pane << " " << c.workspace.toStdString();
    }
}

TEST_F(StoreFixture, MoveToNewTabOnlyForOneLivePane)
{
    addTerminal(1, kA);
    addBrowser(2, kA);
    addCanvas(2, kA); // 2 is a duplicate
    addBrowser(3, kA);
    setTabs({PaneTab(uuid(100), kA, splitOf(90, {1, 2, 3}), uuid(1))}, {{kA, uuid(100)}});

    // Three refusals for three reasons: id 2 is held by two panes, id 8 by none, and pane 1
    // belongs to another workspace. None of them may leave a new tab behind.
    EXPECT_FALSE(store.moveToNewTab(uuid(2), workspaceAt(kA)));
    EXPECT_FALSE(store.moveToNewTab(uuid(8), workspaceAt(kA)));
    EXPECT_FALSE(store.moveToNewTab(uuid(1), workspaceAt(kB)));
    EXPECT_EQ(store.ledger().tabs().size(), 1);

    EXPECT_TRUE(store.moveToNewTab(uuid(3), workspaceAt(kA)));
    ASSERT_EQ(store.ledger().tabs().size(), 2);
    EXPECT_EQ(store.ledger().tabs()[1].root().sessionIDs(), QList<QUuid>{uuid(3)});
    // The tab left behind keeps its other panes in their order, the duplicated id 2 among them.
    EXPECT_EQ(store.ledger().tabs()[0].root().sessionIDs(), (QList<QUuid>{uuid(1), uuid(2)}));
}

TEST_F(StoreFixture, FocusHookMovesFocusOnlyInTheActiveTab)
{
    FakeTerminal* inactive = addTerminal(3, kA);
    FakeTerminal* active = addTerminal(2, kA);
    store.installTerminalHooks(*inactive);
    store.installTerminalHooks(*active);
    SimulatorSession* simulator = addSimulator(4, kA);
    // Pane 1 has the focus in the active tab although no such pane was added. focusedPaneID()
    // reports the ledger's id without looking for a live pane.
    setTabs({PaneTab(uuid(100), kA, splitOf(90, {1, 2, 4}), uuid(1)), PaneTab(uuid(101), kA, leafOf(3), uuid(3))},
            {{kA, uuid(100)}});

    const TabLedger before = store.ledger();
    // Pane 3 is in tab 101, while 100 is the active one. The whole ledger is compared, so the
    // event may neither switch tabs nor change the focus noted in the other tab.
    inactive->onFocus();
    EXPECT_EQ(store.ledger(), before);
    EXPECT_EQ(store.focusedPaneID(workspaceAt(kA)), uuid(1));

    active->onFocus();
    EXPECT_EQ(store.focusedPaneID(workspaceAt(kA)), uuid(2));
    EXPECT_EQ(store.focusedTerminal(workspaceAt(kA)), active);

    simulator->noteFocused();
    EXPECT_EQ(store.focusedPaneID(workspaceAt(kA)), uuid(4));
    EXPECT_EQ(store.focusedTerminal(workspaceAt(kA)), nullptr); // focused, but not a terminal
    // /work/b has no tab at all, and so no focused pane.
    EXPECT_EQ(store.focusedPaneID(workspaceAt(kB)), std::nullopt);
}

// A lookup by id takes the first pane added with it, unlike occupantsByID(), which gives none for
// a duplicated id. Each kind has its own lookup: asking for thread 3 gives null because 3 is a
// browser. The lists by workspace keep both holders of id 1.
TEST_F(StoreFixture, LookupsTakeTheFirstMatchAndFilterByWorkspaceKey)
{
    FakeTerminal* first = addTerminal(1, kA);
    addTerminal(1, kA);
    FakeTerminal* other = addTerminal(2, kB);
    BrowserSession* browser = addBrowser(3, kA);
    addThread(4, kB);
    EXPECT_EQ(store.terminalSession(uuid(1)), first);
    EXPECT_EQ(store.browserSession(uuid(3)), browser);
    EXPECT_EQ(store.threadSession(uuid(3)), nullptr);
    EXPECT_EQ(store.terminalSessions(workspaceAt(kB)), QList<LiveTerminal*>{other});
    EXPECT_EQ(store.terminalSessions(workspaceAt(kA)).size(), 2);
    EXPECT_EQ(store.threadSessions(workspaceAt(kB)).size(), 1);
    EXPECT_TRUE(store.canvasSessions(workspaceAt(kA)).isEmpty());
}

// A hook that outlives its store does nothing.
TEST(SessionStoreHooks, DoNothingOnceTheStoreIsGone)
{
    auto terminals = std::make_shared<FakeTerminalFactory>();
    std::function<void()> forward, focus, replenish;
    {
        SessionStore store(std::nullopt, SessionStoreServices{terminals, {}, {}});
        forward = store.forwardChildChangeHook();
        focus = store.focusPaneInTabHook(uuid(1));
        store.activatePrewarm(workspaceAt(kA));
        // The callback is copied out because the pooled terminal that holds it goes away together
        // with the store.
        replenish = terminals->last()->onFirstOutput;
    }
    // The factory keeps guarded pointers: the entry of a deleted terminal turns null but stays in
    // the list. The size of made therefore counts the terminals ever started, which is what the
    // last check relies on.
    EXPECT_TRUE(terminals->made.constFirst().isNull());
    // The three hooks now run without their store and must notice that themselves. Had the last
    // one still worked, made would have grown to two.
    forward();
    focus();
    replenish();
    EXPECT_EQ(terminals->made.size(), 1);
}

// --- Removal

TEST_F(StoreFixture, ClosingATabTearsDownExactlyItsPanes)
{
    addTerminal(1, kA);
    BrowserSession* browser = addBrowser(2, kA);
    CanvasSession* canvas = addCanvas(3, kA);
    FakeTerminal* otherTerminal = addTerminal(4, kA);
    FilesSession* otherFiles = addFiles(5, kA);
    setTabs({PaneTab(uuid(100), kA, splitOf(90, {1, 2, 3}), uuid(1)), PaneTab(uuid(101), kA, splitOf(91, {4, 5}), uuid(4))},
            {{kA, uuid(100)}});
    // Turns null when the browser is deleted, which is the one way left to see it once the plain
    // pointer is stale.
    QPointer<BrowserSession> browserGuard(browser);

    QList<QUuid> closed;
    // Closing a tab takes two steps: the ledger drops the tab and returns the ids of its panes,
    // then the store tears those panes down. The second step must not write to the tabs, so the
    // ledger is copied between the two for the comparison below.
    store.mutateLedger([&](TabLedger& ledger) { closed = ledger.closeTab(uuid(100)); });
    const TabLedger after = store.ledger();
    const int before = announcements();
    // Id 99 names no pane and has to be ignored.
    store.closeTab(QSet<QUuid>(closed.begin(), closed.end()) << uuid(99));
    EXPECT_EQ(announcements() - before, 6);

    // Terminal 1 is already deleted at this point, so its shutdown is read from the log. The false
    // in the second list means that it was not an immediate one.
    EXPECT_EQ(addedShutdowns, QList<QUuid>{uuid(1)});
    EXPECT_EQ(addedShutdownsImmediate, QList<bool>{false});
    // The browser and the canvas have left the store's lists but can still be read: their deletion
    // waits for the event loop, as the end of this test shows.
    EXPECT_TRUE(browser->isClosed());
    EXPECT_TRUE(canvas->isClosed());
    EXPECT_EQ(otherTerminal->shutdowns, 0);
    EXPECT_FALSE(otherFiles->isClosed());
    EXPECT_EQ(store.sessions(), QList<LiveTerminal*>{otherTerminal});
    EXPECT_TRUE(store.browsers().isEmpty());
    EXPECT_TRUE(store.canvases().isEmpty());
    EXPECT_EQ(store.filesPanes(), QList<FilesSession*>{otherFiles});
    EXPECT_EQ(store.ledger(), after); // closing a tab's panes leaves the ledger alone

    // Dropped sessions go once control is back in the event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(browserGuard.isNull());
}

TEST_F(StoreFixture, RemovalKeepsOrderAndTearsDownEachKindOnce)
{
    addTerminal(1, kA);
    // The id is copied at once, because the terminal is deleted when it is removed.
    const QUuid goneID = addTerminal(2, kA)->id();
    addTerminal(3, kA);
    BrowserSession* browser = addBrowser(4, kA);
    SimulatorSession* simulator = addSimulator(5, kA);
    FilesSession* files = addFiles(6, kA);
    ThreadSession* thread = addThread(7, kA);
    // Torn down earlier (as closing every pane at quit does) but still listed.
    browser->close();
    simulator->tearDown();
    files->cancelTasks();

    const QSet<QUuid> going{uuid(2), uuid(4), uuid(5), uuid(6), uuid(7), uuid(7)};
    store.removeSessions([&](const PaneOccupant& pane) { return going.contains(pane.id()); });

    EXPECT_EQ(addedShutdowns, QList<QUuid>{goneID});
    // The thread had not been torn down before and the other three had. All must end at one:
    // removal tears down what is still running and does not repeat what was done.
    for (PaneSessionBase* session : std::initializer_list<PaneSessionBase*>{browser, simulator, files, thread})
        EXPECT_EQ(session->teardowns(), 1) << session->metaObject()->className();
    QList<QUuid> left;
    for (LiveTerminal* terminal : store.sessions())
        left << terminal->id();
    // The neighbours of the removed terminal stay in the order they were added.
    EXPECT_EQ(left, (QList<QUuid>{uuid(1), uuid(3)}));
    EXPECT_TRUE(store.simulators().isEmpty());
    EXPECT_TRUE(store.threads().isEmpty());
}

// Removal tests each pane itself instead of going through occupantsByID(), so an ambiguous id does
// not shield its holders and both go.
TEST_F(StoreFixture, DuplicatedPanesAreAllRemoved)
{
    addTerminal(1, kA);
    addBrowser(1, kA);
    store.removeSessions([](const PaneOccupant& pane) { return pane.id() == uuid(1); });
    EXPECT_TRUE(store.sessions().isEmpty());
    EXPECT_TRUE(store.browsers().isEmpty());
}

TEST_F(StoreFixture, ClosingAWorkspaceTakesEverythingOfItAndOnlyThat)
{
    const QUuid aTerminalID = addTerminal(1, kA)->id();
    BrowserSession* aBrowser = addBrowser(2, kA);
    ThreadSession* aThread = addThread(3, kA);
    SimulatorSession* aSimulator = addSimulator(4, kA);
    FilesSession* aFiles = addFiles(5, kA);
    CanvasSession* aCanvas = addCanvas(6, kA);
    FakeTerminal* bTerminal = addTerminal(7, kB);
    BrowserSession* bBrowser = addBrowser(8, kB);
    const QString c = QStringLiteral("/work/c");
    // The tabs of the workspaces are interleaved, so that taking out 101 and 103 also shows the
    // others keeping their order: 100, 102, 104. Tab 102 names a pane that does not exist and must
    // stay all the same, as it belongs to another workspace.
    setTabs({PaneTab(uuid(100), kB, leafOf(7), uuid(7)), PaneTab(uuid(101), kA, splitOf(90, {1, 2, 3}), uuid(1)),
             PaneTab(uuid(102), c, leafOf(9), uuid(9)), PaneTab(uuid(103), kA, splitOf(91, {4, 5, 6}), uuid(4)),
             PaneTab(uuid(104), kB, leafOf(8), uuid(8))},
            {{kA, uuid(103)}, {kB, uuid(104)}, {c, uuid(102)}});
    store.activatePrewarm(workspaceAt(kA));
    QPointer<FakeTerminal> pooled = terminals->last();
    // Read while the shell is alive; after the close this id is all that is left to find it by in
    // the factory's log.
    const QUuid pooledID = pooled->id();

    const int before = announcements();
    store.closeWorkspace(workspaceAt(kA));
    EXPECT_EQ(announcements() - before, 7); // six lists and the ledger

    EXPECT_EQ(addedShutdowns, QList<QUuid>{aTerminalID});
    for (PaneSessionBase* session : std::initializer_list<PaneSessionBase*>{aBrowser, aThread, aSimulator, aFiles, aCanvas})
        EXPECT_TRUE(session->isClosed()) << session->metaObject()->className();
    EXPECT_EQ(store.sessions(), QList<LiveTerminal*>{bTerminal});
    EXPECT_EQ(store.browsers(), QList<BrowserSession*>{bBrowser});
    EXPECT_EQ(bTerminal->shutdowns, 0);
    EXPECT_FALSE(bBrowser->isClosed());

    QList<QUuid> tabs;
    for (const PaneTab& tab : store.ledger().tabs())
        tabs << tab.id();
    EXPECT_EQ(tabs, (QList<QUuid>{uuid(100), uuid(102), uuid(104)}));
    // The entry of the closed workspace is gone altogether and does not point at tab 103, which no
    // longer exists. That of /work/b is unchanged.
    EXPECT_FALSE(store.ledger().activeTabByWorkspace().contains(kA));
    EXPECT_EQ(store.ledger().activeTabByWorkspace().value(kB), uuid(104));

    EXPECT_TRUE(pooled.isNull()); // its pool was torn down and dropped
    // Pooled shells come from the factory and are logged there, which is why addedShutdowns above
    // lists just the pane's terminal.
    EXPECT_EQ(terminals->shutdowns, QList<QUuid>{pooledID});
    EXPECT_FALSE(store.prewarmedShellsByWorkspace().contains(kA));
    // Closing the workspace clears the mark too, whereas discardPrewarmedShells() leaves it in
    // place.
    EXPECT_EQ(store.activePrewarmWorkspaceID(), std::nullopt);
}

// The close reaches the pool and the mark only if they belong to the closed workspace. /work/b has
// neither panes nor shells here, and the shell waiting for /work/a goes on.
TEST_F(StoreFixture, ClosingAnotherWorkspaceKeepsThePrewarmMarkAndPool)
{
    store.activatePrewarm(workspaceAt(kA));
    FakeTerminal* pooled = terminals->last();
    store.closeWorkspace(workspaceAt(kB));
    EXPECT_EQ(store.activePrewarmWorkspaceID(), kA);
    EXPECT_EQ(store.prewarmedShellsByWorkspace().value(kA), QList<LiveTerminal*>{pooled});
    EXPECT_EQ(pooled->shutdowns, 0);
}

// The pane and its tab are stored under the full path and the close is asked for with a tilde.
// Comparing the text as given would match nothing, so the list of panes, the tabs and the active
// tab are each checked.
TEST_F(StoreFixture, ClosingAWorkspaceGivenWithATildeMatchesItsExpandedKey)
{
    const QString expanded = homeFolderPath() + "/proj";
    addCanvas(1, expanded);
    setTabs({PaneTab(uuid(100), expanded, leafOf(1), uuid(1))}, {{expanded, uuid(100)}});
    store.closeWorkspace(workspaceAt("~/proj"));
    EXPECT_TRUE(store.canvases().isEmpty());
    EXPECT_TRUE(store.ledger().tabs().isEmpty());
    EXPECT_TRUE(store.ledger().activeTabByWorkspace().isEmpty());
}

// --- Prewarmed shells, with stand-in terminals (the real shells are in PrewarmedShellsTest)

TEST_F(StoreFixture, PrewarmPolicy)
{
    const Workspace a = workspaceAt(kA);
    store.activatePrewarm(a);
    store.activatePrewarm(a);
    ASSERT_EQ(terminals->made.size(), 1); // the first has printed nothing yet
    EXPECT_EQ(store.activePrewarmWorkspaceID(), kA);
    FakeTerminal* first = terminals->last();
    EXPECT_EQ(first->launch().agent, CodingAgent::shell);
    EXPECT_EQ(first->launch().ordinal, 1);
    EXPECT_FALSE(first->launch().initialPrompt);
    EXPECT_FALSE(first->launch().resume);
    EXPECT_FALSE(first->launch().currentDirectory);
    EXPECT_NE(first->launch().completionEvents, nullptr);

    // print() plays the shell's first output and calls the refill hook directly, so the second
    // shell is there on the next line without waiting.
    first->print();
    ASSERT_EQ(terminals->made.size(), 2);
    // Each keeps its number when it becomes a pane, so the two never share one.
    EXPECT_EQ(terminals->last()->launch().ordinal, 2);
    // The second shell has now printed as well, and the two calls that follow ask for more; a full
    // pool has to withstand all three.
    terminals->last()->print();
    store.activatePrewarm(a);
    store.prewarm(a);
    EXPECT_EQ(terminals->made.size(), 2); // never a third
    EXPECT_EQ(store.prewarmedShellsByWorkspace().value(kA).size(), 2);

    // Only the prewarm workspace gets shells.
    store.prewarm(workspaceAt(kB));
    // prewarm() for a workspace other than the marked one is ignored, where activatePrewarm()
    // would have switched to it.
    EXPECT_EQ(terminals->made.size(), 2);
    EXPECT_FALSE(store.prewarmedShellsByWorkspace().contains(kB));
}

TEST_F(StoreFixture, SwitchingThePrewarmWorkspaceDiscardsTheOtherPools)
{
    store.activatePrewarm(workspaceAt(kA));
    QPointer<FakeTerminal> aShell = terminals->last();
    const QUuid aShellID = aShell->id();
    // The hook is copied because the shell that holds it is deleted by the switch. Calling the
    // copy afterwards plays output that arrives too late.
    std::function<void()> staleHook = aShell->onFirstOutput;

    store.activatePrewarm(workspaceAt(kB));
    EXPECT_TRUE(aShell.isNull()); // torn down and dropped
    EXPECT_EQ(terminals->shutdowns, QList<QUuid>{aShellID});
    EXPECT_EQ(store.activePrewarmWorkspaceID(), kB);
    EXPECT_EQ(store.prewarmedShellsByWorkspace().keys(), QStringList{kB});
    // One start for each workspace: the switch itself starts the first shell of /work/b.
    EXPECT_EQ(terminals->made.size(), 2);
    EXPECT_EQ(terminals->last()->workspaceID(), kB);

    // The discarded shell's refill hook finds it gone.
    staleHook();
    EXPECT_EQ(terminals->made.size(), 2);

    // Discarding everything leaves the mark as it is.
    store.discardPrewarmedShells();
    EXPECT_TRUE(store.prewarmedShellsByWorkspace().isEmpty());
    EXPECT_EQ(store.activePrewarmWorkspaceID(), kB);
}

// With no workspace marked, prewarm() sets the mark itself and goes on; with another one marked it
// would do nothing.
TEST_F(StoreFixture, PrewarmClaimsTheWorkspaceWhenNoneIsMarked)
{
    store.prewarm(workspaceAt(kB));
    EXPECT_EQ(store.activePrewarmWorkspaceID(), kB);
    EXPECT_EQ(terminals->made.size(), 1);
}

// The number follows the plain shells of the same workspace. /work/a has two, panes 1 and 3; the
// claude terminal and the shell in /work/b do not count, so the pooled shell gets 3.
TEST_F(StoreFixture, PrewarmedShellOrdinalCountsLiveShellPanes)
{
    addTerminal(1, kA, CodingAgent::shell);
    addTerminal(2, kA, CodingAgent::claude);
    addTerminal(3, kA, CodingAgent::shell);
    addTerminal(4, kB, CodingAgent::shell);
    store.activatePrewarm(workspaceAt(kA));
    EXPECT_EQ(terminals->last()->launch().ordinal, 3);
}

// The mark is set even though no shell can be started, and no empty pool is left under the
// workspace's key.
TEST(SessionStorePrewarm, WithoutATerminalFactoryNothingStarts)
{
    SessionStore store;
    store.activatePrewarm(workspaceAt(kA));
    EXPECT_EQ(store.activePrewarmWorkspaceID(), kA);
    EXPECT_TRUE(store.prewarmedShellsByWorkspace().isEmpty());
}
