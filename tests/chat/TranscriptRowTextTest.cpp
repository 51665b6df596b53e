// The texts and clocks of the transcript's small rows: tool symbols, entry labels and
// arguments, status marks, the group caption, the elapsed time and the stepped pulse.
#include "chat/TranscriptRowText.h"

#include "ChatEventPrinters.h"

#include <QFile>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

using namespace qv;

namespace {

ChatItem entry(ChatItem::Kind kind, std::optional<QString> title, std::optional<QString> detail = std::nullopt)
{
    ChatItem i;
    i.id = QStringLiteral("x");
    i.kind = kind;
    i.title = std::move(title);
    i.detail = std::move(detail);
    return i;
}

} // namespace

TEST(WorkEntryText, SymbolsLabelsAndArguments)
{
    using K = ChatItem::Kind;
    const std::optional<QString> none;
    const struct {
        ChatItem item;
        const char* symbol;
        const char* label;
        std::optional<QString> argument;
    } cases[] = {
        {entry(K::tool, QStringLiteral("read"), QStringLiteral("src/a.cpp")), "eye", "Read", QStringLiteral("src/a.cpp")},
        {entry(K::tool, QStringLiteral("READ")), "eye", "READ", none},
        {entry(K::tool, QStringLiteral("Grep")), "eye", "Grep", none},
        {entry(K::tool, QStringLiteral("MultiEdit")), "square.and.pencil", "MultiEdit", none},
        {entry(K::tool, QStringLiteral("web_search")), "globe", "Web search", none},
        {entry(K::tool, QStringLiteral("Task")), "hammer", "Task", none},
        {entry(K::tool, QStringLiteral("Bash"), QStringLiteral("ls")), "terminal", "Bash", QStringLiteral("ls")},
        {entry(K::tool, QStringLiteral("mcp__quorvantel_plugins__search")), "wrench", "Search", none},
        {entry(K::tool, QStringLiteral("MCP_LOOKUP")), "bolt", "MCP LOOKUP", none},
        {entry(K::tool, QStringLiteral("memory_add")), "bolt", "Add memory", none},
        {entry(K::tool, QStringLiteral("mcp__quorvantel_agent__memory_add")), "wrench", "Add memory", none},
        {entry(K::tool, QStringLiteral("memory_search")), "bolt", "Memory search", none},
        {entry(K::tool, QStringLiteral("send_message")), "bolt", "Send message", none},
        {entry(K::tool, QStringLiteral("Blender__execute_blender_code")), "bolt", "Blender: execute code", none},
        {entry(K::tool, QStringLiteral("mcp__quorvantel_plugins__Gmail__send_email")), "wrench", "Gmail: send email", none},
        {entry(K::tool, QStringLiteral("Notion__notion")), "bolt", "Notion: notion", none},
        {entry(K::tool, QStringLiteral("mcp__x")), "wrench", "Mcp: x", none},
        {entry(K::tool, none, QStringLiteral("Tool")), "bolt", "Tool", none},
        {entry(K::tool, QStringLiteral("\u00dfeta")), "bolt", "SSeta", none},
        {entry(K::command, QStringLiteral("make -j3")), "terminal", "Run", QStringLiteral("make -j3")},
        {entry(K::command, QStringLiteral("Run")), "terminal", "Run", none},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WorkEntryText::symbolName(c.item), QString::fromUtf8(c.symbol)) << c.item.title.value_or(QString()).toStdString();
        EXPECT_EQ(WorkEntryText::label(c.item), QString::fromUtf8(c.label));
        EXPECT_EQ(WorkEntryText::argument(c.item), c.argument);
    }
    ChatItem named = entry(K::tool, none);
    named.toolName = QStringLiteral("Read");
    EXPECT_EQ(WorkEntryText::symbolName(named), QStringLiteral("bolt"));
}

TEST(WorkEntryText, StatusMarksAndTooltips)
{
    const struct {
        std::optional<ChatItemStatus> status;
        bool running;
        const char* mark;
        const char* tooltip;
    } cases[] = {
        {ChatItemStatus::completed, true, "checkmark", "Completed"},
        {ChatItemStatus::failed, false, "xmark", "Failed"},
        {ChatItemStatus::inProgress, true, "pulse", "Running"},
        {ChatItemStatus::inProgress, false, "minus", "Running"},
        {std::nullopt, true, "pulse", "Running"},
        {std::nullopt, false, "minus", "Running"},
    };
    for (const auto& c : cases) {
        ChatItem i = entry(ChatItem::Kind::tool, QStringLiteral("Read"));
        i.status = c.status;
        EXPECT_EQ(WorkEntryText::statusMark(i, c.running), QString::fromUtf8(c.mark));
        EXPECT_EQ(WorkEntryText::statusTooltip(i), QString::fromUtf8(c.tooltip));
    }
}

