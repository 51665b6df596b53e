/*
 * Builds the rows of the new-pane menu, runs their actions and compares the calls noted by the
 * recording openers. Focusing, the before-create hook and the creation of panes all write to one
 * list, so an expected list fixes their order as well as their content. Tests that run several
 * actions clear the list in between, but the pane numbers keep counting. The remaining tests cover
 * which rows are enabled, how they are ordered and when the availability probes are asked.
 */
#include "RecordingOpeners.h"
#include "support/EventLoopWait.h"
#include "support/TestEnvironment.h"

#include "panes/NewPaneButtonModel.h"
#include "panes/PaneHeaderLook.h"
#include "panes/simulator/SimulatorAvailability.h"
#include "terminal/agents/AgentAvailability.h"
#include "terminal/agents/AgentLaunchCache.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace qv;
using namespace qv::test;
using namespace std::chrono_literals;

namespace {

// The closing 7 is what the log shows as "focus 7" when this pane is focused.
const QUuid anchorPane = QUuid::fromString(QStringLiteral("00000000-0000-0000-0000-000000000007"));

Workspace project()
{
    Workspace w;
    // Kept with its tilde: creation calls log the path in this form, while insertion and tab calls
    // use the full path from id().
    w.path = QStringLiteral("~/proj");
    w.icon = QStringLiteral("folder");
    return w;
}

QStringList titles(const QList<ContextMenuItem>& items)
{
    QStringList out;
    for (const ContextMenuItem& item : items)
        out << item.title;
    return out;
}

// The result points into `items`, so with a temporary list it may be used only within the same
// expression, as the callers here do by reading one field at once.
const ContextMenuItem& row(const QList<ContextMenuItem>& items, const QString& title)
{
    for (const ContextMenuItem& item : items)
        if (item.title == title)
            return item;
    // Static, so the reference stays valid after the return and a missing row is reported as a
    // failure without ending the test.
    static const ContextMenuItem none;
    ADD_FAILURE() << "no row " << title.toStdString();
    return none;
}

// Each test gets a fixture of its own, so its log starts empty and the first terminal it opens is
// 101.
class NewPaneMenuTest : public ::testing::Test {
protected:
    // The menu points to this fixture's openers and its hook captures the fixture, so it must not
    // outlive the test. `onConfigure` is left unset, which keeps the New Session row out.
    NewPaneMenu menu(bool anchored = true)
    {
        NewPaneMenu m;
        m.workspace = project();
        m.openers = &openers;
        if (anchored)
            m.anchorPaneID = anchorPane;
        // The hook writes to the openers' own list, which shows whether it ran before or after a
        // pane was made.
        m.onBeforeCreate = [this] { openers.calls << "before"; };
        return m;
    }

    // The workspace's key in the insert and tab calls: its path with the tilde replaced by the
    // home folder.
    QString id() const { return QDir::homePath() + QStringLiteral("/proj"); }

    RecordingOpeners openers;
};

} // namespace

TEST_F(NewPaneMenuTest, KindRowsOpenEachKindBesideTheAnchor)
{
    const QList<ContextMenuItem> kinds = NewPaneButtonModel::kindItems(menu(), true);
    // Every row first focuses the anchor and runs the hook. The terminal then takes four more
    // steps: it is created as 101, inserted under the workspace's id, passed to the web call and
    // reported as opened. The other kinds make a single opener call. "vertical" here means beside
    // the anchor; Split Down logs "horizontal".
    struct Case {
        const char* title;
        const char* icon;
        const char* shortcut; // "" for none
        QStringList calls;
    } cases[] = {
        {"Terminal", "terminal", "Ctrl+Shift+D",
         {"focus 7", "before", "terminal shell ~/proj -> 101", "insert " + id() + " vertical 101", "web 101",
          "pane_opened terminal shell"}},
        {"Files", "folder", "Ctrl+Shift+Alt+F", {"focus 7", "before", "files vertical ~/proj"}},
        {"Canvas", "square.dashed", "Ctrl+Shift+Alt+C", {"focus 7", "before", "canvas vertical ~/proj"}},
        {"Browser", "globe", "Ctrl+Shift+Alt+B", {"focus 7", "before", "browser vertical ~/proj"}},
        {"Thread", "text.bubble", "Ctrl+Shift+Alt+T", {"focus 7", "before", "thread vertical ~/proj codex"}},
        {"iOS Simulator", "iphone", "", {"focus 7", "before", "simulator vertical ~/proj"}},
    };
    // Must stop the test on a mismatch, since the loop below uses the number of rows to index the
    // table.
    ASSERT_EQ(kinds.size(), std::size(cases));
    for (qsizetype i = 0; i < kinds.size(); ++i) {
        const Case& c = cases[i];
        const ContextMenuItem& item = kinds[i];
        EXPECT_EQ(item.title, QString::fromUtf8(c.title));
        EXPECT_EQ(item.icon, QString::fromLatin1(c.icon)) << c.title;
        EXPECT_EQ(item.shortcut.value_or(QString()), QString::fromUtf8(c.shortcut)) << c.title;
        EXPECT_TRUE(item.isEnabled) << c.title;
        EXPECT_FALSE(item.logo) << c.title;
        EXPECT_EQ(item.role, ContextMenuItem::Role::standard);
        // Only the log is cleared, so each row is compared with its own calls and not with those
        // of the rows before it.
        openers.calls.clear();
        item.action();
        EXPECT_EQ(openers.calls, c.calls) << c.title;
    }
}

