#include "autopilot/views/AutoPilotPill.h"
#include "autopilot/views/AutoPilotPopoverModel.h"

#include "AutoPilotFakes.h"
#include "account/AuthStore.h"
#include "notifications/AgentRunEventSubject.h"
#include "support/EventLoopWait.h"
#include "support/MemoryCredentialStore.h"
#include "ui/kit/BrandColors.h"
#include "ui/kit/Palette.h"
#include "ui/kit/SymbolTable.h"

#include <gtest/gtest.h>

using namespace qv;
using State = AutoPillState;

namespace {

QColor faded(QColor color, double opacity)
{
    color.setAlphaF(float(color.alphaF() * opacity));
    return color;
}

AutoPillInputs pill(AutoPilotPhase phase, AutoPilotMode mode = AutoPilotMode::complete, int turns = 0,
                    QString objective = {}, QString reason = {}, CodingAgent agent = CodingAgent::claude)
{
    AutoPillInputs in;
    in.phase = std::move(phase);
    in.mode = mode;
    in.turnsSent = turns;
    in.objective = std::move(objective);
    in.lastReason = std::move(reason);
    in.agent = agent;
    return in;
}

} // namespace

// Every state in every room, hovered or not, in both palettes.
TEST(AutoPilotPill, EachStateDrawsItsSymbolLabelAndColours)
{
    struct Row {
        AutoPilotPhase phase;
        AutoPilotMode mode;
        State state;
        QString symbol;
        QString label;
    };
    const Row rows[] = {
        {AutoPilotPhase::off(), AutoPilotMode::review, State::idle, "bolt.fill", "Auto"},
        {AutoPilotPhase::observing(), AutoPilotMode::review, State::running, "magnifyingglass", "Review"},
        {AutoPilotPhase::waiting(), AutoPilotMode::dream, State::running, "sparkles", "Dream"},
        {AutoPilotPhase::thinking(), AutoPilotMode::harden, State::deciding, "shield.lefthalf.filled", "Harden"},
        {AutoPilotPhase::observing(), AutoPilotMode::task, State::running, "text.cursor", "Auto"},
        {AutoPilotPhase::done("ok"), AutoPilotMode::complete, State::finished, "checkmark.seal.fill", "Done"},
        {AutoPilotPhase::stuck("no"), AutoPilotMode::complete, State::stopped, "exclamationmark.triangle.fill", "Stuck"},
    };
    for (const Row& row : rows)
        for (PaneRoom room : allPaneRooms)
            for (bool hovering : {false, true})
                for (const Palette* palette : {&Palette::dark(), &Palette::light()}) {
                    SCOPED_TRACE(testing::Message() << int(row.state) << " room " << int(room) << " hover " << hovering
                                                    << " dark " << palette->isDark);
                    AutoPillInputs in = pill(row.phase, row.mode, 2, {}, {}, CodingAgent::codex);
                    in.room = room;
                    in.hovering = hovering;
                    const AutoPillLook look = autoPillLook(in, *palette);
                    const bool live = row.state == State::running || row.state == State::deciding;
                    EXPECT_EQ(look.state, row.state);
                    EXPECT_EQ(look.symbol, row.symbol);
                    EXPECT_EQ(look.label, room == PaneRoom::roomy ? std::optional<QString>(row.label) : std::nullopt);
                    EXPECT_EQ(look.count, live ? std::optional<QString>("2") : std::nullopt);
                    EXPECT_EQ(look.chevron, row.state == State::idle && room == PaneRoom::roomy);
                    EXPECT_EQ(look.pulses, row.state == State::deciding);
                    EXPECT_EQ(look.ring, live);
                    switch (row.state) {
                    case State::running:
                    case State::deciding:
                        EXPECT_EQ(look.foreground, palette->textPrimary);
                        EXPECT_EQ(look.fill, faded(brandDeepBlue(), palette->isDark ? 0.28 : 0.10));
                        EXPECT_EQ(look.shadow, faded(brandBlue(), palette->isDark ? 0.45 : 0.22));
                        EXPECT_EQ(look.shadowRadius, 4);
                        EXPECT_EQ(look.borderWidth, 0);
                        break;
                    case State::idle:
                        EXPECT_EQ(look.foreground, hovering ? palette->textPrimary : palette->textFaint);
                        EXPECT_EQ(look.fill, hovering ? palette->hoverFill : QColor(Qt::transparent));
                        EXPECT_EQ(look.borderWidth, hovering ? 1 : 0);
                        EXPECT_EQ(look.shadowRadius, 0);
                        break;
                    case State::finished:
                    case State::stopped:
                        EXPECT_EQ(look.foreground, row.state == State::finished ? palette->statusRunning : palette->warning);
                        EXPECT_EQ(look.fill, palette->chipFill);
                        EXPECT_EQ(look.border, palette->blockStroke);
                        EXPECT_EQ(look.borderWidth, 1);
                        break;
                    }
                }
}

