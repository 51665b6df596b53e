#include "SessionFixtures.h"

#include "panes/TabLedger.h"
#include "panes/browser/FakeWebViewPort.h"
#include "panes/store/SessionStore.h"
#include "session/persistence/SessionPersistenceController.h"
#include "session/persistence/SessionRestorePlan.h"
#include "session/persistence/SessionSnapshotCapture.h"
#include "session/SessionPaneRecordCodec.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

using namespace qv;
using namespace qv::test;

namespace {

// Real folders: "a" and "b" exist, "gone" does not, "file" is a file.
class Folders : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        ASSERT_TRUE(QDir(root.path()).mkpath("a/src"));
        ASSERT_TRUE(QDir(root.path()).mkpath("b"));
        ASSERT_TRUE(QDir(root.path()).mkpath("outside"));
        QFile file(root.path() + "/file");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(QFile::link(root.path() + "/a/src", root.path() + "/a/inner-link"));
        ASSERT_TRUE(QFile::link(root.path() + "/outside", root.path() + "/a/outer-link"));
    }
    QString at(const QString& name) const { return root.path() + "/" + name; }
    Workspace workspace(const QString& name) const { return workspaceAt(at(name)); }

    QTemporaryDir root;
};

QList<QUuid> paneIDs(const QList<SessionPaneRecord>& records)
{
    QList<QUuid> ids;
    for (const SessionPaneRecord& record : records)
        ids << sessionPaneRecordID(record);
    return ids;
}

// What every plan must hold, carried part included.
void expectInvariants(const SessionRestorePlan& plan, const char* context)
{
    SCOPED_TRACE(context);
    QSet<QUuid> tabIDs;
    QSet<QUuid> leaves;
    QHash<QUuid, QString> recordWorkspace;
    for (const SessionPaneRecord& record : plan.panes) {
        const QUuid id = sessionPaneRecordID(record);
        ASSERT_FALSE(recordWorkspace.contains(id)) << "record twice";
        recordWorkspace.insert(id, sessionPaneRecordWorkspaceID(record));
        EXPECT_TRUE(plan.workspacesByPath.contains(sessionPaneRecordWorkspaceID(record)));
    }
    std::function<void(const PaneNode&)> checkNode = [&](const PaneNode& node) {
        if (node.isLeaf())
            return;
        ASSERT_GE(node.children().size(), 2);
        ASSERT_LE(node.children().size(), 32);
        ASSERT_EQ(node.sizes().size(), node.children().size());
        double sum = 0;
        for (double size : node.sizes()) {
            ASSERT_TRUE(std::isfinite(size));
            ASSERT_GE(size, 0);
            sum += size;
        }
        EXPECT_NEAR(sum, 1, 1e-9);
        for (const PaneNode& child : node.children())
            checkNode(child);
    };
    for (const PaneTab& tab : plan.tabs) {
        ASSERT_FALSE(tabIDs.contains(tab.id()));
        tabIDs.insert(tab.id());
        EXPECT_TRUE(plan.workspacesByPath.contains(tab.workspaceID()));
        EXPECT_LE(tab.root().depth(), PaneNode::maxDepth);
        checkNode(tab.root());
        const QList<QUuid> sessions = tab.root().sessionIDs();
        EXPECT_TRUE(sessions.contains(tab.focusedSessionID()));
        for (const QUuid& id : sessions) {
            ASSERT_FALSE(leaves.contains(id)) << "pane shown twice";
            leaves.insert(id);
            ASSERT_TRUE(recordWorkspace.contains(id)) << "leaf without record";
            EXPECT_EQ(recordWorkspace.value(id), tab.workspaceID());
        }
        const auto active = plan.activeTabByWorkspace.constFind(tab.workspaceID());
        ASSERT_NE(active, plan.activeTabByWorkspace.constEnd());
    }
    EXPECT_EQ(QSet<QUuid>(recordWorkspace.keyBegin(), recordWorkspace.keyEnd()), leaves) << "record no leaf shows";
    for (auto it = plan.activeTabByWorkspace.cbegin(); it != plan.activeTabByWorkspace.cend(); ++it) {
        const bool ownTab = std::any_of(plan.tabs.cbegin(), plan.tabs.cend(), [&](const PaneTab& tab) {
            return tab.id() == it.value() && tab.workspaceID() == it.key();
        });
        EXPECT_TRUE(ownTab);
    }
    for (const SessionTabSnapshot& tab : plan.carriedTabs) {
        ASSERT_FALSE(tabIDs.contains(tab.id)) << "carried tab id clashes";
        tabIDs.insert(tab.id);
        EXPECT_FALSE(plan.workspacesByPath.contains(tab.workspaceID));
    }
    for (const SessionPaneRecord& record : plan.carriedPanes) {
        const QUuid id = sessionPaneRecordID(record);
        ASSERT_FALSE(recordWorkspace.contains(id)) << "carried record id clashes";
        recordWorkspace.insert(id, sessionPaneRecordWorkspaceID(record));
        EXPECT_FALSE(plan.workspacesByPath.contains(sessionPaneRecordWorkspaceID(record)));
    }
}

} // namespace