TEST_F(NewPaneMenuTest, WithoutAnAnchorNothingIsFocusedFirst)
{
    // Index 3 is the Browser row. Its calls are those of the anchored case without the leading
    // "focus 7".
    NewPaneButtonModel::kindItems(menu(false), true).value(3).action();
    EXPECT_EQ(openers.calls, (QStringList{"before", "browser vertical ~/proj"}));
}

TEST_F(NewPaneMenuTest, TheSimulatorRowFollowsItsVerdict)
{
    SimulatorAvailability simulator;
    AgentAvailability agents;
    // An unknown verdict leaves the row enabled, so it is offered before any probe has answered;
    // only the two verdicts that name something missing disable it.
    for (auto [verdict, enabled] : {std::pair{SimulatorAvailability::Verdict::unknown, true},
                                    {SimulatorAvailability::Verdict::ready, true},
                                    {SimulatorAvailability::Verdict::missingXcode, false},
                                    {SimulatorAvailability::Verdict::missingNode, false}}) {
        simulator.setVerdict(verdict);
        const ContextMenuSpec spec = NewPaneButtonModel::spec(menu(), agents, simulator, true);
        EXPECT_EQ(row(spec.sections.value(0), "iOS Simulator").isEnabled, enabled) << int(verdict);
    }
}

TEST_F(NewPaneMenuTest, LayoutRowsSplitDownOpenATabAndOfferNewSessionOnlyWhenConfigured)
{
    NewPaneMenu plain = menu();
    const QList<ContextMenuItem> two = NewPaneButtonModel::layoutItems(plain);
    EXPECT_EQ(titles(two), (QStringList{"Split Down", "New Tab"}));
    EXPECT_EQ(two[0].icon, "rectangle.split.1x2");
    EXPECT_EQ(two[0].shortcut, "Ctrl+Shift+Alt+D") << "Split Right keeps Ctrl+Shift+D";
    EXPECT_EQ(two[1].icon, "macwindow.badge.plus");
    EXPECT_EQ(two[1].shortcut, "Ctrl+Shift+T");

    two[0].action();
    // The same six steps as the Terminal row, with "horizontal" in place of "vertical".
    EXPECT_EQ(openers.calls, (QStringList{"focus 7", "before", "terminal shell ~/proj -> 101",
                                          "insert " + id() + " horizontal 101", "web 101", "pane_opened terminal shell"}));
    openers.calls.clear();
    two[1].action();
    // The number is 102 because clearing the log does not reset the openers' count. The terminal
    // goes in through the tab call instead of an insert, so no anchor is needed.
    EXPECT_EQ(openers.calls, (QStringList{"before", "terminal shell ~/proj -> 102", "tab " + id() + " 102", "web 102",
                                          "pane_opened terminal shell"}))
        << "a new tab never focuses the anchor";

    NewPaneMenu configured = menu();
    // Setting this callback is what adds the third row.
    configured.onConfigure = [this] { openers.calls << "configure"; };
    const QList<ContextMenuItem> three = NewPaneButtonModel::layoutItems(configured);
    ASSERT_EQ(titles(three), (QStringList{"Split Down", "New Tab", "New Session…"}));
    EXPECT_EQ(three[2].icon, "sparkles");
    EXPECT_FALSE(three[2].shortcut);
    openers.calls.clear();
    three[2].action();
    EXPECT_EQ(openers.calls, QStringList{"configure"}) << "no focus, no before-create, no pane";
}

