// The tab rows' rules (title, dot, tooltip of each kind) and the drop side of tab reordering,
// on the landed stand-in sessions and plain values.
#include "panes/browser/FakeWebViewPort.h"
#include "ui/sidebar/BrowserTabRow.h"
#include "ui/sidebar/CanvasTabRow.h"
#include "ui/sidebar/FilesTabRow.h"
#include "support/FilesDocuments.h"
#include "ui/sidebar/ReorderDropDelegate.h"
#include "ui/sidebar/SessionTabRow.h"
#include "ui/sidebar/SimulatorTabRow.h"
#include "ui/sidebar/ThreadTabRow.h"
#include "panes/store/ThreadSessionFixture.h"

#include <QMimeData>

#include <gtest/gtest.h>

#include <memory>

using namespace qv;

namespace {

Workspace projectWorkspace()
{
    Workspace workspace;
    workspace.path = QStringLiteral("/srv/Näme with space");
    workspace.icon = QStringLiteral("folder");
    return workspace;
}

} // namespace

TEST(TabRowRules, TerminalRowsFollowTheActivityAndWhetherAnAgentRuns)
{
    struct Case {
        SessionActivity activity;
        bool agent;
        TabRowDot dot;
        const char* tooltip;
    };
    const Case cases[] = {
        {SessionActivity::makeExited(0), true, TabRowDot::statusIdle, "Done"},
        {SessionActivity::makeExited(2), false, TabRowDot::statusFailed, "Exited 2"},
        {SessionActivity::makeExited(-1), false, TabRowDot::statusFailed, "Exited -1"},
        {SessionActivity::of(SessionActivity::needsInput), true, TabRowDot::warning, "Needs you"},
        {SessionActivity::of(SessionActivity::idle), false, TabRowDot::statusIdle, "Ready"},
        {SessionActivity::of(SessionActivity::idle), true, TabRowDot::statusIdle, "Idle"},
        {SessionActivity::of(SessionActivity::working), true, TabRowDot::statusRunning, "Working"},
        {SessionActivity::of(SessionActivity::working), false, TabRowDot::statusRunning, "Running"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tooltip);
        const TabRowContent row = SessionTabRow::content(std::nullopt, QStringLiteral("zsh — ~/src"), c.activity, c.agent);
        EXPECT_EQ(row.title, "zsh — ~/src");
        EXPECT_EQ(row.dot, c.dot);
        EXPECT_EQ(row.tooltip, QString::fromUtf8(c.tooltip));
    }
}

TEST(TabRowRules, BrowserFailureWinsOverLoadingAndAnEmptyAddressReadsWebPane)
{
    QList<qv::test::FakeWebViewPort*> webViews;
    BrowserSession browser(projectWorkspace(), QUuid::createUuid(), std::nullopt, qv::test::fakeWebViews(webViews));
    qv::test::FakeWebViewPort* port = webViews.constFirst();
    TabRowContent row = BrowserTabRow::content(browser, std::nullopt);
    EXPECT_EQ(row.title, "Browser");
    EXPECT_EQ(row.dot, TabRowDot::statusIdle);
    EXPECT_EQ(row.tooltip, "Web pane");

    browser.load(QUrl(QStringLiteral("http://127.0.0.1:5173/docs?q=a b")));
    port->loading = true;
    port->client->loadingChanged();
    row = BrowserTabRow::content(browser, std::nullopt);
    EXPECT_EQ(row.dot, TabRowDot::statusRunning);
    EXPECT_EQ(row.tooltip, "http://127.0.0.1:5173/docs?q=a b");

    port->client->navigationFailed(port->minted, {false, QStringLiteral("Could not connect to the server.")});
    ASSERT_TRUE(browser.isLoading());
    EXPECT_EQ(BrowserTabRow::content(browser, std::nullopt).dot, TabRowDot::statusFailed);
    port->loading = false;
    port->client->loadingChanged();
    EXPECT_EQ(BrowserTabRow::content(browser, std::nullopt).dot, TabRowDot::statusFailed);
    browser.reload();
    EXPECT_EQ(BrowserTabRow::content(browser, std::nullopt).dot, TabRowDot::statusIdle);
}

