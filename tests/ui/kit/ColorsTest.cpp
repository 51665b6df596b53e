#include "ui/kit/ColorConversion.h"
#include "ui/kit/RGB8.h"
#include "ui/kit/TerminalChrome.h"

#include <QSet>
#include <gtest/gtest.h>

using namespace qv;

TEST(RGB8, ConversionsTo16BitAndInterfaceColours)
{
    const struct {
        std::uint32_t hex;
        RGB16 wide;
    } cases[] = {
        {0x000000, {0x0000, 0x0000, 0x0000}},
        {0xFFFFFF, {0xFFFF, 0xFFFF, 0xFFFF}},
        {0x5C8FFF, {0x5C5C, 0x8F8F, 0xFFFF}},
        {0x010203, {0x0101, 0x0202, 0x0303}},
    };
    for (const auto& c : cases) {
        const RGB8 rgb = RGB8::fromHex(c.hex);
        EXPECT_EQ(toRGB16(rgb), c.wide) << std::hex << c.hex;
        const QColor color = toColor(rgb);
        EXPECT_EQ(color.rgba(), 0xFF000000u | c.hex) << std::hex << c.hex;
        EXPECT_FLOAT_EQ(color.redF(), rgb.r / 255.0f);
    }
}

TEST(RGB8, EqualityAndHashFollowTheComponentsInOrder)
{
    const RGB8 a{1, 2, 3}, same{1, 2, 3}, reversed{3, 2, 1};
    EXPECT_EQ(a, same);
    EXPECT_EQ(qHash(a), qHash(same));
    EXPECT_NE(a, reversed);
    EXPECT_EQ(QSet<RGB8>({a, same, reversed}).size(), 2);
}

TEST(TerminalChrome, TheTwoSetsAgreeWithThemselvesAndDifferInIdentity)
{
    const TerminalChrome& dark = TerminalChrome::dark();
    const TerminalChrome& light = TerminalChrome::light();
    EXPECT_EQ(dark.id, QStringLiteral("dark"));
    EXPECT_EQ(light.id, QStringLiteral("light"));
    EXPECT_FALSE(dark == light);

    for (const TerminalChrome* t : {&dark, &light}) {
        EXPECT_EQ(t->canvas, toColor(t->background)) << t->id.toStdString();
        EXPECT_EQ(t->ansi.size(), 16u);
    }
    EXPECT_EQ(dark.colorFgBg, QStringLiteral("15;0"));
    EXPECT_EQ(light.colorFgBg, QStringLiteral("0;15"));

    // The light set's "white" entries are dark so they stay legible on white.
    EXPECT_EQ(light.ansi[7], RGB8::fromHex(0x525252));
    EXPECT_EQ(light.ansi[15], RGB8::fromHex(0x0A0A0A));
    EXPECT_EQ(dark.ansi[4], RGB8::fromHex(0x5C8FFF));

    // A copy compares equal; changing any one ANSI entry breaks equality.
    TerminalChrome copy = dark;
    EXPECT_EQ(copy, dark);
    copy.ansi[15] = RGB8::fromHex(0xFAFAFB);
    EXPECT_FALSE(copy == dark);
}

TEST(TerminalChrome, SelectionTakesItsOwnOpacity)
{
    const QColor dark = TerminalChrome::dark().selectionColor();
    EXPECT_EQ(dark.rgb() & 0xFFFFFF, 0x5C8FFFu);
    EXPECT_NEAR(dark.alphaF(), 0.3, 1e-3);
    const QColor light = TerminalChrome::light().selectionColor();
    EXPECT_EQ(light.rgb() & 0xFFFFFF, 0x1D4ED8u);
    EXPECT_NEAR(light.alphaF(), 0.18, 1e-3);
}

TEST(ColorConversion, BrightnessShiftsComponentsClampsAndKeepsOpacity)
{
    const struct {
        QColor in;
        double delta;
        QColor expected;
    } cases[] = {
        {QColor::fromRgbF(0.5f, 0.2f, 0.0f), 0.06, QColor::fromRgbF(0.56f, 0.26f, 0.06f)},
        {QColor::fromRgbF(0.5f, 0.02f, 1.0f), -0.05, QColor::fromRgbF(0.45f, 0.0f, 0.95f)},
        {QColor::fromRgbF(1.0f, 1.0f, 1.0f, 0.06f), 0.06, QColor::fromRgbF(1.0f, 1.0f, 1.0f, 0.06f)},
        {QColor::fromRgbF(0.0f, 0.0f, 0.0f, 0.05f), 0.06, QColor::fromRgbF(0.06f, 0.06f, 0.06f, 0.05f)},
    };
    for (const auto& c : cases) {
        const QColor out = adjustBrightness(c.in, c.delta);
        EXPECT_NEAR(out.redF(), c.expected.redF(), 1e-3);
        EXPECT_NEAR(out.greenF(), c.expected.greenF(), 1e-3);
        EXPECT_NEAR(out.blueF(), c.expected.blueF(), 1e-3);
        EXPECT_NEAR(out.alphaF(), c.expected.alphaF(), 1e-3);
    }
}
