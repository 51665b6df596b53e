/*
 * Checks the logic of a select panel without opening a window: which row is highlighted, how keys
 * become commands, how commands wait for their panel, where the panel is placed and what the list
 * model reports. ChatSelectState holds the rows and the highlight, and the model reads from it and
 * follows its changes. Key commands are values that are queued with a generation number and taken
 * out by that number. Placement and scroll offsets are plain calculations, tested with tables of
 * numbers.
 */
#include "ui/kit/ChatSelectKeyCommand.h"
#include "ui/kit/ChatSelectKeyboardProjection.h"
#include "ui/kit/ChatSelectPlacement.h"
#include "ui/kit/ChatSelectRowsModel.h"
#include "ui/kit/ChatSelectState.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace qv;

namespace {

// An empty title falls back to the id, so lists built from ids alone still have text to show and
// to search.
ChatSelectRow row(const QString& id, const QString& title = {}, bool selected = false)
{
    ChatSelectRow r;
    r.id = id;
    r.title = title.isEmpty() ? id : title;
    r.isSelected = selected;
    return r;
}

// The selected argument is an index into the ids; its default of -1 matches no row, so nothing is
// selected.
QList<ChatSelectRow> rows(std::initializer_list<const char*> ids, int selected = -1)
{
    QList<ChatSelectRow> list;
    int i = 0;
    for (const char* id : ids) {
        list.append(row(QString::fromUtf8(id), {}, i == selected));
        ++i;
    }
    return list;
}

// Turns a missing highlight into a text, so that a test can compare both cases the same way and a
// failure prints something readable. No test row may use this text as its id.
QString highlighted(const ChatSelectState& state)
{
    return state.highlighted().value_or(QStringLiteral("<none>"));
}

} // namespace

TEST(ChatSelectState, OpensOnTheSelectedRowElseTheFirstElseNothing)
{
    EXPECT_EQ(highlighted(ChatSelectState(rows({"a", "b", "c"}, 1))), "b");
    EXPECT_EQ(highlighted(ChatSelectState(rows({"a", "b", "c"}))), "a");
    EXPECT_EQ(highlighted(ChatSelectState({})), "<none>");
    ChatSelectState state(rows({"a"}), true);
    EXPECT_TRUE(state.appeared());
    // Nothing has placed the panel yet, so this is the anchor a state starts with.
    EXPECT_EQ(state.anchor(), ChatSelectState::GrowthAnchor::BottomLeading);
}

TEST(ChatSelectState, MovesWrapAndStartFromTheEnds)
{
    struct Case {
        const char* name;
        std::optional<QString> start; // none: clear the highlight first
        int step;
        QString expected;
    };
    // Steps count modulo the number of rows. From "a" at index 0 a step of -9 gives -9, and adding
    // 4 three times gives 3, which is "d". Without a highlight the size of the step does not
    // matter in these cases, just its direction, and 0 counts as forward.
    const Case cases[] = {
        {"down from the last wraps to the first", QStringLiteral("d"), 1, QStringLiteral("a")},
        {"up from the first wraps to the last", QStringLiteral("a"), -1, QStringLiteral("d")},
        {"down in the middle", QStringLiteral("b"), 1, QStringLiteral("c")},
        {"+1 without highlight lands on the first", std::nullopt, 1, QStringLiteral("a")},
        {"-1 without highlight lands on the last", std::nullopt, -1, QStringLiteral("d")},
        {"0 without highlight lands on the first", std::nullopt, 0, QStringLiteral("a")},
        {"a stale id counts as no highlight", QStringLiteral("gone"), 1, QStringLiteral("a")},
        {"a long step wraps more than once", QStringLiteral("a"), -9, QStringLiteral("d")},
    };
    for (const Case& c : cases) {
        ChatSelectState state(rows({"a", "b", "c", "d"}));
        // The highlight is cleared by naming an id that no row has. The cases without a start and
        // the stale id case therefore run through the same path.
        state.highlight(c.start.value_or(QStringLiteral("gone")));
        state.move(c.step);
        EXPECT_EQ(highlighted(state), c.expected) << c.name;
    }

    ChatSelectState empty({});
    // An empty list must neither change the highlight nor announce a change, so that listeners are
    // not woken for nothing.
    QSignalSpy changes(&empty, &ChatSelectState::highlightedChanged);
    empty.move(1);
    empty.move(-1);
    EXPECT_EQ(highlighted(empty), "<none>");
    EXPECT_EQ(changes.count(), 0);
}

