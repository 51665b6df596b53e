/*
 * Drives the launch wizard's model the way a form would and reads back its captions, list rows and
 * signals, with no view involved. A test calls make() first, because the fixture's helpers
 * dereference the wizard that make() creates. With an availability record that was never probed
 * the wizard offers its full agent list. The probe test instead runs a script in place of the
 * login shell and waits for the result to change both the offer and the selected agent. Within a
 * test the steps build on each other, since one wizard carries agent, count, preset and task
 * forward.
 */
#include "panes/launch/LaunchWizardModel.h"
#include "panes/launch/LaunchWizardSupport.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace qv;
using qv::test::workspaceAt;
using qv::test::ProbedTools;

namespace {

// A wizard over a workspace named "api", with both list models under a fatal tester.
class LaunchWizard : public testing::Test {
protected:
    // May be called repeatedly in one test, as the probe test does for each case: the old wizard
    // is replaced and both testers are rebuilt on the new list models. In Fatal mode a broken
    // item-model rule ends the whole test program, not just one expectation.
    void make(AgentAvailability* availability)
    {
        wizard = std::make_unique<LaunchWizardModel>(workspaceAt(QStringLiteral("/work/api")), nullptr, availability);
        agentsTester = std::make_unique<QAbstractItemModelTester>(&wizard->offeredAgents(),
                                                                  QAbstractItemModelTester::FailureReportingMode::Fatal);
        slotsTester = std::make_unique<QAbstractItemModelTester>(&wizard->previewSlots(),
                                                                 QAbstractItemModelTester::FailureReportingMode::Fatal);
    }

    // Flattens one role of the top-level rows into text, so a test can compare a whole column in
    // order. Values pass through toString(): a number role reads as "1", a bool as "true" or
    // "false", and a missing value as an empty string.
    QStringList column(QAbstractItemModel& model, int role) const
    {
        QStringList out;
        for (int row = 0; row < model.rowCount(); ++row)
            out << model.index(row, 0).data(role).toString();
        return out;
    }
    QStringList tooltips() { return column(wizard->previewSlots(), LaunchSlotsModel::TooltipRole); }
    QStringList pills() { return column(wizard->previewSlots(), LaunchSlotsModel::RoleLabelRole); }
    QStringList slotAgents() { return column(wizard->previewSlots(), LaunchSlotsModel::AgentRole); }
    QStringList offered() { return column(wizard->offeredAgents(), OfferedAgentsModel::RawValueRole); }

    std::unique_ptr<LaunchWizardModel> wizard;
    // Declared after wizard and so destroyed before it, while the list models they watch still
    // exist.
    std::unique_ptr<QAbstractItemModelTester> agentsTester, slotsTester;
};

// Compared as a whole list, so the order of the agents is part of the expectation, not only which
// ones are there.
const QStringList kAllAgents{"claude", "codex", "cursor", "gemini", "copilot", "droid", "opencode",
                             "deepseek", "grok", "amp", "antigravity", "aider", "shell"};

} // namespace

TEST_F(LaunchWizard, FirstPresentationIsSoloWithClaudeCodeAndOneSession)
{
    AgentAvailability unprobed;
    make(&unprobed);
    EXPECT_EQ(wizard->presetId(), "solo");
    EXPECT_EQ(wizard->agent(), CodingAgent::claude);
    EXPECT_EQ(wizard->count(), 1);
    EXPECT_EQ(wizard->countCaption(), "session");
    EXPECT_EQ(wizard->taskLabel(), QStringLiteral("TASK \u2014 OPTIONAL"));
    EXPECT_EQ(wizard->taskPlaceholder(), "What should it work on?");
    EXPECT_EQ(wizard->summary(), QStringLiteral("Solo \u00b7 1 session in api"));
    EXPECT_EQ(wizard->launchTitle(), "Launch Claude Code");
    EXPECT_EQ(wizard->workspacePath(), "/work/api");
    EXPECT_TRUE(wizard->showsTask());
    EXPECT_EQ(offered(), kAllAgents) << "every agent before the first probe";
    EXPECT_EQ(column(wizard->previewSlots(), LaunchSlotsModel::NumberRole), QStringList{"1"});
    EXPECT_EQ(slotAgents(), QStringList{"claude"});
    EXPECT_EQ(tooltips(), QStringList{"Starts with no prompt"});
    EXPECT_EQ(wizard->presets().size(), 4);
}