TEST(TabRowRules, FilesRowWarnsOnlyForReadyUnsavedDocumentsAndIsTitledAfterTheSelection)
{
    FilesSession files(projectWorkspace(), QUuid::createUuid());
    TabRowContent row = FilesTabRow::content(files, std::nullopt);
    EXPECT_EQ(row.title, "Files");
    EXPECT_EQ(row.ownTitle, "Files");
    EXPECT_EQ(row.tooltip, "Files · Näme with space");
    EXPECT_EQ(row.dot, TabRowDot::statusIdle);

    // A document still loading with edited text is not unsaved.
    QList<FilesDocument> documents = test::readyDocuments({{QStringLiteral("README.md")},
                                                           {QStringLiteral("main.cpp"), true, QStringLiteral("src/main.cpp")}});
    documents[1].state = FilesDocumentState::loading();
    files.setOpenDocuments(documents);
    files.selectDocument(documents[0].id);
    row = FilesTabRow::content(files, std::nullopt);
    EXPECT_EQ(row.title, "README.md");
    EXPECT_EQ(row.dot, TabRowDot::statusIdle);
    EXPECT_EQ(row.tooltip, "Files · Näme with space") << "the tooltip never follows the selection";

    documents[1].state = FilesDocumentState::ready();
    files.setOpenDocuments(documents);
    EXPECT_EQ(FilesTabRow::content(files, std::nullopt).dot, TabRowDot::warning);
    documents[1].savedText = documents[1].text;
    files.setOpenDocuments(documents);
    EXPECT_EQ(FilesTabRow::content(files, std::nullopt).dot, TabRowDot::statusIdle) << "saved again";

    // Closing the selected document leaves the first one selected; closing the last, none.
    files.closeDocument(documents[0].id);
    EXPECT_EQ(FilesTabRow::ownTitle(files), "main.cpp");
    files.closeDocument(documents[1].id);
    EXPECT_EQ(FilesTabRow::ownTitle(files), "Files");
}

TEST(TabRowRules, SimulatorAndCanvasRows)
{
    SimulatorSession simulator(projectWorkspace(), QUuid::createUuid());
    TabRowContent row = SimulatorTabRow::content(simulator, std::nullopt);
    EXPECT_EQ(row.title, "iOS Simulator");
    EXPECT_EQ(row.tooltip, "Simulator · iOS Simulator");
    EXPECT_EQ(row.dot, TabRowDot::statusIdle);
    const std::pair<SimulatorSession::Phase, TabRowDot> phases[] = {
        {SimulatorSession::Phase::probing, TabRowDot::statusIdle},
        {SimulatorSession::Phase::startingHelper, TabRowDot::statusIdle},
        {SimulatorSession::Phase::booting, TabRowDot::statusIdle},
        {SimulatorSession::Phase::streaming, TabRowDot::statusRunning},
        {SimulatorSession::Phase::unavailable, TabRowDot::statusFailed},
        {SimulatorSession::Phase::failed, TabRowDot::statusFailed},
    };
    for (const auto& [phase, dot] : phases) {
        simulator.setPhase(phase);
        EXPECT_EQ(SimulatorTabRow::content(simulator, std::nullopt).dot, dot) << int(phase);
    }
    simulator.setDeviceName(QStringLiteral("iPhone 15 Pro"));
    row = SimulatorTabRow::content(simulator, std::nullopt);
    EXPECT_EQ(row.title, "iPhone 15 Pro");
    EXPECT_EQ(row.tooltip, "Simulator · iPhone 15 Pro");

    CanvasSession canvas(projectWorkspace(), QUuid::createUuid());
    row = CanvasTabRow::content(canvas, std::nullopt);
    EXPECT_EQ(row.title, "Canvas");
    EXPECT_EQ(row.dot, TabRowDot::statusIdle);
    EXPECT_EQ(row.tooltip, "Canvas · Näme with space");
}

TEST(TabRowRules, ACustomTitleWinsForEveryKindEvenEmptyButNeverChangesTheTooltip)
{
    const Workspace workspace = projectWorkspace();
    BrowserSession browser(workspace, QUuid::createUuid());
    FilesSession files(workspace, QUuid::createUuid());
    CanvasSession canvas(workspace, QUuid::createUuid());
    SimulatorSession simulator(workspace, QUuid::createUuid());
    for (const QString& custom : {QStringLiteral("Release checks"), QString()}) {
        const std::optional<QString> title = custom;
        const TabRowContent rows[] = {
            SessionTabRow::content(title, QStringLiteral("zsh"), SessionActivity::of(SessionActivity::idle), false),
            BrowserTabRow::content(browser, title),
            FilesTabRow::content(files, title),
            CanvasTabRow::content(canvas, title),
            SimulatorTabRow::content(simulator, title),
        };
        const QStringList tooltips{"Ready", "Web pane", "Files · Näme with space", "Canvas · Näme with space",
                                   "Simulator · iOS Simulator"};
        const QStringList own{"zsh", "Browser", "Files", "Canvas", "iOS Simulator"};
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(rows[i].title, custom) << i;
            EXPECT_EQ(rows[i].tooltip, tooltips[i]) << i;
            EXPECT_EQ(rows[i].ownTitle, own[i]) << i;
        }
    }
}