TEST(ChatSelectState, JumpsSearchOnwardFromTheHighlightIgnoringCase)
{
    QList<ChatSelectRow> list{row("1", "Alpha"), row("2", "beta"), row("3", "Bravo")};
    ChatSelectState state(list);
    ASSERT_EQ(highlighted(state), "1");
    // The search starts after the highlighted row and wraps: "B" finds beta, the next "b" Bravo,
    // the one after that beta again. A text that matches nothing, or an empty one, leaves the
    // highlight alone. The final "a" stays on Alpha, because the match is at the start of the
    // title; beta and Bravo merely contain the letter.
    const std::pair<const char*, const char*> steps[] = {
        {"B", "2"}, {"b", "3"}, {"b", "2"}, {"z", "2"}, {"", "2"}, {"AL", "1"}, {"a", "1"},
    };
    for (const auto& [text, expected] : steps) {
        state.jump(QString::fromUtf8(text));
        EXPECT_EQ(highlighted(state), expected) << "jump " << text;
    }

    ChatSelectState none(list);
    none.highlight(QStringLiteral("gone"));
    none.jump(QStringLiteral("b"));
    EXPECT_EQ(highlighted(none), "2") << "without a highlight the search starts at the top";

    ChatSelectState empty({});
    empty.jump(QStringLiteral("a"));
    EXPECT_EQ(highlighted(empty), "<none>");
}

TEST(ChatSelectState, RepeatedIdsMeanTheFirstRow)
{
    // The highlight is an id and not an index, and looking an id up finds its first row. Here the
    // selected row is the third, but its id leads to index 0.
    QList<ChatSelectRow> list{row("x", "First"), row("y", "Middle"), row("x", "Second", true)};
    ChatSelectState state(list);
    EXPECT_EQ(highlighted(state), "x") << "the selected row's id";
    EXPECT_EQ(state.highlightedIndex(), 0) << "which is the first row's";
    EXPECT_EQ(state.highlightedRow()->title, "First");
    state.move(1);
    EXPECT_EQ(highlighted(state), "y");
    // The step goes from index 1 to index 2, whose id is "x" again, so the highlight ends on index
    // 0. Moving down can therefore never rest on the repeat.
    state.move(1);
    EXPECT_EQ(highlighted(state), "x");
    EXPECT_EQ(state.highlightedIndex(), 0) << "moving onto the repeat lands back on the first";
    // Just the third row's title starts with "s", so the jump does match the repeat, though the
    // highlight does not show it.
    state.jump(QStringLiteral("s"));
    EXPECT_EQ(state.highlightedIndex(), 0) << "a jump to the repeat highlights its id, meaning the first";

    state.highlight(QStringLiteral("gone"));
    // An id without a row yields no row at all, so callers have to test the result before reading
    // it.
    EXPECT_FALSE(state.highlightedRow().has_value());
}