// Whole workspaces: which come back, which are carried forward untouched.
TEST_F(Folders, WorkspacesThatCannotComeBackAreCarriedWithEverythingTheyHeld)
{
    AppSessionSnapshot snapshot;
    const QString a = at("a"), gone = at("gone"), file = at("file");
    snapshot.tabs = {storedTab(100, a, storedLeaf(1, 10), 10), storedTab(101, gone, storedLeaf(2, 20), 20),
                     storedTab(102, file, storedLeaf(3, 30), 30)};
    snapshot.activeTabByWorkspace = {{a, sessionID(100)}, {gone, sessionID(101)}, {file, sessionID(102)}};
    ThreadPaneSnapshot thread{sessionID(20), gone, {}, QStringLiteral("draft"), {}};
    thread.thread.id = QUuid::createUuid();
    thread.thread.items = {ThreadTranscriptItem{QJsonObject{{"id", "1"}, {"kind", "user"}}}};
    snapshot.panes = {terminalRecord(10, a), thread, terminalRecord(30, file)};

    const std::optional<SessionRestorePlan> plan =
        restorePlan(snapshot, {workspace("a"), workspace("gone"), workspace("file")});
    ASSERT_TRUE(plan);
    expectInvariants(*plan, "three workspaces");
    EXPECT_EQ(paneIDs(plan->panes), QList<QUuid>{sessionID(10)});
    ASSERT_EQ(plan->tabs.size(), 1);
    ASSERT_EQ(plan->carriedTabs.size(), 2);
    EXPECT_EQ(plan->carriedTabs[0], snapshot.tabs[1]);
    EXPECT_EQ(plan->carriedTabs[1], snapshot.tabs[2]);
    EXPECT_EQ(plan->carriedActiveTabs, (QMap<QString, QUuid>{{gone, sessionID(101)}, {file, sessionID(102)}}));
    // Carried as read: the thread keeps its items, the records their order.
    EXPECT_EQ(plan->carriedPanes, (QList<SessionPaneRecord>{thread, terminalRecord(30, file)}));

    // Not listed any more: nothing of it is restored or carried.
    const std::optional<SessionRestorePlan> removed = restorePlan(snapshot, {workspace("a")});
    EXPECT_TRUE(removed->carriedTabs.isEmpty());
    EXPECT_TRUE(removed->carriedPanes.isEmpty());

    // The same folder listed twice (once with "~"): neither comes back, both are carried.
    const QByteArray home = qgetenv("HOME");
    qputenv("HOME", root.path().toUtf8());
    Workspace tilde = workspaceAt("~/a");
    const std::optional<SessionRestorePlan> twice = restorePlan(snapshot, {workspace("a"), tilde});
    qputenv("HOME", home);
    EXPECT_TRUE(twice->tabs.isEmpty());
    EXPECT_TRUE(twice->panes.isEmpty());
    EXPECT_EQ(twice->carriedTabs.size(), 1);
    EXPECT_EQ(paneIDs(twice->carriedPanes), QList<QUuid>{sessionID(10)});
}

