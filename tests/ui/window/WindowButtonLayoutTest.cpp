#include "ui/window/TitlebarDoubleClick.h"
#include "ui/window/WindowButtonLayout.h"

#include <gtest/gtest.h>

using namespace qv;
using B = WindowButtonLayout::Button;
using Side = WindowButtonLayout::Side;

TEST(WindowButtonLayout, FollowsTheDesktopsSideAndOrder)
{
    struct Case {
        std::optional<QString> value;
        Side side;
        QList<B> order;
    };
    const QList<B> standard{B::minimize, B::maximize, B::close};
    const Case cases[] = {
        {std::nullopt, Side::trailing, standard},
        {QStringLiteral("appmenu:minimize,maximize,close"), Side::trailing, standard},
        {QStringLiteral(":close"), Side::trailing, {B::close}},
        {QStringLiteral("close,minimize,maximize:"), Side::leading, {B::close, B::minimize, B::maximize}},
        {QStringLiteral("close,maximize,minimize:appmenu"), Side::leading, {B::close, B::maximize, B::minimize}},
        {QStringLiteral("close:minimize"), Side::leading, {B::close, B::minimize}},
        {QStringLiteral(" close , close ,spacer:"), Side::leading, {B::close}},
        {QStringLiteral("appmenu:"), Side::trailing, standard},
        {QStringLiteral(""), Side::trailing, standard},
        {QStringLiteral("junk"), Side::trailing, standard},
    };
    for (const Case& c : cases) {
        const auto layout = WindowButtonLayout::fromDesktop(c.value);
        EXPECT_EQ(layout.side, c.side) << c.value.value_or(QStringLiteral("<none>")).toStdString();
        EXPECT_EQ(layout.order, c.order) << c.value.value_or(QStringLiteral("<none>")).toStdString();
    }
}

TEST(WindowButtonLayout, ButtonsSit23ApartFourteenInFromTheirEdgeCentredTwentyDown)
{
    WindowButtonLayout leading = WindowButtonLayout::fromDesktop(QStringLiteral("close,minimize,maximize:"));
    EXPECT_EQ(leading.buttonX(0, 1320), 14);
    EXPECT_EQ(leading.buttonX(1, 1320), 37);
    EXPECT_EQ(leading.buttonX(2, 1320), 60);
    EXPECT_EQ(leading.buttonY() + WindowButtonLayout::kButtonSize / 2, 20);
    EXPECT_EQ(leading.menuButtonY() + WindowButtonLayout::kMenuButtonSize / 2, 20);
    EXPECT_GT(leading.menuButtonX(1320), 60 + WindowButtonLayout::kButtonSize) << "on the inner side";

    WindowButtonLayout trailing;
    EXPECT_EQ(trailing.buttonX(2, 1320) + WindowButtonLayout::kButtonSize, 1320 - 14) << "close at the edge";
    EXPECT_EQ(trailing.buttonX(1, 1320) - trailing.buttonX(0, 1320), 23);
    EXPECT_EQ(trailing.buttonX(2, 920) + WindowButtonLayout::kButtonSize, 920 - 14) << "kept in place on resize";
    EXPECT_LT(trailing.menuButtonX(1320) + WindowButtonLayout::kMenuButtonSize, trailing.buttonX(0, 1320));
}

TEST(WindowButtonLayout, TitleBarContentStartsClearOfTheButtonsAndTheMenuButton)
{
    // Rows: the desktop's layout, the content inset on the leading and on the trailing side.
    const std::tuple<const char*, double, double> cases[] = {
        // Three buttons reach 74 from their edge and the menu button 108; 16 of clearance.
        {"appmenu:minimize,maximize,close", 14, 124},
        {"close,minimize,maximize:", 124, 14},
        {":close", 14, 78},
        {"close:", 78, 14},
    };
    for (const auto& [value, leading, trailing] : cases) {
        const auto layout = WindowButtonLayout::fromDesktop(QString::fromLatin1(value));
        EXPECT_EQ(layout.contentInset(Side::leading), leading) << value;
        EXPECT_EQ(layout.contentInset(Side::trailing), trailing) << value;
        // The menu button ends before the content starts on its side, whatever the width.
        const double menuEdge = layout.side == Side::leading ? layout.menuButtonX(1320) + WindowButtonLayout::kMenuButtonSize
                                                              : 1320 - layout.menuButtonX(1320);
        EXPECT_EQ(layout.contentInset(layout.side) - menuEdge, WindowButtonLayout::kContentClearance) << value;
    }
}

TEST(TitlebarDoubleClick, ExactValuesOnlyElseZoom)
{
    const std::pair<std::optional<QString>, TitlebarDoubleClick> cases[] = {
        {QStringLiteral("minimize"), TitlebarDoubleClick::minimize},
        {QStringLiteral("none"), TitlebarDoubleClick::none},
        {QStringLiteral("Minimize"), TitlebarDoubleClick::zoom},
        {QStringLiteral("None"), TitlebarDoubleClick::zoom},
        {QStringLiteral("toggle-maximize"), TitlebarDoubleClick::zoom},
        {std::nullopt, TitlebarDoubleClick::zoom},
    };
    for (const auto& [value, action] : cases)
        EXPECT_EQ(titlebarDoubleClickAction(value), action) << value.value_or(QStringLiteral("<none>")).toStdString();
}
