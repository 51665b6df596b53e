#include "app/FlavorBadge.h"
#include "support/TestEnvironment.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace qv;

namespace {
QImage blueIcon(int side)
{
    QImage img(side, side, QImage::Format_ARGB32_Premultiplied);
    img.fill(QColor(0, 0, 255));
    return img;
}
} // namespace

TEST(FlavorBadge, OnlyDevIsBadged)
{
    const QImage icon = blueIcon(64);
    EXPECT_EQ(badgedDockIcon(icon, AppFlavor::standard), icon);
    EXPECT_EQ(badgedDockIcon(icon, AppFlavor::performance), icon);
    EXPECT_NE(badgedDockIcon(icon, AppFlavor::dev), icon);
}

TEST(FlavorBadge, AmberBandWithDarkTextAtTheGivenGeometry)
{
    // 200 × 200: band h = 44, inset x = 16, bottom y = 20, so the band spans rows 136..180
    // and columns 16..184, with corner radius 15.4.
    const QImage out = badgedDockIcon(blueIcon(200), AppFlavor::dev).convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(out.size(), QSize(200, 200));
    const QColor amber(251, 191, 36);
    EXPECT_EQ(out.pixelColor(40, 145), amber);
    EXPECT_EQ(out.pixelColor(170, 175), amber);
    EXPECT_EQ(out.pixelColor(100, 132), QColor(0, 0, 255)) << "above the band";
    EXPECT_EQ(out.pixelColor(100, 184), QColor(0, 0, 255)) << "below the band";
    EXPECT_EQ(out.pixelColor(10, 158), QColor(0, 0, 255)) << "left of the inset";
    EXPECT_EQ(out.pixelColor(17, 137), QColor(0, 0, 255)) << "outside the rounded corner";

    // The text is dark, centred on the band and stays inside it.
    int dark = 0;
    int minX = 200, maxX = 0, minY = 200, maxY = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x) {
            const QColor c = out.pixelColor(x, y);
            if (c.red() < 90 && c.green() < 90 && c.blue() < 90) {
                ++dark;
                minX = std::min(minX, x); maxX = std::max(maxX, x);
                minY = std::min(minY, y); maxY = std::max(maxY, y);
            }
        }
    ASSERT_GT(dark, 50);
    EXPECT_GE(minY, 136);
    EXPECT_LE(maxY, 180);
    EXPECT_NEAR((minX + maxX) / 2.0, 100.0, 4.0);
    EXPECT_NEAR((minY + maxY) / 2.0, 158.0, 5.0);
}

TEST(FlavorBadge, TheAppsOwnIconCarriesTheBadgeOnlyInDev)
{
    const QImage standard = applicationIcon(AppFlavor::standard, 256);
    const QImage dev = applicationIcon(AppFlavor::dev, 256);
    ASSERT_FALSE(standard.isNull());
    EXPECT_EQ(standard.size(), QSize(256, 256));
    // The tile fills the middle, the transparent margin stays at the corner.
    EXPECT_EQ(standard.pixelColor(128, 60).alpha(), 255);
    EXPECT_EQ(standard.pixelColor(2, 2).alpha(), 0);
    // Dev differs only by its band near the bottom edge.
    EXPECT_EQ(dev.pixelColor(128, 40), standard.pixelColor(128, 40));
    EXPECT_NE(dev.pixelColor(128, 186), standard.pixelColor(128, 186));
    EXPECT_EQ(applicationIcon(AppFlavor::performance, 256), standard);
    // Both marks load on their own too.
    EXPECT_FALSE(renderedIcon(QStringLiteral(":/qv/resources/LogoSymbol.svg"), 64).isNull());
    EXPECT_TRUE(renderedIcon(QStringLiteral(":/qv/resources/Missing.svg"), 64).isNull());

    // Kept beside the other screenshots for a look.
    const QString out = qv::test::binDir() + QStringLiteral("/../screenshots/app");
    QDir().mkpath(out);
    EXPECT_TRUE(standard.save(out + QStringLiteral("/app-icon.png")));
    EXPECT_TRUE(dev.save(out + QStringLiteral("/app-icon-dev.png")));
}