TEST_F(Folders, WorkingFoldersOnlyInsideTheWorkspaceAndResolved)
{
    const QByteArray home = qgetenv("HOME");
    qputenv("HOME", root.path().toUtf8());
    const QString canonicalA = QFileInfo(at("a")).canonicalFilePath();
    const struct {
        QString stored;
        std::optional<QString> expected;
    } cases[] = {
        {at("a"), canonicalA},
        {at("a/src"), canonicalA + "/src"},
        {at("a/src/../src"), canonicalA + "/src"},
        {at("a/inner-link"), canonicalA + "/src"},
        {at("a/outer-link"), std::nullopt},
        {at("outside"), std::nullopt},
        {at("a/missing"), std::nullopt},
        {at("file"), std::nullopt},
        {"~/a/src", std::nullopt},
        {"a/src", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sanitizedWorkingDirectory(c.stored, workspace("a")), c.expected) << c.stored.toStdString();
    // A workspace reached through a link resolves like its folders.
    ASSERT_TRUE(QFile::link(at("a"), at("a-link")));
    EXPECT_EQ(sanitizedWorkingDirectory(at("a/src"), workspace("a-link")), canonicalA + "/src");
    EXPECT_EQ(sanitizedWorkingDirectory(at("a-link/src"), workspace("a")), canonicalA + "/src");
    qputenv("HOME", home);
}

TEST_F(Folders, RecordRulesByKind)
{
    const Workspace a = workspace("a");
    // A 262,145-byte draft ending in a 4-byte character loses that character, not its thread.
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
    const QString longDraft = QString(262141, QLatin1Char('x')) + emoji;
    ASSERT_EQ(longDraft.toUtf8().size(), 262145);
    ThreadPaneSnapshot thread{sessionID(1), a.id(), {}, longDraft, {}};
    thread.thread.provider = CodingAgent::codex;
    auto kept = sanitizedRecord(thread, a);
    ASSERT_TRUE(kept);
    EXPECT_EQ(std::get<ThreadPaneSnapshot>(*kept).draft.toUtf8().size(), 262141);
    thread.draft = QString(262140, QLatin1Char('x')) + emoji;
    EXPECT_EQ(std::get<ThreadPaneSnapshot>(*sanitizedRecord(thread, a)).draft, thread.draft);
    thread.thread.provider = CodingAgent::gemini;
    EXPECT_FALSE(sanitizedRecord(thread, a));
    thread.thread.provider = CodingAgent::claude;
    thread.thread.items = QList<ThreadTranscriptItem>(10001);
    EXPECT_FALSE(sanitizedRecord(thread, a));

    // A refused address comes back blank, and is not written back either.
    for (const QString& url : {QStringLiteral("file:///etc/passwd"), QStringLiteral("javascript:alert(1)"),
                               QStringLiteral("https://"), QString(4097, QLatin1Char('a'))}) {
        BrowserPaneSnapshot browser{sessionID(2), a.id(), url, QJsonObject{{"url", url}, {"zoom", 2}}};
        const auto clean = std::get<BrowserPaneSnapshot>(*sanitizedRecord(browser, a));
        EXPECT_EQ(clean.url, std::nullopt) << url.toStdString();
        EXPECT_EQ(clean.storedPayload, (QJsonObject{{"zoom", 2}}));
    }
    BrowserPaneSnapshot fine{sessionID(2), a.id(), QStringLiteral("HTTPS://example.com/x"), {}};
    EXPECT_EQ(std::get<BrowserPaneSnapshot>(*sanitizedRecord(fine, a)).url, fine.url);

    SimulatorPaneSnapshot simulator{sessionID(3), a.id(), QString(257, QLatin1Char('u')), {}};
    EXPECT_FALSE(sanitizedRecord(simulator, a));
    simulator.deviceUDID = QString(256, QLatin1Char('u'));
    EXPECT_TRUE(sanitizedRecord(simulator, a));

    FilesPaneSnapshot files{sessionID(4), a.id(), {"src", "", "/etc", "src/../..", "./x", QString(1025, 'p')},
                            {"README.md", "a/./b"}, QStringLiteral("README.md"), {}};
    const auto cleanFiles = std::get<FilesPaneSnapshot>(*sanitizedRecord(files, a));
    EXPECT_EQ(cleanFiles.expandedPaths, QStringList{"src"});
    EXPECT_EQ(cleanFiles.openDocumentPaths, QStringList{"README.md"});

    // A shell keeps no continuity; Claude Code keeps only its own.
    TerminalPaneSnapshot shell = terminalRecord(5, a.id());
    shell.continuity = TerminalContinuity{CodingAgent::claude, QUuid::createUuid()};
    EXPECT_EQ(std::get<TerminalPaneSnapshot>(*sanitizedRecord(shell, a)).continuity, std::nullopt);
    TerminalPaneSnapshot claude = terminalRecord(6, a.id(), CodingAgent::claude);
    claude.continuity = shell.continuity;
    EXPECT_EQ(std::get<TerminalPaneSnapshot>(*sanitizedRecord(claude, a)).continuity, shell.continuity);
}

TEST_F(Folders, TreesArePrunedAndRenormalised)
{
    const QString a = at("a");
    const double nan = std::nan("");
    const struct {
        const char* name;
        SessionPaneNode root;
        QList<int> records;
        std::optional<QList<double>> sizes; // of the restored root; none for a single leaf
        QList<QUuid> panes;
    } cases[] = {
        {"canvas beside a terminal", storedSplit(1, {storedLeaf(2, 10), storedLeaf(3, 99)}), {10}, std::nullopt,
         {sessionID(10)}},
        {"zero sizes", storedSplit(1, {storedLeaf(2, 10), storedLeaf(3, 11)}, {0, 0}), {10, 11},
         QList<double>{0.5, 0.5}, {sessionID(10), sessionID(11)}},
        {"a negative size", storedSplit(1, {storedLeaf(2, 10), storedLeaf(3, 11)}, {0.7, -1}), {10, 11},
         QList<double>{1, 0}, {sessionID(10), sessionID(11)}},
        {"NaN and a missing size", storedSplit(1, {storedLeaf(2, 10), storedLeaf(3, 11), storedLeaf(4, 12)}, {nan, 2}),
         {10, 11, 12}, QList<double>{0, 1, 0}, {sessionID(10), sessionID(11), sessionID(12)}},
        {"middle pane dropped",
         storedSplit(1, {storedLeaf(2, 10), storedLeaf(3, 99), storedLeaf(4, 12)}, {0.25, 0.5, 0.25}), {10, 12},
         QList<double>{0.5, 0.5}, {sessionID(10), sessionID(12)}},
        {"one pane twice", storedSplit(1, {storedLeaf(2, 10), storedLeaf(3, 10)}), {10}, std::nullopt,
         {sessionID(10)}},
    };
    for (const auto& c : cases) {
        AppSessionSnapshot snapshot;
        snapshot.tabs = {storedTab(100, a, c.root, 12)};
        for (int pane : c.records)
            snapshot.panes << terminalRecord(pane, a);
        const auto plan = restorePlan(snapshot, {workspace("a")});
        ASSERT_TRUE(plan);
        expectInvariants(*plan, c.name);
        ASSERT_EQ(plan->tabs.size(), 1) << c.name;
        const PaneNode& root = plan->tabs[0].root();
        EXPECT_EQ(root.sessionIDs(), c.panes) << c.name;
        if (c.sizes)
            EXPECT_EQ(root.sizes(), *c.sizes) << c.name;
        else
            EXPECT_TRUE(root.isLeaf()) << c.name;
    }
}

// Random documents past every limit keep the plan's invariants, the carried part included.
TEST_F(Folders, RandomDocumentsKeepThePlanInvariants)
{
    const QStringList folders = {at("a"), at("b"), at("gone"), at("file")};
    const QList<Workspace> workspaces = {workspace("a"), workspace("b"), workspace("gone"), workspace("file"),
                                         workspace("b")};
    QRandomGenerator random(47);
    const auto id = [&](int range) { return sessionID(int(random.bounded(range))); };
    for (int round = 0; round < 60; ++round) {
        AppSessionSnapshot snapshot;
        const int records = round % 3 == 0 ? 513 : int(random.bounded(40));
        for (int i = 0; i < records; ++i)
            snapshot.panes << terminalRecord(int(random.bounded(600)), folders[int(random.bounded(4))]);
        const int tabs = round % 4 == 0 ? 129 : int(random.bounded(12));
        int nextNode = 10000;
        int budget = 0; // nodes left for the tab being made: a little past the 256 examined
        std::function<SessionPaneNode(int)> tree = [&](int depth) -> SessionPaneNode {
            if (depth > 40 || --budget <= 0 || random.bounded(3) == 0)
                return SessionPaneNode::leaf(sessionID(nextNode++), id(600));
            const int width = random.bounded(10) == 0 ? 33 : int(random.bounded(4));
            QList<SessionPaneNode> children;
            QList<double> sizes;
            for (int i = 0; i < width; ++i) {
                children << tree(depth + (random.bounded(2) == 0 ? 8 : 1));
                const double choice[] = {0.5, 0, -1, std::nan(""), INFINITY, 0.2};
                sizes << choice[random.bounded(6)];
            }
            if (random.bounded(2))
                sizes.removeLast();
            return SessionPaneNode::split(sessionID(nextNode++), SplitAxis::vertical, children, sizes);
        };
        for (int i = 0; i < tabs; ++i) {
            const QString folder = folders[int(random.bounded(4))];
            budget = 300;
            snapshot.tabs << SessionTabSnapshot{id(140), folder, tree(0), id(600), std::nullopt};
            if (random.bounded(2))
                snapshot.activeTabByWorkspace.insert(folder, id(140));
        }
        const auto plan = restorePlan(snapshot, workspaces);
        ASSERT_TRUE(plan);
        expectInvariants(*plan, qPrintable(QStringLiteral("round %1").arg(round)));
        if (HasFatalFailure())
            return;
    }
}

// Capturing, planning against the same workspaces and applying gives the same window back.
TEST_F(Folders, CaptureThenPlanThenApplyKeepsIdsSizesAndFocus)
{
    auto terminals = std::make_shared<FakeTerminalFactory>();
    SessionStore before(std::nullopt, SessionStoreServices{terminals, {}, {}});
    const Workspace a = workspace("a"), b = workspace("b");
    for (int pane : {10, 11, 12})
        before.openTerminal(CodingAgent::shell, pane == 12 ? b : a, std::nullopt, std::nullopt, sessionID(pane),
                            pane == 11 ? std::optional<QString>(QFileInfo(at("a/src")).canonicalFilePath())
                                       : std::nullopt);
    before.openCanvas(SplitAxis::vertical, a);
    const QUuid canvas = before.canvases().first()->id();
    before.mutateLedger([&](TabLedger& ledger) {
        ledger = TabLedger(
            {PaneTab(sessionID(100), a.id(),
                     PaneNode::split(sessionID(1), SplitAxis::horizontal,
                                     {PaneNode::leaf(sessionID(2), sessionID(10)), PaneNode::leaf(sessionID(3), sessionID(11))},
                                     {0.3125, 0.6875}),
                     sessionID(11), QStringLiteral("Renamed")),
             PaneTab(sessionID(101), b.id(), PaneNode::leaf(sessionID(4), sessionID(12)), sessionID(12)),
             PaneTab(sessionID(102), a.id(), PaneNode::leaf(sessionID(5), canvas), canvas)},
            {{a.id(), sessionID(100)}, {b.id(), sessionID(101)}});
    });
    before.terminalSession(sessionID(10))->setCustomTitle(QStringLiteral("Reviewer"));

    const AppSessionSnapshot snapshot = captureSnapshot(before);
    const auto plan = restorePlan(snapshot, {a, b});
    ASSERT_TRUE(plan);
    SessionStore after(std::nullopt, SessionStoreServices{terminals, {}, {}});
    SessionPersistenceController::applyPlan(*plan, after, {});

    // The canvas-only tab is gone; everything else is as it was.
    EXPECT_EQ(after.ledger(), TabLedger(before.ledger().tabs().mid(0, 2), before.ledger().activeTabByWorkspace()));
    ASSERT_EQ(after.sessions().size(), 3);
    EXPECT_EQ(after.sessions()[1]->currentDirectory(), QFileInfo(at("a/src")).canonicalFilePath());
    EXPECT_EQ(after.sessions()[0]->customTitle(), QStringLiteral("Reviewer"));
    EXPECT_TRUE(after.canvases().isEmpty());
    // Captured again, the window is the same document apart from the pruned canvas.
    AppSessionSnapshot again = captureSnapshot(after, snapshot.savedAt);
    AppSessionSnapshot expected = snapshot;
    expected.tabs.removeLast();
    EXPECT_EQ(again, expected);
}

// A default title's number is the pane's own: closing "Terminal" before a restart leaves
// "Terminal 2" and "Terminal 3", not a renumbered pair, and a new pane takes no number a
// restored one shows. Records written before the number was kept are numbered in order.
TEST_F(Folders, DefaultTitlesKeepTheirNumbersAcrossARestart)
{
    auto terminals = std::make_shared<FakeTerminalFactory>();
    SessionStore before(std::nullopt, SessionStoreServices{terminals, {}, {}});
    const Workspace a = workspace("a"), b = workspace("b");
    for (int pane : {10, 11, 12})
        before.openTerminal(CodingAgent::shell, a, std::nullopt, std::nullopt, sessionID(pane));
    before.openTerminal(CodingAgent::claude, a, std::nullopt, std::nullopt, sessionID(13));
    before.openTerminal(CodingAgent::claude, a, std::nullopt, std::nullopt, sessionID(14));
    before.openTerminal(CodingAgent::shell, b, std::nullopt, std::nullopt, sessionID(15));
    before.closePane(sessionID(10));
    before.closePane(sessionID(13));
    before.mutateLedger([&](TabLedger& ledger) {
        ledger = TabLedger({PaneTab(sessionID(100), a.id(),
                                    PaneNode::split(sessionID(1), SplitAxis::horizontal,
                                                    {PaneNode::leaf(sessionID(2), sessionID(11)),
                                                     PaneNode::leaf(sessionID(3), sessionID(12)),
                                                     PaneNode::leaf(sessionID(4), sessionID(14))},
                                                    {1.0 / 3, 1.0 / 3, 1.0 / 3}),
                                    sessionID(11)),
                            PaneTab(sessionID(101), b.id(), PaneNode::leaf(sessionID(5), sessionID(15)), sessionID(15))},
                           {{a.id(), sessionID(100)}, {b.id(), sessionID(101)}});
    });

    // Through the stored document, as a restart reads it.
    const auto bytes = captureSnapshot(before).encode();
    ASSERT_TRUE(bytes);
    const auto read = AppSessionSnapshot::decode(bytes.value());
    ASSERT_TRUE(read);
    const auto plan = restorePlan(read.value(), {a, b});
    ASSERT_TRUE(plan);
    SessionStore after(std::nullopt, SessionStoreServices{terminals, {}, {}});
    SessionPersistenceController::applyPlan(*plan, after, {});

    QMap<QUuid, int> ordinals;
    for (const LiveTerminal* terminal : after.sessions())
        ordinals.insert(terminal->id(), terminal->ordinal());
    EXPECT_EQ(ordinals, (QMap<QUuid, int>{{sessionID(11), 2}, {sessionID(12), 3}, {sessionID(14), 2}, {sessionID(15), 1}}));

    // Two shells in the workspace would make the next one the third, which is taken.
    EXPECT_EQ(after.openTerminal(CodingAgent::shell, a)->ordinal(), 4);
    EXPECT_EQ(after.openTerminal(CodingAgent::claude, a)->ordinal(), 3);
    EXPECT_EQ(after.openTerminal(CodingAgent::codex, a)->ordinal(), 1);

    // A document from before the number was kept, or with a number no title can carry.
    QJsonDocument document = QJsonDocument::fromJson(bytes.value());
    QJsonObject root = document.object();
    QJsonArray panes = root.value(u"panes").toArray();
    const QJsonValue stored[] = {QJsonValue(QJsonValue::Undefined), QJsonValue(-2), QJsonValue(2.5),
                                 QJsonValue(QStringLiteral("2")), QJsonValue(1e12)};
    for (const QJsonValue& value : stored) {
        QJsonArray edited;
        for (QJsonValue pane : std::as_const(panes)) {
            QJsonObject object = pane.toObject();
            QJsonObject payload = object.value(u"payload").toObject();
            if (payload.contains(u"ordinal")) {
                if (value.isUndefined())
                    payload.remove(u"ordinal");
                else
                    payload.insert(u"ordinal", value);
                object.insert(u"payload", payload);
            }
            edited.append(object);
        }
        root.insert(u"panes", edited);
        const auto old = AppSessionSnapshot::decode(QJsonDocument(root).toJson(QJsonDocument::Compact));
        ASSERT_TRUE(old) << qPrintable(QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact));
        const auto oldPlan = restorePlan(old.value(), {a, b});
        ASSERT_TRUE(oldPlan);
        SessionStore restored(std::nullopt, SessionStoreServices{terminals, {}, {}});
        SessionPersistenceController::applyPlan(*oldPlan, restored, {});
        QList<int> numbers;
        for (const LiveTerminal* terminal : restored.sessions())
            numbers << terminal->ordinal();
        EXPECT_EQ(numbers, (QList<int>{1, 2, 1, 1})) << qPrintable(QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact));
    }
}