TEST_F(LaunchWizard, PresetsCountsAndTheTaskDriveThePreview)
{
    AgentAvailability unprobed;
    make(&unprobed);
    // Moves away from claude so that applyPreset("pair") below has both an agent and a count to
    // overwrite: gemini with 5 becomes claude with 2.
    wizard->selectAgent("gemini");
    wizard->selectCount(5);
    EXPECT_EQ(wizard->presetId(), "") << "5 is not Solo's count";
    EXPECT_EQ(wizard->summary(), QStringLiteral("Custom \u00b7 5 sessions in api"));
    EXPECT_EQ(wizard->launchTitle(), "Launch 5 sessions");

    wizard->applyPreset("pair");
    EXPECT_EQ(wizard->agent(), CodingAgent::claude);
    EXPECT_EQ(wizard->count(), 2);
    EXPECT_EQ(wizard->countCaption(), "parallel sessions");
    EXPECT_EQ(wizard->taskLabel(), QStringLiteral("TASK \u2014 GOES TO EVERY AGENT, OPTIONAL"));
    EXPECT_EQ(wizard->taskPlaceholder(), "What should they work on?");
    EXPECT_EQ(pills(), (QStringList{"", ""})) << "no pills without a task";
    wizard->setTask("add a health check");
    EXPECT_EQ(pills(), (QStringList{"builder", "reviewer"}));
    // Only the two ends of the prompt are pinned: the role's sentence comes first and the user's
    // task last. The text between them may change without breaking this test.
    EXPECT_TRUE(tooltips()[1].startsWith("Starts with: You are the reviewer."));
    EXPECT_TRUE(tooltips()[1].endsWith(" Task: add a health check"));

    // Selecting an agent keeps the preset; the count that matches it keeps it too.
    wizard->selectAgent("codex");
    wizard->selectCount(2);
    EXPECT_EQ(wizard->presetId(), "pair");
    // Another count makes the launch custom for good.
    wizard->selectCount(3);
    EXPECT_EQ(wizard->summary(), QStringLiteral("Custom \u00b7 3 sessions in api"));
    EXPECT_EQ(slotAgents(), (QStringList{"codex", "codex", "codex"}));
    // The task is still set here, so the pills are empty because the preset is gone, not because
    // there is nothing to work on.
    EXPECT_EQ(pills(), (QStringList{"", "", ""}));
    wizard->selectCount(2);
    EXPECT_EQ(wizard->presetId(), "");
    EXPECT_EQ(wizard->task(), "add a health check") << "presets and counts never touch the task";

    // Only spaces and line breaks count as no task.
    wizard->setTask(" \n\u2003 \n");
    // The task contains U+2003, an em space, so the blank check has to know Unicode white space;
    // trimming only ASCII spaces would leave a prompt behind.
    EXPECT_EQ(tooltips(), (QStringList{"Starts with no prompt", "Starts with no prompt"}));
    for (const LaunchSlot& slot : wizard->plannedSlots()) {
        // A blank task leaves the title unset rather than set to an empty string.
        EXPECT_EQ(slot.workTitle, std::nullopt);
    }
}

// Hiding the task also keeps it out of the planned prompt, yet the text itself survives, so going
// back to claude brings the same prompt back.
TEST_F(LaunchWizard, TheShellHidesTheTaskAndKeepsIt)
{
    AgentAvailability unprobed;
    make(&unprobed);
    wizard->setTask("run the tests");
    wizard->selectAgent("shell");
    EXPECT_FALSE(wizard->showsTask());
    EXPECT_EQ(wizard->launchTitle(), "Launch Terminal");
    EXPECT_EQ(tooltips(), QStringList{"Starts with no prompt"});
    EXPECT_EQ(wizard->task(), "run the tests");
    wizard->selectAgent("claude");
    EXPECT_TRUE(wizard->showsTask());
    EXPECT_EQ(tooltips(), QStringList{"Starts with: run the tests"});
}

TEST_F(LaunchWizard, TheAgentIsRepairedWhenTheProbeLands)
{
    const struct {
        const char* name;
        QList<std::pair<CodingAgent, QString>> tools;
        // When true, the probe has finished before the wizard is built, so there is no later
        // change to react to. When false, nothing here calls probe(), so appear() has to start it.
        bool probedBefore;
        QStringList offered;
        // In each row this is the first offered agent: gemini when gemini and amp are found, shell
        // when nothing is. The last row finds aider before claude and still expects claude first,
        // so the offer does not follow the probe's order.
        CodingAgent repaired;
    } cases[] = {
        {"only codex", {{CodingAgent::codex, "/x/codex"}}, false, {"codex", "shell"}, CodingAgent::codex},
        {"nothing installed", {}, false, {"shell"}, CodingAgent::shell},
        {"probed before the sheet", {{CodingAgent::gemini, "/x/gemini"}, {CodingAgent::amp, "/x/amp"}}, true,
         {"gemini", "amp", "shell"}, CodingAgent::gemini},
        {"claude installed", {{CodingAgent::aider, "/x/aider"}, {CodingAgent::claude, "/x/claude"}}, false,
         {"claude", "aider", "shell"}, CodingAgent::claude},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ProbedTools tools(c.tools);
        if (c.probedBefore) {
            ASSERT_TRUE(tools.probe());
        }
        make(tools.availability.get());
        wizard->appear();
        if (!c.probedBefore) {
            // Checked straight after appear(), before the test waits on the event loop for the
            // probe's answer.
            EXPECT_EQ(wizard->agent(), CodingAgent::claude) << "nothing changes before the probe";
            ASSERT_TRUE(qv::test::waitFor([&] { return tools.availability->hasProbed(); }));
        }
        EXPECT_EQ(offered(), c.offered);
        EXPECT_EQ(wizard->agent(), c.repaired);
        EXPECT_EQ(slotAgents(), QStringList{c.repaired.rawValue()});
        // The repair has to move the selection mark too: exactly one row may carry it, never the
        // old and the new agent together.
        EXPECT_EQ(column(wizard->offeredAgents(), OfferedAgentsModel::SelectedRole).count("true"), 1);
    }
}

TEST_F(LaunchWizard, CancelAsksTheHostAndStartsNothing)
{
    AgentAvailability unprobed;
    make(&unprobed);
    // Attached after make(), so the counts cover only what cancel() emits.
    QSignalSpy cancelled(wizard.get(), &LaunchWizardModel::cancelled);
    QSignalSpy launched(wizard.get(), &LaunchWizardModel::launched);
    wizard->cancel();
    EXPECT_EQ(cancelled.count(), 1);
    EXPECT_EQ(launched.count(), 0);
}
