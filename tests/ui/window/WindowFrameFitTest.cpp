#include "ui/window/WindowFrameFit.h"

#include <gtest/gtest.h>

using namespace qv;

namespace {

const QSize kPreferred(1320, 820);
const QSize kMinimum(920, 720);

// A screen of `pixels` at `ratio`, in interface points, less a 32-point top panel.
QRect workArea(QSize pixels, int ratio)
{
    const QSize points = pixels / ratio;
    return QRect(0, 32, points.width(), points.height() - 32);
}

} // namespace

TEST(WindowFrameFit, TheFirstWindowFitsEveryScreenCentredWithAMinimumItCanHold)
{
    struct Case {
        QSize pixels;
        int ratio;
        QRect frame;
        QSize minimum;
    };
    const Case cases[] = {
        {{1600, 1000}, 1, QRect(140, 106, 1320, 820), kMinimum},
        {{1600, 1000}, 2, QRect(0, 32, 800, 468), QSize(800, 468)},
        {{2560, 1440}, 1, QRect(620, 326, 1320, 820), kMinimum},
        {{2560, 1440}, 2, QRect(0, 32, 1280, 688), QSize(920, 688)},
        {{1024, 600}, 1, QRect(0, 32, 1024, 568), QSize(920, 568)},
    };
    for (const Case& c : cases) {
        const QRect area = workArea(c.pixels, c.ratio);
        const WindowFrameFit fit = fitWindowFrame(area, kPreferred, kMinimum);
        SCOPED_TRACE(testing::Message() << c.pixels.width() << "x" << c.pixels.height() << "@" << c.ratio);
        EXPECT_EQ(fit.frame, c.frame);
        EXPECT_EQ(fit.minimum, c.minimum);
        EXPECT_TRUE(area.contains(fit.frame));
    }
}

TEST(WindowFrameFit, AStoredFrameKeepsItsPlaceOrComesBackInside)
{
    const QRect area(0, 32, 1600, 968);
    struct Case {
        const char* what;
        QRect stored;
        QRect frame;
    };
    const Case cases[] = {
        {"fits", QRect(100, 60, 1000, 760), QRect(100, 60, 1000, 760)},
        {"on a monitor to the right that is gone", QRect(2700, 200, 1000, 760), QRect(600, 200, 1000, 760)},
        {"above and left of the work area", QRect(-500, -40, 1000, 760), QRect(0, 32, 1000, 760)},
        {"larger than this screen", QRect(1400, 90, 2400, 1300), QRect(0, 32, 1600, 968)},
        {"smaller than the minimum", QRect(10, 40, 300, 200), QRect(10, 40, 920, 720)},
    };
    for (const Case& c : cases) {
        const WindowFrameFit fit = fitWindowFrame(area, kPreferred, kMinimum, c.stored);
        EXPECT_EQ(fit.frame, c.frame) << c.what;
        EXPECT_TRUE(area.contains(fit.frame)) << c.what;
    }
}

TEST(WindowFrameFit, StoredFramesReadBackAndJunkReadsAsNone)
{
    const QRect frame(-1200, 40, 1000, 700);
    EXPECT_EQ(decodeWindowFrame(encodeWindowFrame(frame)), frame);
    for (const char* junk : {"", "1,2,3", "a,b,c,d", "0,0,0,500", "0,0,10,-5", "1,2,3,4,5"})
        EXPECT_EQ(decodeWindowFrame(QString::fromLatin1(junk)), std::nullopt) << junk;
}

TEST(WindowFrameFit, AStoredFrameReopensOnTheScreenThatHoldsMostOfIt)
{
    const QList<QRect> screens{QRect(0, 0, 1920, 1080), QRect(1920, 0, 2560, 1440), QRect(-1280, 0, 1280, 1024)};
    const struct {
        const char* name;
        QRect frame;
        std::optional<qsizetype> screen;
    } cases[] = {
        {"inside the second", QRect(2100, 100, 1320, 820), 1},
        {"across the seam, mostly on the second", QRect(1700, 100, 1320, 820), 1},
        {"across the seam, mostly on the first", QRect(1000, 100, 1320, 820), 0},
        {"on the screen left of the first", QRect(-1200, 50, 1000, 800), 2},
        {"on a monitor since unplugged", QRect(5000, 100, 1320, 820), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(screenHoldingFrame(screens, c.frame), c.screen);
    }
    EXPECT_EQ(screenHoldingFrame({}, QRect(0, 0, 10, 10)), std::nullopt);
}