TEST(ReorderDrop, TheUpperHalfIsAboveAndTheMiddleAndAnUnmeasuredRowAreBelow)
{
    struct Case {
        double y, height;
        TabDropEdge edge;
    };
    const Case cases[] = {
        {0, 24, TabDropEdge::above},      {11.9, 24, TabDropEdge::above}, {12, 24, TabDropEdge::below},
        {23.9, 24, TabDropEdge::below},   {5, 0, TabDropEdge::below},     {0, 0, TabDropEdge::below},
        {-3, 24, TabDropEdge::above},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReorderDropDelegate::edgeAt(c.y, c.height), c.edge) << c.y << " of " << c.height;
}

TEST(ReorderDrop, ARowTakesOnlyTheRecordedTabsOwnDragAndNeverItself)
{
    const QUuid row = QUuid::createUuid();
    const QUuid dragged = QUuid::createUuid();
    const QUuid stale = QUuid::createUuid();
    std::unique_ptr<QMimeData> tabDrag(ReorderDropDelegate::payload(dragged));
    std::unique_ptr<QMimeData> ownDrag(ReorderDropDelegate::payload(row));
    std::unique_ptr<QMimeData> staleDrag(ReorderDropDelegate::payload(stale));
    QMimeData text;
    text.setText(dragged.toString(QUuid::WithoutBraces));
    QMimeData garbage;
    garbage.setData(QString::fromLatin1(ReorderDropDelegate::kMimeType), "not a uuid");

    struct Case {
        const char* what;
        bool armed;
        std::optional<QUuid> recorded;
        const QMimeData* data;
        bool taken;
    };
    const Case cases[] = {
        {"the recorded drag over an armed row", true, dragged, tabDrag.get(), true},
        {"a row that is not armed", false, dragged, tabDrag.get(), false},
        {"no drag recorded", true, std::nullopt, tabDrag.get(), false},
        {"text from another program carrying the id", true, dragged, &text, false},
        {"a private payload that is no tab id", true, dragged, &garbage, false},
        {"a drag other than the recorded one", true, dragged, staleDrag.get(), false},
        {"the row's own tab", true, row, ownDrag.get(), false},
        {"no data at all", true, dragged, nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::optional<TabDropEdge>> reported;
        std::vector<TabDropEdge> commits;
        const ReorderDropDelegate delegate({row, c.armed, c.recorded, 24},
                                           [&](std::optional<TabDropEdge> edge) { reported.push_back(edge); },
                                           [&](TabDropEdge edge) {
                                               commits.push_back(edge);
                                               return true;
                                           });
        EXPECT_EQ(delegate.entered(c.data, 3), c.taken);
        EXPECT_EQ(delegate.updated(c.data, 20), c.taken);
        EXPECT_EQ(delegate.perform(c.data, 20), c.taken);
        if (c.taken) {
            EXPECT_EQ(reported, (std::vector<std::optional<TabDropEdge>>{TabDropEdge::above, TabDropEdge::below, std::nullopt}));
            EXPECT_EQ(commits, std::vector<TabDropEdge>{TabDropEdge::below});
        } else {
            EXPECT_EQ(reported, std::vector<std::optional<TabDropEdge>>{std::nullopt}) << "only the cleared line";
            EXPECT_TRUE(commits.empty());
        }
    }
}

using ThreadTabRowRules = qv::test::ThreadSessionFixture;

// The row follows the conversation: its title, its status as the dot, "Working" while a
// turn runs or waits, else the provider by name; a custom title wins throughout.
TEST_F(ThreadTabRowRules, TitleDotAndTooltipFollowTheThread)
{
    using namespace qv::ChatEngineEvents;
    auto session = make(std::nullopt, CodingAgent::codex);
    const std::optional<QString> custom = QStringLiteral("Parser port");
    auto row = [&] { return ThreadTabRow::content(*session, std::nullopt); };

    EXPECT_EQ(row(), (TabRowContent{"Thread", TabRowDot::statusIdle, "Thread · Codex", "Thread"}));
    EXPECT_EQ(ThreadTabRow::content(*session, custom).title, *custom);

    sendTurn(*session);
    EXPECT_EQ(row().tooltip, QStringLiteral("Working"));
    EXPECT_EQ(row().dot, TabRowDot::statusRunning);
    PendingToolApproval approval;
    approval.id = QStringLiteral("ap");
    approval.toolName = QStringLiteral("Bash");
    engines->last()->deliver({ApprovalOpened{approval}});
    EXPECT_EQ(row().tooltip, QStringLiteral("Working"));
    EXPECT_EQ(row().dot, TabRowDot::warning);
    engines->last()->deliver({Error{QStringLiteral("tool crashed")}, Finished{false}});
    EXPECT_EQ(row().dot, TabRowDot::statusFailed);
    EXPECT_EQ(row().tooltip, QStringLiteral("Thread · Codex"));
    EXPECT_EQ(ThreadTabRow::content(*session, custom).title, *custom);
}
