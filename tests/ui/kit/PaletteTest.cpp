#include "ui/kit/BrandColors.h"
#include "ui/kit/Palette.h"

#include "base/Preferences.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace qv;

namespace {
QString hexOf(const QColor& c)
{
    return c.name(QColor::HexArgb).toUpper();
}
} // namespace

TEST(Palette, TwoBuiltOnceInstancesWithTheirOwnTerminalAndCodeColours)
{
    EXPECT_EQ(&Palette::dark(), &Palette::dark());
    EXPECT_TRUE(Palette::dark().isDark);
    EXPECT_FALSE(Palette::light().isDark);
    EXPECT_EQ(Palette::dark().terminal, TerminalChrome::dark());
    EXPECT_EQ(Palette::light().terminal, TerminalChrome::light());
    EXPECT_EQ(Palette::dark().code, CodeChrome::dark());
    EXPECT_EQ(Palette::light().code, CodeChrome::light());
    EXPECT_FALSE(CodeChrome::dark() == CodeChrome::light());
}

TEST(Palette, OpacityColoursAreWhiteOrBlackAtTheirOpacity)
{
    // Spot checks of the three ways colours are written: opaque bytes, white/black at an
    // opacity, and clear.
    const Palette& d = Palette::dark();
    const Palette& l = Palette::light();
    EXPECT_EQ(hexOf(d.background), QStringLiteral("#FF0A0A0A"));
    EXPECT_EQ(hexOf(l.accent), QStringLiteral("#FF1D4ED8"));
    EXPECT_EQ(d.panelFill.alpha(), 0);
    EXPECT_EQ(d.blockStroke.rgb() & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_NEAR(d.blockStroke.alphaF(), 0.08, 1e-4);
    EXPECT_EQ(l.blockStroke.rgb() & 0xFFFFFF, 0u);
    EXPECT_NEAR(l.blockStroke.alphaF(), 0.12, 1e-4);
    EXPECT_NEAR(l.panelFill.alphaF(), 0.60, 1e-4);
    EXPECT_EQ(l.panelFill.rgb() & 0xFFFFFF, 0xFFFFFFu);
}

TEST(Palette, StoredAppearanceSelectsThePalette)
{
    EXPECT_EQ(&Palette::forStoredAppearance(QStringLiteral("light")), &Palette::light());
    for (const char* other : {"Light", "system", "", "dark"})
        EXPECT_EQ(&Palette::forStoredAppearance(QString::fromLatin1(other)), &Palette::dark()) << other;
    EXPECT_EQ(&Palette::forStoredAppearance(std::nullopt), &Palette::dark());

    QTemporaryDir dir;
    Preferences prefs(dir.filePath(QStringLiteral("preferences.json")));
    EXPECT_EQ(&Palette::forPreferences(prefs), &Palette::dark());
    prefs.setText(QStringLiteral("qvone.appearance"), QStringLiteral("light"));
    EXPECT_EQ(&Palette::forPreferences(prefs), &Palette::light());
}

TEST(Palette, PaneSurfaceIsLighterThanTheBackgroundInBothAppearances)
{
    for (const Palette* p : {&Palette::dark(), &Palette::light()}) {
        const QColor surface = paneSurfaceFill(*p);
        EXPECT_GT(surface.lightness(), p->background.lightness()) << p->isDark;
        EXPECT_EQ(surface.alpha(), 255);
    }
    EXPECT_EQ(hexOf(paneSurfaceFill(Palette::dark())), QStringLiteral("#FF141414"));
    EXPECT_EQ(hexOf(paneSurfaceFill(Palette::light())), QStringLiteral("#FFFAFAFA"));
}

TEST(BrandGradient, StopsPerCycleCount)
{
    const QColor deep = brandDeepBlue(), blue = brandBlue(), ice = brandIce(), sky = brandSky();
    const struct {
        int cycles;
        QList<double> locations;
        QList<QColor> colors;
    } cases[] = {
        {1, {0, 0.28, 0.5, 0.72, 1.0}, {deep, blue, ice, sky, deep}},
        {0, {0, 0.28, 0.5, 0.72, 1.0}, {deep, blue, ice, sky, deep}},
        {-3, {0, 0.28, 0.5, 0.72, 1.0}, {deep, blue, ice, sky, deep}},
        {2,
         {0, 0.14, 0.25, 0.36, 0.5, 0.64, 0.75, 0.86, 1.0},
         {deep, blue, ice, sky, deep, blue, ice, sky, deep}},
    };
    for (const auto& c : cases) {
        const auto stops = brandGradientStops(c.cycles);
        ASSERT_EQ(stops.size(), c.locations.size()) << c.cycles;
        for (qsizetype i = 0; i < stops.size(); ++i) {
            EXPECT_NEAR(stops[i].location, c.locations[i], 1e-12) << c.cycles << " stop " << i;
            EXPECT_EQ(stops[i].color, c.colors[i]) << c.cycles << " stop " << i;
        }
    }
    // Many cycles: still 1 + 4n stops, strictly ascending, ending exactly at 1.
    const auto many = brandGradientStops(7);
    ASSERT_EQ(many.size(), 29);
    for (qsizetype i = 1; i < many.size(); ++i)
        EXPECT_LT(many[i - 1].location, many[i].location);
    EXPECT_DOUBLE_EQ(many.back().location, 1.0);
}

TEST(BrandGradient, BrandColoursKeepTheirFractions)
{
    // Closer than one 8-bit step: 0.69 is not 176/255.
    EXPECT_NEAR(brandAmber().greenF(), 0.69, 5e-5);
    EXPECT_NEAR(brandSky().redF(), 0.22, 5e-5);
    EXPECT_NEAR(brandDeepBlue().blueF(), 0.85, 5e-5);
}