TEST(ChatSelectKeyCommand, KeyMap)
{
    using C = ChatSelectKeyCommand;
    struct Case {
        const char* name;
        int key;
        Qt::KeyboardModifiers modifiers;
        QString text;
        std::optional<C> expected;
    };
    const Qt::KeyboardModifiers none;
    // Picking and arrow keys work here with a modifier held, and Shift turns Tab around. A jump is
    // stricter: Ctrl, Alt or Meta stops it, while Shift is allowed because it belongs to typing
    // capitals. What counts for a jump is the typed text and not the key code, so letters of other
    // scripts and combining marks work with an unknown key. An empty result means that the key is
    // no command of the panel.
    const Case cases[] = {
        {"Return", Qt::Key_Return, none, "\r", C::pick()},
        {"Enter", Qt::Key_Enter, Qt::KeypadModifier, "\r", C::pick()},
        {"Space", Qt::Key_Space, none, " ", C::pick()},
        {"Ctrl+Return still picks", Qt::Key_Return, Qt::ControlModifier, {}, C::pick()},
        {"Tab", Qt::Key_Tab, none, "\t", C::move(1)},
        {"Shift+Tab", Qt::Key_Tab, Qt::ShiftModifier, {}, C::move(-1)},
        {"Backtab", Qt::Key_Backtab, Qt::ShiftModifier, {}, C::move(-1)},
        {"Down", Qt::Key_Down, none, {}, C::move(1)},
        {"Up", Qt::Key_Up, Qt::AltModifier, {}, C::move(-1)},
        {"letter", Qt::Key_B, none, "b", C::jump("b")},
        {"Shift+letter jumps", Qt::Key_B, Qt::ShiftModifier, "B", C::jump("B")},
        {"digit", Qt::Key_7, none, "7", C::jump("7")},
        {"other script", Qt::Key_unknown, none, QStringLiteral("ж"), C::jump(QStringLiteral("ж"))},
        {"mark", Qt::Key_unknown, none, QStringLiteral("\u0301"), C::jump(QStringLiteral("\u0301"))},
        {"Ctrl+letter passes", Qt::Key_B, Qt::ControlModifier, "\x02", std::nullopt},
        {"Alt+letter passes", Qt::Key_B, Qt::AltModifier, "b", std::nullopt},
        {"Meta+letter passes", Qt::Key_B, Qt::MetaModifier, "b", std::nullopt},
        {"punctuation passes", Qt::Key_Period, none, ".", std::nullopt},
        {"Home passes", Qt::Key_Home, none, {}, std::nullopt},
        {"Page Down passes", Qt::Key_PageDown, none, {}, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(C::fromKey(c.key, c.modifiers, c.text), c.expected) << c.name;
}

TEST(ChatSelectKeyboardProjection, TakesOnlyItsOwnGenerationInOrder)
{
    ChatSelectKeyboardProjection projection;
    EXPECT_FALSE(projection.isActive());
    projection.reset(true);
    // The number names the panel generation a command was meant for. Commands of two generations
    // are mixed on purpose, to show that taking one skips over the other.
    projection.enqueue(1, ChatSelectKeyCommand::move(1));
    projection.enqueue(2, ChatSelectKeyCommand::jump("a"));
    projection.enqueue(1, ChatSelectKeyCommand::pick());
    // The commands come out in the order they went in, although one of another generation lay
    // between them.
    EXPECT_EQ(projection.take(1), (QList{ChatSelectKeyCommand::move(1), ChatSelectKeyCommand::pick()}));
    EXPECT_EQ(projection.pendingCount(), 1) << "another panel's key stays";
    EXPECT_TRUE(projection.take(1).isEmpty());
    // The command of generation 2 is still waiting at this point, so the count of 0 below shows
    // that a reset drops what is pending.
    projection.reset(false);
    EXPECT_FALSE(projection.isActive());
    EXPECT_EQ(projection.pendingCount(), 0);
}

TEST(ChatSelectPlacement, EveryEdgeAndCornerOfTheWindow)
{
    const QRectF window(0, 0, 1000, 700);
    const QSizeF panel(304, 200);
    const QSizeF trigger(120, 28);
    using A = ChatSelectState::GrowthAnchor;
    struct Case {
        const char* name;
        QPointF triggerAt;
        QPointF expected;
        A anchor;
    };
    // The panel keeps 12 from the trigger and 8 from the window's edges. Below a trigger at y 20
    // it starts at 20 + 28 + 12 = 60; above one at 650 it starts at 650 - 12 - 200 = 438. The
    // largest x is 1000 - 8 - 304 = 688. At y 452 the panel ends at 692, exactly on the margin; at
    // 453 it would end at 693 and so goes above.
    const Case cases[] = {
        {"top left: below, on the trigger's edge", {20, 20}, {20, 60}, A::TopLeading},
        {"top edge middle", {400, 8}, {400, 48}, A::TopLeading},
        {"top right: pulled in to the right margin", {900, 20}, {688, 60}, A::TopLeading},
        {"left edge: kept 8 inside", {0, 300}, {8, 340}, A::TopLeading},
        {"right edge", {990, 300}, {688, 340}, A::TopLeading},
        {"bottom left: above", {20, 650}, {20, 438}, A::BottomLeading},
        {"bottom edge middle", {400, 672}, {400, 460}, A::BottomLeading},
        {"bottom right", {900, 650}, {688, 438}, A::BottomLeading},
        {"exactly fits below", {20, 452}, {20, 492}, A::TopLeading},
        {"one point short below goes above", {20, 453}, {20, 241}, A::BottomLeading},
    };
    for (const Case& c : cases) {
        const auto p = ChatSelectPlacement::place(window, QRectF(c.triggerAt, trigger), std::nullopt, panel);
        EXPECT_EQ(p.frame, QRectF(c.expected, panel)) << c.name;
        EXPECT_EQ(p.anchor, c.anchor) << c.name;
        // The side and the anchor must agree: a panel below its trigger grows from its top, one
        // above it from its bottom.
        EXPECT_EQ(p.below, c.anchor == A::TopLeading) << c.name;
    }
}

TEST(ChatSelectPlacement, NoRoomEitherSideBoundaryWidthAndHeight)
{
    const QRectF window(0, 0, 800, 300);
    // Neither side holds 200: the side with more room wins, a tie goes below, then the
    // panel is clamped inside the margins.
    auto mid = ChatSelectPlacement::place(window, QRectF(10, 100, 100, 28), std::nullopt, QSizeF(304, 200));
    EXPECT_TRUE(mid.below) << "92 points above against 164 below";
    EXPECT_EQ(mid.frame.y(), 92) << "below, clamped to the bottom margin (292 - 200)";
    // There is 172 above and 84 below. Above, the panel would start at 180 - 12 - 200 = -32,
    // outside the window.
    auto low = ChatSelectPlacement::place(window, QRectF(10, 180, 100, 28), std::nullopt, QSizeF(304, 200));
    EXPECT_TRUE(low.below == false);
    EXPECT_EQ(low.frame.y(), 8) << "above, clamped to the top margin";
    // The trigger ends at 68, which leaves 224 below. That is enough for the 212 of panel and gap,
    // so nothing is clamped.
    auto high = ChatSelectPlacement::place(window, QRectF(10, 40, 100, 28), std::nullopt, QSizeF(304, 200));
    EXPECT_TRUE(high.below);
    EXPECT_EQ(high.frame.y(), 80) << "12 under the trigger, which still fits the margins";
    // A tie: the reference rectangle sits with equal room on both sides.
    auto tie = ChatSelectPlacement::place(window, QRectF(10, 136, 100, 28), std::nullopt, QSizeF(304, 200));
    EXPECT_TRUE(tie.below);

    // The boundary chooses the side; x still follows the trigger.
    const QRectF tall(0, 0, 1000, 700);
    const QRectF composer(200, 480, 600, 180);
    // Under the composer, which ends at 660, just 32 are left. Above it the panel starts at 480 -
    // 12 - 200 = 268. Measured from the trigger it would start at 388 and cover the composer.
    auto beside = ChatSelectPlacement::place(tall, QRectF(300, 600, 100, 28), composer, QSizeF(304, 200));
    EXPECT_FALSE(beside.below) << "no room under the composer";
    EXPECT_EQ(beside.frame, QRectF(300, 268, 304, 200)) << "12 over the composer, not over the trigger";

    // Wider than the window: the left margin wins.
    auto wide = ChatSelectPlacement::place(QRectF(0, 0, 250, 700), QRectF(100, 20, 80, 28), std::nullopt,
                                           QSizeF(304, 100));
    EXPECT_EQ(wide.frame.x(), 8);

    // Taller than the window: cut to the room between the margins and placed inside it.
    auto taller = ChatSelectPlacement::place(QRectF(0, 0, 800, 300), QRectF(10, 100, 100, 28), std::nullopt,
                                             QSizeF(304, 500));
    EXPECT_EQ(taller.frame, QRectF(10, 8, 304, 284));

    // An empty window stands in as 2000 by 2000.
    auto empty = ChatSelectPlacement::place(QRectF(), QRectF(1900, 1900, 80, 28), std::nullopt, QSizeF(304, 200));
    EXPECT_EQ(empty.frame, QRectF(1688, 1688, 304, 200));
}

TEST(ChatSelectRowsModel, PassesTheModelTesterAndMovesTheHighlightRole)
{
    // The id "a" appears twice so that the highlight role can be checked for lighting one row and
    // not both.
    QList<ChatSelectRow> list = rows({"a", "b", "c", "a"}, 2);
    list[1].agent = CodingAgent::codex;
    list[2].icon = QStringLiteral("folder");
    list[2].badge = QStringLiteral("New");
    list[2].sectionTitle = QStringLiteral("Recent");
    list[2].showsRuleBefore = true;
    ChatSelectState state(list);
    // The model is given a pointer to the state and reacts to its later changes, so the state is
    // declared first and outlives it.
    ChatSelectRowsModel model(&state);
    // Stays attached for the rest of the test, so the signals sent when the highlight moves are
    // checked against the model rules too. A violation ends the test program.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);

    ASSERT_EQ(model.rowCount(), 4);
    const auto at = [&](int r, int role) { return model.data(model.index(r), role); };
    EXPECT_EQ(at(1, ChatSelectRowsModel::AgentRole).toString(), "codex");
    // An agent is enough to count as a leading visual; row 0 has neither an agent nor an icon.
    EXPECT_TRUE(at(1, ChatSelectRowsModel::HasLeadingVisualRole).toBool());
    EXPECT_FALSE(at(0, ChatSelectRowsModel::HasLeadingVisualRole).toBool());
    EXPECT_EQ(at(2, ChatSelectRowsModel::BadgeRole).toString(), "New");
    EXPECT_EQ(at(2, ChatSelectRowsModel::SectionTitleRole).toString(), "Recent");
    EXPECT_TRUE(at(2, ChatSelectRowsModel::ShowsRuleBeforeRole).toBool());
    EXPECT_EQ(model.selectedIndex(), 2);
    EXPECT_EQ(model.highlightedIndex(), 2);
    EXPECT_TRUE(at(2, ChatSelectRowsModel::IsHighlightedRole).toBool());

    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    state.highlight(QStringLiteral("a"));
    ASSERT_EQ(changed.count(), 2) << "the row left and the row reached";
    // The third argument of dataChanged is the list of changed roles. Naming just the highlight
    // role spares a view from refreshing the rest of the row.
    EXPECT_EQ(changed.at(0).at(2).value<QList<int>>(), QList<int>{ChatSelectRowsModel::IsHighlightedRole});
    EXPECT_TRUE(at(0, ChatSelectRowsModel::IsHighlightedRole).toBool());
    EXPECT_FALSE(at(3, ChatSelectRowsModel::IsHighlightedRole).toBool()) << "a repeated id lights only the first";
    EXPECT_FALSE(at(2, ChatSelectRowsModel::IsHighlightedRole).toBool());

    ChatSelectState empty({});
    ChatSelectRowsModel emptyModel(&empty);
    QAbstractItemModelTester emptyTester(&emptyModel, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // Without rows the index is -1, which no row can have.
    EXPECT_EQ(emptyModel.highlightedIndex(), -1);
}

TEST(ChatSelectRowsModel, RevealOffsets)
{
    struct Case {
        const char* name;
        double current, view, itemY, itemH, content;
        bool centred;
        double expected;
    };
    // The largest offset is 1000 - 336 = 664. A row below the view scrolls just far enough to show
    // its bottom: 500 + 40 - 336 = 204. Centring puts the row's middle on the view's middle: 600 +
    // 20 - 168 = 452. For a row at 950 that gives 802, cut to 664, and for one at 40 it gives
    // -108, raised to 0.
    const Case cases[] = {
        {"already visible: no movement", 100, 336, 200, 40, 1000, false, 100},
        {"above the view: its top edge", 300, 336, 120, 40, 1000, false, 120},
        {"below the view: its bottom edge", 0, 336, 500, 40, 1000, false, 204},
        {"centred far down", 0, 336, 600, 40, 1000, true, 452},
        {"centred near the end stays within the content", 0, 336, 950, 40, 1000, true, 664},
        {"centred near the top stays at zero", 200, 336, 40, 40, 1000, true, 0},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(ChatSelectRowsModel::revealOffset(c.current, c.view, c.itemY, c.itemH, c.content, c.centred),
                         c.expected)
            << c.name;
}