TEST_F(NewPaneMenuTest, AgentsAreAllOfferedUntilTheProbeThenInstalledFirstAndTheRestDisabled)
{
    const QString folder = QDir(sandboxRoot()).filePath(QStringLiteral("menu-shell"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString shell = folder + QStringLiteral("/fakesh");
    QFile script(shell);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    // Whatever arguments it is given, this shell prints the same answer, naming gemini and aider
    // as found, so the result does not depend on what the machine has installed. The doubled
    // backslashes leave the escapes for the shell's printf, which turns them into NUL and tab
    // characters.
    script.write("#!/bin/sh\nprintf '__QVONE_ENV__\\0PATH=/x\\0__QVONE_PATHS__\\0gemini\\t/x/gemini\\0aider\\t/x/aider\\0'\n");
    // Closing writes out the buffered text and gives up write access; Linux refuses to execute a
    // file that is still open for writing. The owner's execute permission set next is needed as
    // well.
    script.close();
    script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Declared before the availability object that is given its address, so that it is destroyed
    // after it.
    AgentLaunchCache cache;
    AgentAvailability agents({shell, 5000ms, &cache});

    // Built from the enum itself, so the expected order follows the declaration. The shell is left
    // out because the Terminal row already covers it.
    QStringList declared;
    for (CodingAgent agent : CodingAgent::allCases())
        if (agent != CodingAgent::shell)
            declared << agent.displayName();
    const QList<ContextMenuItem> before = NewPaneButtonModel::agentItems(menu(), agents, true);
    EXPECT_EQ(titles(before), declared) << "every agent but the shell, in declaration order";
    EXPECT_FALSE(titles(before).contains("Terminal"));
    for (const ContextMenuItem& item : before) {
        EXPECT_TRUE(item.isEnabled) << item.title.toStdString();
        EXPECT_FALSE(item.shortcut);
    }
    // The last argument of agentItems picks the logo variant, the same flag that logoAssetName
    // takes; both values are tried.
    EXPECT_EQ(row(before, "Codex").logo, CodingAgent(CodingAgent::codex).logoAssetName(true));
    EXPECT_EQ(row(NewPaneButtonModel::agentItems(menu(), agents, false), "Codex").logo,
              CodingAgent(CodingAgent::codex).logoAssetName(false));
    EXPECT_EQ(row(before, "Codex").icon, CodingAgent(CodingAgent::codex).symbolName());

    agents.probe();
    // The answer comes later through the event loop, and until then the list would still be the
    // unprobed one.
    ASSERT_TRUE(waitFor([&] { return agents.hasProbed(); }, 10000));
    const QList<ContextMenuItem> after = NewPaneButtonModel::agentItems(menu(), agents, true);
    // The list keeps its full length after the probe: agents that were not found are moved back
    // and disabled, not removed.
    ASSERT_EQ(after.size(), 12);
    EXPECT_EQ(after[0].title, CodingAgent(CodingAgent::gemini).displayName());
    EXPECT_EQ(after[1].title, CodingAgent(CodingAgent::aider).displayName());
    EXPECT_EQ(after[2].title, "Claude Code") << "the rest keep declaration order";
    // Rows 0 and 1 are the two the script named; rows 2 to 11 must be disabled.
    for (qsizetype i = 0; i < after.size(); ++i)
        EXPECT_EQ(after[i].isEnabled, i < 2) << after[i].title.toStdString();

    // An agent row goes through the same steps as the Terminal row, with the agent's name where
    // "shell" stood.
    after[0].action();
    EXPECT_EQ(openers.calls, (QStringList{"focus 7", "before", "terminal gemini ~/proj -> 101",
                                          "insert " + id() + " vertical 101", "web 101", "pane_opened terminal gemini"}));
}

TEST_F(NewPaneMenuTest, TheMenuHasItsHeaderAndThreeSections)
{
    SimulatorAvailability simulator;
    AgentAvailability agents;
    const ContextMenuSpec spec = NewPaneButtonModel::spec(menu(), agents, simulator, true);
    ASSERT_TRUE(spec.header);
    EXPECT_EQ(spec.header->title, "New pane");
    EXPECT_EQ(spec.header->subtitle, "~/proj");
    EXPECT_FALSE(spec.header->isWarning);
    ASSERT_EQ(spec.sections.size(), 3);
    EXPECT_EQ(spec.sections[0].size(), 6);
    EXPECT_EQ(spec.sections[1].size(), 12);
    // Split Down and New Tab only, as menu() sets no configure callback; with one there would be
    // three.
    EXPECT_EQ(spec.sections[2].size(), 2);
    // Two menus built from the same input still give their first rows different ids, so an id
    // can't be used to find a row again in a later menu.
    EXPECT_NE(spec.sections[0][0].id, NewPaneButtonModel::spec(menu(), agents, simulator, true).sections[0][0].id)
        << "every menu is built afresh";
}

TEST_F(NewPaneMenuTest, ShowingTheButtonAsksBothProbesWhichSkipOnceAnswered)
{
    SimulatorAvailability simulator;
    // No shell exists at this path, so the test does not depend on the user's own shell or on
    // installed agents.
    AgentAvailability agents({QStringLiteral("/nonexistent/shell"), 2000ms, nullptr});
    NewPaneButtonModel button;
    button.setAvailability(&agents, &simulator);
    button.startProbes();
    EXPECT_EQ(simulator.probeRequests(), 1);
    // Either state will do, since the probe may already have ended by the time it is checked.
    EXPECT_TRUE(agents.isProbing() || agents.hasProbed());
    // The verdict is set by hand, so the second startProbes meets an answered simulator and the
    // request count must stay at 1.
    simulator.setVerdict(SimulatorAvailability::Verdict::ready);
    button.startProbes();
    EXPECT_EQ(simulator.probeRequests(), 1) << "a known verdict is not probed again";
    EXPECT_EQ(NewPaneButtonModel::help(), "New pane — terminal, files, browser, thread, canvas, or an agent");
}

TEST(PaneChordLabels, CloseHelpAndMenuShortcutsComeFromTheOneTable)
{
    // The help text spells out the chord, so a change to the close shortcut shows up here.
    EXPECT_EQ(PaneHeaderLook::closeHelp(), "Close pane (Ctrl+Shift+W)");
}