// A restored browser pane is saved on the page its web view is on now, with what was read
// of its record and is not known here written back as it was.
TEST_F(Folders, BrowserPaneIsSavedOnItsCurrentPageKeepingUnknownKeys)
{
    QList<FakeWebViewPort*> webViews;
    SessionStoreServices services;
    services.browsers = fakeWebViews(webViews);
    SessionStore store(std::nullopt, services);
    const Workspace a = workspace("a");
    const QString first = QStringLiteral("http://localhost:3000/");
    BrowserPaneSnapshot stored{sessionID(20), a.id(), first, QJsonObject{{"url", first}, {"zoom", 1.5}}};
    BrowserSession* browser = store.restoreBrowser(a, stored.id, QUrl(first));
    browser->setRestoredRecord(std::make_shared<const BrowserPaneSnapshot>(stored));

    const auto captured = [&] { return std::get<BrowserPaneSnapshot>(captureSnapshot(store).panes.constFirst()); };
    EXPECT_EQ(captured().url, first) << "still loading: the page asked for";
    webViews[0]->pageURL = QUrl(QStringLiteral("http://localhost:3000/next"));
    EXPECT_EQ(captured().url, QStringLiteral("http://localhost:3000/next"));
    EXPECT_EQ(captured().storedPayload.value("zoom").toDouble(), 1.5);

    BrowserSession* fresh = store.openBrowser(SplitAxis::vertical, a);
    EXPECT_EQ(std::get<BrowserPaneSnapshot>(captureSnapshot(store).panes.constLast()).url, std::nullopt)
        << "a blank pane has no address to save";
    EXPECT_TRUE(fresh->isBlank());
}