TEST(WorkEntryText, EverySymbolHasAnIcon)
{
    QFile table(QStringLiteral(QV_SYMBOLS_TABLE));
    ASSERT_TRUE(table.open(QIODevice::ReadOnly));
    std::set<QString> names;
    for (const QByteArray& line : table.readAll().split('\n'))
        if (!line.startsWith('#') && !line.trimmed().isEmpty())
            names.insert(QString::fromUtf8(line.simplified().split(' ').front()));
    for (const char* symbol : {"eye", "square.and.pencil", "globe", "hammer", "terminal", "wrench", "bolt", "checkmark",
                               "xmark", "minus", "chevron.down", "exclamationmark.circle"})
        EXPECT_TRUE(names.count(QString::fromUtf8(symbol))) << symbol;
}

TEST(WorkGroupCaption, CountsTheEarlierCalls)
{
    EXPECT_EQ(workGroupCaption(1, false), QString());
    EXPECT_EQ(workGroupCaption(2, false), QStringLiteral("+1 previous tool call"));
    EXPECT_EQ(workGroupCaption(5, false), QStringLiteral("+4 previous tool calls"));
    EXPECT_EQ(workGroupCaption(5, true), QStringLiteral("Show fewer tool calls"));
}

TEST(ElapsedText, SecondsMinutesAndHours)
{
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double seconds;
        const char* text;
    } cases[] = {
        {0.4, "0s"},   {-5, "0s"},         {59.9, "59s"},       {60, "1m"},    {65, "1m 5s"},
        {120, "2m"},   {3599, "59m 59s"},  {3600, "1h"},        {3659, "1h"},  {3660, "1h 1m"},
        {7325, "2h 2m"}, {std::nan(""), "0s"}, {inf, "0s"},     {-inf, "0s"},  {1e300, "2562047788015215h 30m"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(elapsedText(c.seconds), QString::fromUtf8(c.text)) << c.seconds;
}

TEST(WorkingCaption, CountsFromTheTurnsStart)
{
    const QDateTime start = QDateTime::fromMSecsSinceEpoch(1'800'000'000'000, Qt::UTC);
    EXPECT_EQ(workingCaption(std::nullopt, start), QStringLiteral("Working\u2026"));
    EXPECT_EQ(workingCaption(start, start.addSecs(65)), QStringLiteral("Working for 1m 5s"));
    EXPECT_EQ(workingCaption(start, start.addSecs(3659)), QStringLiteral("Working for 1h"));
    EXPECT_EQ(workingCaption(start, start.addSecs(3660)), QStringLiteral("Working for 1h 1m"));
    EXPECT_EQ(workingCaption(start, start.addSecs(-30)), QStringLiteral("Working for 0s"));
}

TEST(SteppedPulse, StepsEveryThirdOfASecondAndNeverFallsBelowHalf)
{
    // A cycle starts at 2001-01-01T00:00:00Z; every whole 2 s after it starts another one.
    const qint64 cycleStart = qint64(SteppedPulse::kReferenceOffset) * 1000 + 2'000 * 400'000LL;
    const double steps[] = {1.0, 5.0 / 6, 4.0 / 6, 3.0 / 6, 4.0 / 6, 5.0 / 6};
    for (double delay : {0.0, 0.2, 0.4}) {
        int changes = 0;
        double previous = -1;
        for (qint64 ms = 5; ms < 2'000; ms += 10) {
            const auto now = QDateTime::fromMSecsSinceEpoch(cycleStart + ms, Qt::UTC);
            const double opacity = SteppedPulse::opacity(now, delay);
            EXPECT_GE(opacity, 0.5);
            EXPECT_LE(opacity, 1.0);
            // The step that dot 0 shows `delay` later.
            const int step = int(std::floor((ms / 1000.0 + delay) * 3)) % 6;
            EXPECT_NEAR(opacity, steps[step], 1e-9) << "delay " << delay << " at " << ms << " ms";
            changes += previous >= 0 && opacity != previous;
            previous = opacity;
        }
        // Six steps over the cycle: five changes inside it, plus one where the delay wraps.
        EXPECT_LE(changes, 6);
        EXPECT_GE(changes, 5);
    }
    // Before 2001 the cycle carries on the same way.
    EXPECT_NEAR(SteppedPulse::opacity(QDateTime::fromMSecsSinceEpoch(0, Qt::UTC), 0), steps[0], 1e-9);
}
