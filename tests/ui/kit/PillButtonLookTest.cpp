#include "ui/kit/ColorConversion.h"
#include "ui/kit/Palette.h"
#include "ui/kit/PillButtonLook.h"

#include <gtest/gtest.h>

using namespace qv;

namespace {
void expectColor(const QColor& actual, const QColor& expected, const std::string& what)
{
    EXPECT_NEAR(actual.redF(), expected.redF(), 2e-3) << what;
    EXPECT_NEAR(actual.greenF(), expected.greenF(), 2e-3) << what;
    EXPECT_NEAR(actual.blueF(), expected.blueF(), 2e-3) << what;
    EXPECT_NEAR(actual.alphaF(), expected.alphaF(), 2e-3) << what;
}
} // namespace

TEST(PillButton, MetricsPerSize)
{
    const struct {
        ActionButtonSize size;
        double padding, font, height, radius;
    } cases[] = {
        {ActionButtonSize::row, 10, 12, 28, 6},
        {ActionButtonSize::regular, 14, 12.5, 32, 7},
        {ActionButtonSize::hero, 16, 13, 38, 10},
    };
    for (const auto& c : cases) {
        const ActionButtonMetrics m = actionButtonMetrics(c.size);
        EXPECT_EQ(m.sidePadding, c.padding);
        EXPECT_EQ(m.fontSize, c.font);
        EXPECT_EQ(m.height, c.height);
        EXPECT_EQ(m.cornerRadius, c.radius);
        EXPECT_EQ(actionButtonLabelPadding(c.size, false), c.padding);
        EXPECT_EQ(actionButtonLabelPadding(c.size, true), 0.0) << "full width has no side padding";
    }
}

TEST(PillButton, EffectiveHover)
{
    const struct {
        bool enabled;
        std::optional<bool> imposed;
        bool inside;
        bool hover;
    } cases[] = {
        {true, std::nullopt, false, false}, {true, std::nullopt, true, true},
        {true, false, true, false},         {true, true, false, true},
        {false, true, true, false},         {false, std::nullopt, true, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(actionButtonEffectiveHover(c.enabled, c.imposed, c.inside), c.hover)
            << c.enabled << " " << c.imposed.value_or(-1) << " " << c.inside;
    }
}

TEST(PillButton, StatesAtAGlance)
{
    for (const Palette* p : {&Palette::dark(), &Palette::light()}) {
        const std::string palette = p->isDark ? "dark " : "light ";
        struct Case {
            const char* name;
            PillButtonKind kind;
            bool hovering;
            double press;
            bool enabled;
            QColor text, fill, border;
            double opacity, scale;
        };
        const QColor none(Qt::transparent);
        const Case cases[] = {
            {"primary rest", PillButtonKind::primary, false, 0, true, Qt::white, p->accent, none, 1, 1},
            {"primary hovered", PillButtonKind::primary, true, 0, true, Qt::white,
             adjustBrightness(p->accent, 0.06), none, 1, 1},
            {"primary pressed", PillButtonKind::primary, true, 1, true, adjustBrightness(Qt::white, -0.05),
             adjustBrightness(p->accent, -0.05), none, 1, 0.97},
            {"primary disabled", PillButtonKind::primary, false, 0, false, Qt::white, p->accent, none, 0.45, 1},
            {"secondary rest", PillButtonKind::secondary, false, 0, true, p->textSecondary, p->chipFill,
             p->blockStroke, 1, 1},
            {"secondary hovered", PillButtonKind::secondary, true, 0, true,
             adjustBrightness(p->textPrimary, 0.06), adjustBrightness(p->hoverFill, 0.06),
             adjustBrightness(p->blockStroke, 0.06), 1, 1},
            {"secondary pressed at rest", PillButtonKind::secondary, false, 1, true,
             adjustBrightness(p->textSecondary, -0.05), adjustBrightness(p->chipFill, -0.05),
             adjustBrightness(p->blockStroke, -0.05), 1, 0.97},
            {"secondary disabled", PillButtonKind::secondary, false, 0, false, p->textSecondary, p->chipFill,
             p->blockStroke, 0.45, 1},
        };
        for (const Case& c : cases) {
            const PillButtonLook look = pillButtonLook(c.kind, *p, c.hovering, c.press, c.enabled);
            const std::string what = palette + c.name;
            expectColor(look.text, c.text, what + " text");
            expectColor(look.fill, c.fill, what + " fill");
            if (c.border.alpha() == 0)
                EXPECT_EQ(look.borderWidth, 0) << what;
            else {
                EXPECT_EQ(look.borderWidth, 1) << what;
                expectColor(look.border, c.border, what + " border");
            }
            EXPECT_DOUBLE_EQ(look.opacity, c.opacity) << what;
            EXPECT_DOUBLE_EQ(look.scale, c.scale) << what;
            EXPECT_EQ(look.fontWeight, c.kind == PillButtonKind::primary ? QFont::DemiBold : QFont::Medium);
        }
    }
}

TEST(PillButton, PressBlendsFromTheRestingBrightness)
{
    // Halfway through the press spring the pill sits halfway between hovered and pressed.
    const PillButtonLook half = pillButtonLook(PillButtonKind::primary, Palette::dark(), true, 0.5, true);
    EXPECT_NEAR(half.brightness, 0.005, 1e-9);
    EXPECT_NEAR(half.scale, 0.985, 1e-9);
    // A spring that overshoots never pushes the look past pressed.
    const PillButtonLook over = pillButtonLook(PillButtonKind::primary, Palette::dark(), false, 1.004, true);
    EXPECT_DOUBLE_EQ(over.scale, 0.97);
}
