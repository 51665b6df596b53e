/*
 * Checks the empty pane's launcher from three sides: which agents it offers around a probe, what a
 * launch does to a store, and how many card columns fit a width. A fake probe supplies the
 * installed tools, and the launcher's two models then split the agents into offered and missing
 * rows. The launch test goes through a menu whose openers are a recording store, so both the call
 * log and the resulting tab ledger can be compared. Each test builds its own launcher and shares
 * nothing with the others.
 */
#include "FakePaneAreaStore.h"
#include "FakeProbe.h"

#include "panes/area/EmptyPaneLauncher.h"
#include "terminal/agents/AgentAvailability.h"
#include "terminal/agents/AgentLaunchCache.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace qv;
using namespace std::chrono_literals;
using qv::test::FakePaneAreaStore;
using qv::test::FakeProbe;

namespace {

// Reads the rows in model order through the role a view would use, so comparing the result checks
// order as well as membership.
QStringList rawValues(const EmptyPaneAgentsModel& model)
{
    QStringList values;
    for (int row = 0; row < model.rowCount(); ++row)
        values << model.index(row).data(EmptyPaneAgentsModel::AgentRole).toString();
    return values;
}

// The result follows the order of allCases(), whatever the order of the excluded names, so it can
// be compared directly with a model's rows.
QStringList allBut(const QStringList& left)
{
    QStringList values;
    for (CodingAgent agent : CodingAgent::allCases())
        if (!left.contains(agent.rawValue()))
            values << agent.rawValue();
    return values;
}


} // namespace

TEST(EmptyPaneLauncher, OffersEveryAgentUntilTheProbeThenTheInstalledOnesAndTheShell)
{
    struct Case {
        const char* name;
        QStringList installed;
        QStringList offered;
        QString toggle;
    };
    QStringList every;
    for (CodingAgent agent : CodingAgent::allCases())
        every << agent.rawValue();
    // The shell is offered even when the probe doesn't report it, so it never counts as missing.
    // With 13 agents, codex and aider installed plus the shell make 3 offered, leaving "10 more";
    // with nothing installed the shell alone leaves 12.
    const Case cases[] = {
        {"none installed", {}, {"shell"}, "12 more not installed"},
        {"some installed", {"codex", "aider"}, {"codex", "aider", "shell"}, "10 more not installed"},
        {"all installed", allBut({"shell"}), every, "0 more not installed"},
    };
    for (const Case& c : cases) {
        // Declared before the launcher, which is handed a raw pointer to its availability, so the
        // probe is destroyed after it.
        FakeProbe probe(c.installed);
        EmptyPaneLauncher launcher;
        // Attached before the availability is set, so the testers watch the row changes the probe
        // causes and abort on a broken model signal.
        QAbstractItemModelTester offeredTester(launcher.installedAgents(), QAbstractItemModelTester::FailureReportingMode::Fatal);
        QAbstractItemModelTester missingTester(launcher.missingAgents(), QAbstractItemModelTester::FailureReportingMode::Fatal);
        launcher.setAvailability(probe.agents.get());
        EXPECT_EQ(rawValues(*launcher.installedAgents()), every) << c.name << ": all 13 before the probe";
        EXPECT_EQ(launcher.missingAgents()->rowCount(), 0) << c.name;
        EXPECT_FALSE(launcher.hasProbed());
        EXPECT_FALSE(launcher.launch(QStringLiteral("shell"))) << "cards are disabled before the probe";

        probe.run();
        EXPECT_TRUE(launcher.hasProbed());
        EXPECT_EQ(rawValues(*launcher.installedAgents()), c.offered) << c.name;
        EXPECT_EQ(rawValues(*launcher.missingAgents()), allBut(c.offered)) << c.name;
        EXPECT_EQ(launcher.toggleText(), c.toggle) << c.name;
    }
}

