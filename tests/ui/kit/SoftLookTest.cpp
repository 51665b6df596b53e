/*
 * Checks two parts of the kit by numbers and pixels. Spring parameters are run through a small
 * integrator written here and compared with the closed-form overshoot of a damped spring. Shadows
 * are examined first as bare template images, in whole device pixels, and then as a QML item drawn
 * in a test window and resized there. The integrator has to step as the consuming animation does,
 * or its overshoot and settling time say nothing about real motion.
 */
#include "ui/kit/SoftShadow.h"
#include "ui/kit/SpringMotion.h"

#include "support/ViewHarness.h"

#include <QElapsedTimer>
#include <QQuickItem>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

using namespace qv;
using qv::test::ViewHarness;

namespace {

// SpringAnimation's own step: a unit mass moved in 16 ms steps.
struct Stepped {
    double overshoot = 0;
    double settledAt = -1; // seconds until it stays within 1 % of the way
};

Stepped stepLikeSpringAnimation(const SpringAnimationParameters& p)
{
    // Starting at rest at 0 with the target at 1 makes every distance a fraction of the way, so
    // the overshoot compares directly with the formula.
    double x = 0, v = 0;
    const double to = 1;
    Stepped out;
    for (int i = 1; i <= 200; ++i) {
        // The velocity is updated first and the position then uses the new value. `spring` and
        // `damping` therefore act per step, and only the position line carries the 0.016 s.
        v = v + p.spring * (to - x) - p.damping * v;
        x += v * 0.016;
        out.overshoot = std::max(out.overshoot, x - to);
        // Leaving the 1 % band clears the time again, so the result is the start of the last stay
        // inside it. It remains -1 if the mass ends outside.
        if (std::abs(to - x) > 0.01)
            out.settledAt = -1;
        else if (out.settledAt < 0)
            out.settledAt = i * 0.016;
    }
    return out;
}

} // namespace

TEST(SpringMotion, ResponseAndDampingBecomeAStepperThatMovesLikeTheSpring)
{
    // The pane drag's target highlight: response 0.22 s, damping 0.82. A spring of that
    // damping overshoots by e^(−πζ/√(1−ζ²)) ≈ 1.1 % and settles within about 1.3 periods.
    const SpringAnimationParameters p = springAnimationParameters(0.22, 0.82);
    EXPECT_GT(p.damping, 0);
    EXPECT_LT(p.damping, 1);
    const Stepped s = stepLikeSpringAnimation(p);
    EXPECT_NEAR(s.overshoot, std::exp(-M_PI * 0.82 / std::sqrt(1 - 0.82 * 0.82)), 0.001);
    // A spring that never settles reports -1 and fails here. The upper bound leaves a little room
    // over 1.3 × 0.22 ≈ 0.29 s.
    EXPECT_GT(s.settledAt, 0.1);
    EXPECT_LT(s.settledAt, 0.3);

    const Stepped critical = stepLikeSpringAnimation(springAnimationParameters(0.3, 1));
    EXPECT_LT(critical.overshoot, 0.001) << "critically damped: no overshoot";

    // Nonsense in gives a stepper that still settles.
    for (auto [response, damping] : {std::pair{0.0, 0.8}, {-1.0, 2.0}, {0.22, -1.0}}) {
        const SpringAnimationParameters odd = springAnimationParameters(response, damping);
        EXPECT_TRUE(std::isfinite(odd.spring));
        EXPECT_GE(odd.damping, 0);
        EXPECT_LE(odd.damping, 1);
    }
    EXPECT_EQ(SpringMotion::parameters(0.22, 0.82).value("spring").toDouble(), p.spring);
}

TEST(SoftShadow, ABlurredShapeOrOnlyItsInsideInTheGivenColour)
{
    const QColor black(0, 0, 0, 87); // 0.34
    const auto drop = SoftShadow::makeTemplate({200, 26}, 13, 12, black, 1, 0, false, 1);
    // Long shapes are drawn at the shortest length that keeps the middle uniform.
    EXPECT_EQ(drop.shape, QSizeF(2 * (13 + 18) + 1, 26));
    // The 200 wide shape shrinks to 63, while the height of 26 is kept. The extra 36 is a margin
    // of 18 for the blur on both sides.
    EXPECT_EQ(drop.image.size(), QSize(63 + 36, 26 + 36));
    const QImage& img = drop.image;
    const int cx = img.width() / 2, cy = img.height() / 2;
    EXPECT_NEAR(qAlpha(img.pixel(cx, cy)), 0.34 * 255 * 0.6, 0.34 * 255 * 0.4) << "dense at the middle";
    EXPECT_EQ(qAlpha(img.pixel(0, 0)), 0) << "faded out by the edge of the image";
    // The shape's lower edge lies 13 below the centre, so this row is 6 pixels outside it and
    // still within the 18 pixel margin.
    EXPECT_GT(qAlpha(img.pixel(cx, cy + 13 + 6)), 0) << "spills past the shape";
    EXPECT_EQ(qRed(img.pixel(cx, cy)), 0);

    const QColor accent(10, 132, 255, 97); // 0.38
    QElapsedTimer made;
    made.start();
    const auto glow = SoftShadow::makeTemplate({400, 300}, 14, 18, accent, 0.14, 2, true, 2);
    EXPECT_EQ(glow.image.devicePixelRatio(), 2);
    const QImage& g = glow.image;
    // `spread` is in points and the image in device pixels, hence the factor 2. The result is the
    // column where the shape begins.
    const int edge = int(glow.spread * 2);
    EXPECT_EQ(qAlpha(g.pixel(edge - 3, g.height() / 2)), 0) << "nothing outside the shape";
    const int nearEdge = qAlpha(g.pixel(edge + 3, g.height() / 2));
    const int deep = qAlpha(g.pixel(g.width() / 2, g.height() / 2));
    EXPECT_GT(nearEdge, deep) << "brighter along the border than deep inside";
    EXPECT_GT(deep, 0) << "the faint fill glows too";
    const qint64 first = made.elapsed();
    made.restart();
    // Only the colour differs from the first call. The times are printed and not asserted, so a
    // slow machine cannot fail the test.
    SoftShadow::makeTemplate({400, 300}, 14, 18, accent.lighter(), 0.14, 2, true, 2);
    std::printf("pane glow template at pixel ratio 2: %lld ms the first time, %lld ms after\n",
                static_cast<long long>(first), static_cast<long long>(made.elapsed()));
}

TEST(SoftShadow, DrawsAroundItsItemAndFollowsItsSize)
{
    ViewHarness h(QSize(200, 120), Qt::white);
    ASSERT_TRUE(h.load(R"(
import QtQuick
import Qv.Kit
Item {
    width: 200; height: 120
    SoftShadow { objectName: "shadow"; x: 40; y: 40; width: 120; height: 40; radius: 20; blur: 12; color: "black" }
}
)")) << h.errors().toStdString();
    QImage shot = h.grab();
    EXPECT_LT(qGray(shot.pixel(100, 60)), 40) << "the shape's middle";
    EXPECT_LT(qGray(shot.pixel(100, 84)), 250) << "the blur spills below the item";
    EXPECT_EQ(qGray(shot.pixel(100, 110)), 255) << "and is gone 30 points away";
    auto* shadow = qobject_cast<QQuickItem*>(h.find("shadow"));
    shadow->setWidth(40);
    h.settle();
    shot = h.grab();
    // The item now ends at x = 80, which puts this pixel 50 points to its right, where the old
    // shape was dark.
    EXPECT_GT(qGray(shot.pixel(130, 60)), 200) << "narrowed without a new blur";
    h.saveShot("kit-soft-shadow");
}