// A thread pane comes back from a restart as a live session holding its whole conversation
// (mode, model, cursor, usage), idle and with nothing still streaming, and it is saved from
// what it holds now, keys of its stored record this build does not read included.
TEST_F(Folders, AThreadPaneSurvivesARestartWithItsWholeConversation)
{
    SessionStoreServices services;
    services.terminals = std::make_shared<FakeTerminalFactory>();
    SessionStore before(std::nullopt, services);
    const Workspace a = workspace("a");
    ChatThread thread(CodingAgent::codex, QUuid::createUuid(), QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC));
    thread.setTitle(QStringLiteral("Port the parser"));
    thread.setMode(ChatRunMode::readOnly);
    thread.setResumeCursor(QStringLiteral("019a-cursor"));
    thread.setUsage({120, 45, 0.25});
    ChatItem reply;
    reply.id = QStringLiteral("m1-text-0");
    reply.kind = ChatItem::Kind::assistant;
    reply.text = QStringLiteral("Half an answ");
    reply.streaming = true;
    reply.createdAt = thread.createdAt();
    thread.setItems({reply});
    thread.setStatus(ChatThreadStatus::running);
    before.appendThread(new ThreadSession(a, sessionID(30), thread, CodingAgent::codex, QStringLiteral("and then?")));
    before.mutateLedger([&](TabLedger& ledger) { ledger.addTab(a.id(), sessionID(30)); });

    // Through the stored form, with a key of a later build inside the thread's object.
    AppSessionSnapshot stored = captureSnapshot(before);
    QJsonObject record = encodeSessionPaneRecord(stored.panes.first());
    QJsonObject payload = record.value("payload").toObject();
    QJsonObject threadObject = payload.value("thread").toObject();
    threadObject.insert("pinned", true);
    payload.insert("thread", threadObject);
    record.insert("payload", payload);
    auto decoded = decodeSessionPaneRecord(record);
    ASSERT_TRUE(decoded);
    stored.panes = {*decoded};

    const auto plan = restorePlan(stored, {a});
    ASSERT_TRUE(plan);
    SessionStore after(std::nullopt, services);
    SessionPersistenceController::applyPlan(*plan, after, {});
    ASSERT_EQ(after.threads().size(), 1);
    ThreadSession* restored = after.threads().first();
    EXPECT_EQ(restored->status(), ChatThreadStatus::idle);
    EXPECT_EQ(restored->draft(), QStringLiteral("and then?"));
    EXPECT_EQ(restored->provider(), CodingAgent(CodingAgent::codex));
    EXPECT_EQ(restored->thread().mode(), ChatRunMode::readOnly);
    EXPECT_EQ(restored->thread().resumeCursor(), QStringLiteral("019a-cursor"));
    EXPECT_EQ(restored->thread().usage(), thread.usage());
    // Stored mid-turn: what streamed is kept, and a note says the rest of the turn is lost.
    ASSERT_EQ(restored->thread().items().size(), 2);
    EXPECT_EQ(restored->thread().items()[0].text, reply.text);
    EXPECT_FALSE(restored->thread().items()[0].streaming);
    EXPECT_EQ(restored->thread().items()[1].kind, ChatItem::Kind::note);
    EXPECT_EQ(restored->thread().items()[1].text, ChatThread::kInterruptedTurnText);

    // Saved again from what the pane holds now.
    restored->startNewThread();
    const ThreadPaneSnapshot again = std::get<ThreadPaneSnapshot>(captureSnapshot(after).panes.first());
    EXPECT_EQ(again.thread.id, restored->thread().id());
    EXPECT_TRUE(again.thread.items.isEmpty());
    const QJsonObject savedThread = encodePanePayload(again).value("thread").toObject();
    EXPECT_EQ(savedThread.value("pinned"), QJsonValue(true));
    EXPECT_EQ(savedThread.value("mode"), QJsonValue("readOnly"));
    EXPECT_FALSE(savedThread.contains("resumeCursor"));
}
