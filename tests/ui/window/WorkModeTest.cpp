#include "ui/window/WorkMode.h"

#include <gtest/gtest.h>

using namespace qv;

TEST(WorkMode, OnlyTheThreeExactRawValuesMakeAMode)
{
    const std::pair<QString, std::optional<WorkMode>> cases[] = {
        {QStringLiteral("agent"), WorkMode::agent},
        {QStringLiteral("code"), WorkMode::code},
        {QStringLiteral("chat"), WorkMode::chat},
        {QStringLiteral("Agent"), std::nullopt},
        {QStringLiteral(""), std::nullopt},
        {QStringLiteral(" code"), std::nullopt},
        {QStringLiteral("flow"), std::nullopt},
    };
    for (const auto& [raw, expected] : cases)
        EXPECT_EQ(workModeFromRawValue(raw), expected) << raw.toStdString();
}

TEST(WorkMode, SegmentsRunAgentCodeChatAndRoundTrip)
{
    ASSERT_EQ(allWorkModes().size(), 3u);
    EXPECT_EQ(allWorkModes()[0], WorkMode::agent);
    EXPECT_EQ(allWorkModes()[2], WorkMode::chat);
    for (WorkMode mode : allWorkModes()) {
        EXPECT_EQ(workModeFromRawValue(rawValue(mode)), mode);
        EXPECT_FALSE(title(mode).isEmpty());
        EXPECT_TRUE(help(mode).startsWith(title(mode) + QStringLiteral(" mode — ")));
    }
}