TEST(AutoPilotPill, TooltipsCountsAndTheOpenPopover)
{
    struct Row {
        const char* name;
        AutoPillInputs in;
        QString tooltip;
        std::optional<QString> count;
        QString value;
    };
    const Row rows[] = {
        {"task mode", pill(AutoPilotPhase::observing(), AutoPilotMode::task, 1, "Ship", "r"),
         "Auto (Custom task) is managing Claude Code", "1", "Ship"},
        {"no prompts yet", pill(AutoPilotPhase::waiting(), AutoPilotMode::review, 0, {}, "Watching the agent."),
         "Auto (Review) is managing Claude Code", std::nullopt, "Watching the agent."},
        {"deciding", pill(AutoPilotPhase::thinking(), AutoPilotMode::dream, 3), "Auto is deciding the next prompt", "3", ""},
        {"idle", pill(AutoPilotPhase::off()), "Auto — pick a mode and let AI drive this agent", std::nullopt, ""},
        {"finished", pill(AutoPilotPhase::done("x"), AutoPilotMode::complete, 4), "Auto finished — open for details",
         std::nullopt, ""},
        {"stopped", pill(AutoPilotPhase::stuck("x")), "Auto stopped — open for details", std::nullopt, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const AutoPillLook look = autoPillLook(row.in, Palette::dark());
        EXPECT_EQ(look.tooltip.toStdString(), row.tooltip.toStdString());
        EXPECT_EQ(look.count, row.count);
        EXPECT_EQ(look.accessibilityValue, row.value);
    }
    AutoPillInputs open = pill(AutoPilotPhase::off());
    open.open = true;
    const AutoPillLook look = autoPillLook(open, Palette::light());
    EXPECT_EQ(look.fill, Palette::light().hoverFill) << "an open popover keeps the hover look";
    EXPECT_EQ(look.foreground, Palette::light().textPrimary);

    AutoPilotPillModel shell;
    shell.setAgent(CodingAgent::shell);
    EXPECT_FALSE(shell.shown()) << "a plain shell pane has no pill";
}

namespace {

struct Popover : testing::Test {
    AgentRunEventSubject events;
    test::FakeAutoPilotClock clock;
    test::FakeAutoPilotPane pane;
    std::shared_ptr<test::FakeTurnService> service = std::make_shared<test::FakeTurnService>();
    AutoPilotController controller{&pane, service, events, {}, clock.clock()};
    std::unique_ptr<AuthStore> auth;
    AutoPilotPopoverModel model;

    void SetUp() override
    {
        auth = test::makeMemoryAuthStore();
        signIn();
        model.setController(&controller);
        model.setAuthStore(auth.get());
        model.setAgent(CodingAgent::claude);
    }
    void signIn()
    {
        test::signIn(*auth);
    }
    void finishRun(AutoPilotDecision decision)
    {
        clock.runUntil([&] { return service->pending() != nullptr; }, 60);
        service->reply(decision);
        clock.advance(0.2);
    }
};

} // namespace

TEST_F(Popover, ShowsOneContentByRunAndSignIn)
{
    using Content = AutoPilotPopoverModel::Content;
    EXPECT_EQ(model.content(), Content::modeList);
    model.pickMode("task");
    EXPECT_EQ(model.content(), Content::goalEntry);
    model.backToModes();
    auth->setPhase(AuthStore::Phase::signedOut);
    EXPECT_EQ(model.content(), Content::signedOut);
    auth->setPhase(AuthStore::Phase::restoring);
    EXPECT_EQ(model.content(), Content::signedOut);
    signIn();

    model.pickMode("dream");
    EXPECT_EQ(model.content(), Content::running);
    EXPECT_TRUE(model.continuous());
    EXPECT_EQ(model.modeTitle(), "Dream");
    model.stop();
    EXPECT_EQ(model.content(), Content::modeList) << "stopping returns to where it was engaged from";

    // Signing out ends a live run at once; the ended run shows whatever the sign-in state.
    model.pickMode("review");
    auth->signOut(AuthStore::SignOutReason::settings);
    EXPECT_EQ(model.content(), Content::stuck);
    EXPECT_EQ(model.statusText(), "Sign in to Quorvantel to use Auto.");
    model.acknowledge();
    EXPECT_EQ(model.content(), Content::signedOut);
    signIn();

    controller.engage(AutoPilotMode::review, {}, AutoPilotController::tokenProvider(auth.get()));
    finishRun(AutoPilotDecision{AutoPilotAction::stuck, {}, {}, {}, {}, 0, 0});
    EXPECT_EQ(model.content(), Content::stuck);
    EXPECT_EQ(model.statusText(), "Auto ended this run.");
    EXPECT_EQ(model.endedButtonLabel(), "Back to Auto");
    EXPECT_FALSE(model.continuous());
    model.acknowledge();
    EXPECT_EQ(controller.phase(), AutoPilotPhase::off());
    EXPECT_EQ(model.draft(), "") << "after a run in another mode the draft empties";
}

TEST_F(Popover, TheGoalEntryEngagesOnlyARealDraft)
{
    model.opened();
    model.pickMode("task");
    for (const QString& blank : {QString(), QString("  \n\t ")}) {
        model.setDraft(blank);
        EXPECT_FALSE(model.canEngage());
        model.engageDraft();
        EXPECT_EQ(controller.phase(), AutoPilotPhase::off());
    }
    model.setDraft("  Fix the flaky test  ");
    ASSERT_TRUE(model.canEngage());
    model.engageDraft();
    EXPECT_EQ(model.content(), AutoPilotPopoverModel::Content::running);
    EXPECT_EQ(controller.task(), "Fix the flaky test");
    EXPECT_EQ(model.objectiveCard(), "Fix the flaky test");
    EXPECT_TRUE(model.composing()) << "engaging leaves the goal entry as it was";
    model.stop();
    EXPECT_EQ(model.content(), AutoPilotPopoverModel::Content::goalEntry);
    EXPECT_EQ(model.draft(), "  Fix the flaky test  ");

    // Reopening after a task run fills an empty draft with the last task.
    model.setDraft({});
    model.opened();
    EXPECT_FALSE(model.composing());
    EXPECT_EQ(model.draft(), "Fix the flaky test");

    for (const auto& [reported, shown] : {std::pair{0.0, 32.0}, {20.0, 32.0}, {64.0, 64.0}, {300.0, 96.0}}) {
        model.setEditorHeight(reported);
        EXPECT_EQ(model.editorBoxHeight(), shown);
    }
}

TEST_F(Popover, CaptionAndCard)
{
    struct Row {
        int turns;
        int objectives;
        QString caption;
    };
    const Row rows[] = {{0, 0, "0 prompts sent"},
                        {1, 0, "1 prompt sent"},
                        {2, 1, "2 prompts sent · 1 objective done"},
                        {12, 3, "12 prompts sent · 3 objectives done"},
                        {1000, 2, "1000 prompts sent · 2 objectives done"}};
    for (const Row& row : rows)
        EXPECT_EQ(AutoPilotPopoverModel::progressCaption(row.turns, row.objectives), row.caption);

    EXPECT_EQ(model.objectiveCard(), "") << "no objective and no task: no card";
    controller.engage(AutoPilotMode::complete, {}, AutoPilotController::tokenProvider(auth.get()));
    EXPECT_EQ(model.objectiveCard(), "Working out what this agent was in the middle of.");
    finishRun(AutoPilotDecision{AutoPilotAction::complete, {}, "Shipped it.", {}, {}, 0, 0});
    EXPECT_EQ(model.content(), AutoPilotPopoverModel::Content::done);
    EXPECT_EQ(model.statusText(), "Shipped it.");
    EXPECT_EQ(model.endedButtonLabel(), "Run Auto again");

    // A store that is gone leaves the run to end as not signed in.
    controller.dismiss();
    model.pickMode("harden");
    auth.reset();
    EXPECT_EQ(model.content(), AutoPilotPopoverModel::Content::running);
    clock.advance(10);
    EXPECT_EQ(controller.phase(), AutoPilotPhase::stuck("Sign in to Quorvantel to use Auto."));
}

TEST_F(Popover, TheTokenFunctionPassesTheStoresOwnError)
{
    auth->setPhase(AuthStore::Phase::signedOut);
    auth->signOut(AuthStore::SignOutReason::settings);
    std::optional<Expected<AutoPilotController::Credentials, AutoPilotFailure>> result;
    AutoPilotController::tokenProvider(auth.get())([&](auto r) { result.emplace(std::move(r)); });
    ASSERT_TRUE(test::waitFor([&] { return result.has_value(); }, 2000));
    ASSERT_FALSE(*result);
    EXPECT_EQ(describe(result->error()), AuthStore::signedOutError().errorDescription());
}

TEST(AutoPilotSymbols, EverySymbolTheViewsNameIsDrawn)
{
    QStringList names{"bolt.fill", "checkmark.seal.fill", "exclamationmark.triangle.fill", "chevron.down", "chevron.left",
                      "stop.fill"};
    for (AutoPilotMode mode : AutoPilotModes::allCases())
        names << AutoPilotModes::icon(mode);
    for (const QString& name : std::as_const(names))
        EXPECT_FALSE(SymbolTable::resourcePath(name).isEmpty()) << name.toStdString();
}
