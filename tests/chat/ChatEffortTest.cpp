#include "chat/ChatEffort.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace qv;

namespace {

ChatProviderOptionDescriptor levels(QStringList choiceIDs, ChatProviderOptionValue defaultValue)
{
    ChatProviderOptionDescriptor d;
    d.id = "effort";
    d.role = ChatProviderOptionRole::reasoning;
    d.label = "Reasoning";
    d.kind = ChatProviderOptionKind::select;
    for (const QString& id : choiceIDs)
        d.choices.append({id, id.toUpper(), "", false});
    d.defaultValue = std::move(defaultValue);
    return d;
}

using Value = ChatProviderOptionValue;

TEST(ChatEffortChoice, SelectedIdAndChoiceFallBackInOrder)
{
    const QStringList three{"low", "mid", "max"};
    struct Case {
        const char* name;
        ChatProviderOptionDescriptor option;
        QList<ChatProviderOptionSelection> selections;
        const char* id;
        std::optional<QString> choice;
    };
    const Case cases[] = {
        {"stored choice", levels(three, Value::string("mid")), {{"effort", Value::string("max")}}, "max", "MAX"},
        {"missing selection takes the default", levels(three, Value::string("mid")), {}, "mid", "MID"},
        {"another option's selection is ignored", levels(three, Value::string("mid")),
         {{"other", Value::string("max")}}, "mid", "MID"},
        // A select option refuses a switch value; the default stands.
        {"boolean on a select option", levels(three, Value::string("max")), {{"effort", Value::boolean(true)}}, "max",
         "MAX"},
        {"boolean default gives the first choice", levels(three, Value::boolean(false)), {}, "low", "LOW"},
        {"boolean default without choices gives nothing", levels({}, Value::boolean(false)), {}, "", std::nullopt},
        {"unknown id shows the first choice", levels(three, Value::string("gone")), {}, "gone", "LOW"},
        {"no choices", levels({}, Value::string("high")), {}, "high", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ChatEffortChoice::selectedID(c.option, c.selections), c.id) << c.name;
        const auto choice = ChatEffortChoice::selected(c.option, c.selections);
        EXPECT_EQ(choice ? std::optional(choice->label) : std::nullopt, c.choice) << c.name;
    }
}

TEST(ChatEffortChoice, AccessibilityStepsStopAtTheEndsAndWithoutAMatch)
{
    const QStringList three{"low", "mid", "max"};
    struct Case {
        const char* name;
        ChatProviderOptionDescriptor option;
        std::optional<QString> up;
        std::optional<QString> down;
    };
    const Case cases[] = {
        {"first", levels(three, Value::string("low")), "mid", std::nullopt},
        {"middle", levels(three, Value::string("mid")), "max", "low"},
        {"last", levels(three, Value::string("max")), std::nullopt, "mid"},
        {"no matching choice", levels(three, Value::string("gone")), std::nullopt, std::nullopt},
        {"no choices", levels({}, Value::string("gone")), std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ChatEffortChoice::stepped(c.option, {}, +1), c.up) << c.name;
        EXPECT_EQ(ChatEffortChoice::stepped(c.option, {}, -1), c.down) << c.name;
    }
}

TEST(ChatEffortGeometry, FiveStepsOnTheStandardTrack)
{
    using namespace ChatEffortGeometry;
    const double centres[] = {13, 79, 145, 211, 277};
    for (int i = 0; i < 5; ++i) {
        EXPECT_DOUBLE_EQ(thumbCenterX(290, 5, i), centres[i]);
        EXPECT_EQ(stepIndex(centres[i], 290, 5), i);
    }
    struct Case {
        double x;
        int step;
    };
    const Case presses[] = {{46, 1}, {45.9, 0}, {112, 2}, {-500, 0}, {0, 0}, {13, 0}, {290, 4}, {5000, 4}};
    for (const Case& c : presses)
        EXPECT_EQ(stepIndex(c.x, 290, 5), c.step) << c.x;
}

TEST(ChatEffortGeometry, FewStepsAndValuesThatAreNotFinite)
{
    using namespace ChatEffortGeometry;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_DOUBLE_EQ(thumbCenterX(290, 0, 0), 13);
    EXPECT_DOUBLE_EQ(thumbCenterX(290, 1, 0), 13);
    EXPECT_DOUBLE_EQ(thumbCenterX(10, 5, 4), 13); // a track narrower than the thumb
    EXPECT_EQ(stepIndex(200, 290, 0), 0);
    EXPECT_EQ(stepIndex(200, 290, 1), 0);
    EXPECT_EQ(stepIndex(nan, 290, 5), 0);
    EXPECT_EQ(stepIndex(inf, 290, 5), 0);
    EXPECT_EQ(stepIndex(-inf, 290, 5), 0);
    EXPECT_EQ(stepIndex(200, inf, 5), 0);
    EXPECT_EQ(stepIndex(200, nan, 5), 0);
    // A zero-width track still maps every position inside the steps.
    EXPECT_EQ(stepIndex(14, 0, 5), 4);
}

TEST(ChatEffortGeometry, LabelFillGaugeAndSweep)
{
    using namespace ChatEffortGeometry;
    // The value label follows the thumb and stops at either edge of the row.
    EXPECT_DOUBLE_EQ(valueLabelCenterX(290, 13, 40), 20);
    EXPECT_DOUBLE_EQ(valueLabelCenterX(290, 145, 40), 145);
    EXPECT_DOUBLE_EQ(valueLabelCenterX(290, 277, 40), 270);
    EXPECT_DOUBLE_EQ(fillWidth(13), 22);
    EXPECT_DOUBLE_EQ(fillWidth(145), 145);
    EXPECT_DOUBLE_EQ(gaugeLevel(2, 6), 0.5);
    EXPECT_DOUBLE_EQ(gaugeLevel(5, 6), 1);
    EXPECT_DOUBLE_EQ(gaugeLevel(0, 0), 1);
    EXPECT_DOUBLE_EQ(sweepBand(10), 16);
    EXPECT_DOUBLE_EQ(sweepBand(100), 35);
    EXPECT_DOUBLE_EQ(sweepBand(290), 40);
    EXPECT_NEAR(sweepOpacity(0), 0, 1e-12);
    EXPECT_NEAR(sweepOpacity(0.5), 0.38, 1e-12);
    EXPECT_NEAR(sweepOpacity(1), 0, 1e-12);
    EXPECT_DOUBLE_EQ(sweepOffset(100, 0), -35);
    EXPECT_DOUBLE_EQ(sweepOffset(100, 1), 100);
}

struct CountingHaptics final : HapticPerformer {
    int ticks = 0;
    void performAlignment() override { ++ticks; }
};

struct Stepper {
    CountingHaptics haptics;
    QList<int> commits;
    ChatEffortSteps steps;
    explicit Stepper(QStringList labels, int index = 0)
        : steps(std::move(labels), index)
    {
        steps.haptics = &haptics;
        steps.onCommit = [this](int i) { commits.append(i); };
    }
};

const QStringList kFive{"Low", "Medium", "High", "Extra High", "Max"};

TEST(ChatEffortSteps, ASlowDragCommitsEveryStepAndAJumpOnlyTheLast)
{
    Stepper slow(kFive);
    for (double x = 0; x <= 290; x += 5) {
        slow.steps.drag(x, 290);
        EXPECT_TRUE(slow.steps.isDragging());
    }
    slow.steps.release(290, 290);
    EXPECT_FALSE(slow.steps.isDragging());
    EXPECT_EQ(slow.commits, (QList<int>{1, 2, 3, 4}));
    EXPECT_EQ(slow.haptics.ticks, 4);
    EXPECT_EQ(slow.steps.sweep(), 4);

    Stepper jump(kFive);
    jump.steps.drag(0, 290);
    jump.steps.drag(290, 290);
    jump.steps.release(290, 290);
    EXPECT_EQ(jump.commits, QList<int>{4});
    EXPECT_EQ(jump.haptics.ticks, 1);
    EXPECT_EQ(jump.steps.sweep(), 1);
}

TEST(ChatEffortSteps, TheCurrentStepAndTheEndsCommitNothing)
{
    Stepper s(kFive, 2);
    s.steps.drag(145, 290);
    EXPECT_TRUE(s.steps.isDragging());
    s.steps.release(145, 290);
    EXPECT_TRUE(s.commits.isEmpty());

    Stepper ends(kFive, 4);
    ends.steps.drag(9000, 290);
    EXPECT_FALSE(ends.steps.increment());
    EXPECT_TRUE(ends.steps.decrement());
    EXPECT_TRUE(ends.steps.setIndex(-7)); // clamped to the first step
    EXPECT_FALSE(ends.steps.decrement());
    EXPECT_EQ(ends.commits, (QList<int>{3, 0}));
    EXPECT_EQ(ends.haptics.ticks, 2);
}

TEST(ChatEffortSteps, NoneOrOneChoiceNeverMoves)
{
    Stepper none({});
    none.steps.drag(200, 290);
    none.steps.increment();
    EXPECT_TRUE(none.commits.isEmpty());
    EXPECT_EQ(none.steps.valueLabel(), "Automatic");
    EXPECT_EQ(none.steps.firstLabel(), "Low");
    EXPECT_EQ(none.steps.lastLabel(), "Max");
    EXPECT_FALSE(none.steps.firstLabelShown());
    EXPECT_FALSE(none.steps.lastLabelShown());

    Stepper one({"Only"});
    one.steps.drag(280, 290);
    one.steps.increment();
    EXPECT_TRUE(one.commits.isEmpty());
    EXPECT_EQ(one.steps.valueLabel(), "Only");
    EXPECT_FALSE(one.steps.firstLabelShown());
    EXPECT_FALSE(one.steps.lastLabelShown());
}

TEST(ChatEffortSteps, EdgeLabelsHideAtTheirOwnEnd)
{
    struct Case {
        int index;
        bool first;
        bool last;
    };
    for (const Case& c : {Case{0, false, true}, Case{2, true, true}, Case{4, true, false}}) {
        ChatEffortSteps steps(kFive, c.index);
        EXPECT_EQ(steps.firstLabelShown(), c.first) << c.index;
        EXPECT_EQ(steps.lastLabelShown(), c.last) << c.index;
        EXPECT_EQ(steps.valueLabel(), kFive.at(c.index));
    }
    EXPECT_EQ(ChatEffortSteps(kFive, 9).valueLabel(), "Automatic");
}

} // namespace