TEST(EmptyPaneLauncher, TheToggleRevealsMissingAgentsWithTheirHints)
{
    FakeProbe probe({"claude"});
    // Here the probe finishes before the launcher gets the availability, so the launcher has to
    // take up an answer that already exists instead of waiting for a change.
    probe.run();
    EmptyPaneLauncher launcher;
    launcher.setAvailability(probe.agents.get());
    EXPECT_EQ(launcher.toggleText(), "11 more not installed");
    EXPECT_EQ(launcher.toggleSymbol(), "chevron.down");
    launcher.toggleShowingAll();
    EXPECT_TRUE(launcher.showingAll());
    EXPECT_EQ(launcher.toggleText(), "Hide 11 not installed");
    EXPECT_EQ(launcher.toggleSymbol(), "chevron.up");
    launcher.toggleShowingAll();
    EXPECT_EQ(launcher.toggleText(), "11 more not installed");

    // With claude and the shell offered, codex is the first agent left in the missing model, at
    // row 0.
    const QModelIndex codex = launcher.missingAgents()->index(0);
    EXPECT_EQ(codex.data(EmptyPaneAgentsModel::AgentRole).toString(), "codex");
    EXPECT_EQ(codex.data(EmptyPaneAgentsModel::DisplayNameRole).toString(), CodingAgent(CodingAgent::codex).displayName());
    EXPECT_EQ(codex.data(EmptyPaneAgentsModel::InstallHintRole).toString(),
              CodingAgent(CodingAgent::codex).installHint().value_or(QString()));
    EXPECT_FALSE(launcher.launch(QStringLiteral("codex"))) << "a missing agent's card starts nothing";
}

TEST(EmptyPaneLauncher, OneClickGivesOneSessionOneTabAndOnePaneOpened)
{
    FakeProbe probe({"gemini"});
    probe.run();
    FakePaneAreaStore store;
    Workspace workspace;
    workspace.path = QStringLiteral("~/code/app");
    workspace.customName = QStringLiteral("Shop");
    NewPaneMenu menu;
    menu.workspace = workspace;
    menu.openers = &store;
    EmptyPaneLauncher launcher;
    launcher.setAvailability(probe.agents.get());
    launcher.setMenu(menu);
    EXPECT_EQ(launcher.heading(), "Start coding in Shop");

    ASSERT_TRUE(launcher.launch(QStringLiteral("gemini")));
    // The exact list also proves that nothing was opened twice. Adding the tab leaves no entry in
    // this log, so the ledger is checked separately below.
    EXPECT_EQ(store.calls, (QStringList{"terminal gemini -> 1", "web 1", "pane_opened terminal gemini"}));
    const QString expanded = QDir::homePath() + "/code/app";
    ASSERT_EQ(store.ledgerState.tabs(expanded).size(), 1) << "filed under the expanded path";
    EXPECT_EQ(store.ledgerState.activeTab(expanded)->focusedSessionID(), FakePaneAreaStore::paneID(1));

    // Without a custom name the heading falls back to the last path component, so /srv/site gives
    // "site".
    Workspace plain;
    plain.path = QStringLiteral("/srv/site");
    menu.workspace = plain;
    launcher.setMenu(menu);
    EXPECT_EQ(launcher.heading(), "Start coding in site");
}

TEST(EmptyPaneLauncher, GridsAreAdaptiveAndCapped)
{
    struct Case {
        qreal width;
        int installed;
        int missing;
    };
    // Zero width still gives one column. At 310 the installed grid has two columns while the
    // missing grid needs more room and gets its second by 470; 2000 shows that both stop at two.
    const Case cases[] = {{0, 1, 1}, {149, 1, 1}, {200, 1, 1}, {310, 2, 1}, {360, 2, 1}, {470, 2, 2}, {2000, 2, 2}};
    for (const Case& c : cases) {
        EXPECT_EQ(EmptyPaneLauncher::installedColumns(c.width), c.installed) << c.width;
        EXPECT_EQ(EmptyPaneLauncher::missingColumns(c.width), c.missing) << c.width;
    }
}
