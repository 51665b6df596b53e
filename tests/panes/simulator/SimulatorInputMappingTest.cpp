// Input on the stream view as the helper hears it: where the image sits, points and deltas
// under each orientation, scrolling and the physical keys.
#include "panes/simulator/SimulatorInputMapping.h"

#include <gtest/gtest.h>

#include <linux/input-event-codes.h>

using namespace qv;
using namespace qv::SimulatorInputMapping;

namespace {

using O = SimulatorOrientation;

// Taller than wide, so a landscape orientation on this shape means the image still has to be
// turned; landscapeShape swaps the two sizes for a frame that already arrives turned.
SimulatorScreenConfig portraitShape(std::optional<O> o) { return {1170, 2532, o}; }
SimulatorScreenConfig landscapeShape(std::optional<O> o) { return {2532, 1170, o}; }

} // namespace

TEST(SimulatorInputMappingTest, TheImageIsFittedAndCentred)
{
    // The scale is the smaller of 400/100 and 200/200, which is 1. The 300 of width left over is
    // split evenly, so x is 150.
    EXPECT_EQ(imageRect({100, 200}, {400, 200}), QRectF(150, 0, 100, 200)) << "portrait frame in a wide pane";
    EXPECT_EQ(imageRect({200, 100}, {200, 400}), QRectF(0, 150, 200, 100));
    EXPECT_EQ(imageRect({1170, 2532}, {1170, 2532}), QRectF(0, 0, 1170, 2532));
    EXPECT_TRUE(imageRect({0, 0}, {400, 200}).isEmpty()) << "no frame yet";
    // A pane without width gives an empty rectangle, as a missing frame does.
    EXPECT_TRUE(imageRect({100, 200}, {0, 200}).isEmpty());

    const QRectF rect(150, 0, 100, 200);
    // Points outside the image are clamped on each axis by itself: (175, 250) gives (175 - 150) /
    // 100 = 0.25 across, while 250 / 200 is held at 1.
    const std::pair<QPointF, QPointF> points[] = {
        {{150, 0}, {0, 0}}, {{250, 200}, {1, 1}}, {{200, 100}, {0.5, 0.5}},
        {{0, -50}, {0, 0}}, {{900, 900}, {1, 1}}, {{175, 250}, {0.25, 1}}};
    for (const auto& [at, expected] : points)
        EXPECT_EQ(*normalizedPoint(at, rect), expected) << at.x() << "," << at.y();
    // An empty rectangle yields no point at all, not a clamped one.
    EXPECT_FALSE(normalizedPoint({1, 1}, QRectF()));

    // The limit itself belongs to the edge: 0.93 counts, anything just short of it does not.
    EXPECT_EQ(edgeForTouchAt({0.5, 0.93}), SimulatorControl::kBottomEdge);
    EXPECT_EQ(edgeForTouchAt({0.5, 0.9299}), std::nullopt);
}

TEST(SimulatorInputMappingTest, OrientationTurnsPointsAndDeltas)
{
    struct Row {
        const char* what;
        std::optional<SimulatorScreenConfig> config;
        QPointF point, delta;
    };
    // The components differ in size, and the delta in sign too, so a swapped axis or a wrong sign
    // shows up in the result.
    const QPointF p(0.2, 0.3), d(0.05, -0.1);
    // Landscape left on a portrait image maps (x, y) to (y, 1 - x), so (0.2, 0.3) becomes (0.3,
    // 0.8). Deltas turn the same way but without the offset: (dx, dy) becomes (dy, -dx). An image
    // that is already wide is left alone.
    const Row rows[] = {
        {"no configuration", std::nullopt, p, d},
        {"no orientation", portraitShape(std::nullopt), p, d},
        {"portrait", portraitShape(O::portrait), p, d},
        {"upside down", portraitShape(O::portraitUpsideDown), {0.8, 0.7}, {-0.05, 0.1}},
        {"landscape left, portrait image", portraitShape(O::landscapeLeft), {0.3, 0.8}, {-0.1, -0.05}},
        {"landscape right, portrait image", portraitShape(O::landscapeRight), {0.7, 0.2}, {0.1, 0.05}},
        {"landscape left, landscape image", landscapeShape(O::landscapeLeft), p, d},
        {"landscape right, landscape image", landscapeShape(O::landscapeRight), p, d},
    };
    for (const Row& row : rows) {
        const QPointF point = orientedPoint(p, row.config), delta = orientedDelta(d, row.config);
        // Sums such as 1 - 0.2 are not exact in binary, hence the tolerance.
        EXPECT_NEAR(point.x(), row.point.x(), 1e-12) << row.what;
        EXPECT_NEAR(point.y(), row.point.y(), 1e-12) << row.what;
        EXPECT_NEAR(delta.x(), row.delta.x(), 1e-12) << row.what;
        EXPECT_NEAR(delta.y(), row.delta.y(), 1e-12) << row.what;
    }
    EXPECT_EQ(touchMessage(SimulatorTouchType::begin, std::nullopt, {0, 0}, portraitShape(O::landscapeLeft)),
              encodeTouchMessage(SimulatorTouchType::begin, std::nullopt, 0, 1)) << "the top left goes as (0, 1)";
}

TEST(SimulatorInputMappingTest, ScrollingByLinesAndByPixels)
{
    const QRectF rect(0, 0, 200, 400);
    // 120 of angle make 40 pixels, and 40 / 400 of the image height is 0.1.
    EXPECT_EQ(scrollMessage({100, 200}, rect, {}, {0, 120}, std::nullopt), encodeScrollMessage(0, 0.1, 0.5, 0.5))
        << "a wheel step is a line of 40";
    // Pixel deltas win over the angle: 10 / 200 and -20 / 400, with the 120 ignored.
    EXPECT_EQ(scrollMessage({100, 200}, rect, {10, -20}, {0, 120}, std::nullopt), encodeScrollMessage(0.05, -0.05, 0.5, 0.5))
        << "precise deltas count once";
    EXPECT_EQ(scrollMessage({100, 200}, rect, {}, {}, std::nullopt), std::nullopt);
    EXPECT_EQ(scrollMessage({100, 200}, QRectF(), {}, {0, 120}, std::nullopt), std::nullopt);
    // Upside down turns both parts of the message: the point (0, 0) becomes (1, 1) and the step of
    // 0.1 changes sign.
    EXPECT_EQ(scrollMessage({0, 0}, rect, {}, {0, 120}, portraitShape(O::portraitUpsideDown)),
              encodeScrollMessage(0, -0.1, 1, 1));
}

TEST(SimulatorInputMappingTest, PhysicalKeysMapToTheirUsages)
{
    // Letters count up alphabetically from A at 4, so Z is 4 + 25 = 29. Digits start at 1 and put
    // 0 last, at 39.
    const std::pair<int, int> rows[] = {
        {KEY_A, 4}, {KEY_M, 16}, {KEY_Z, 29}, {KEY_1, 30}, {KEY_9, 38}, {KEY_0, 39},
        {KEY_ENTER, 40}, {KEY_ESC, 41}, {KEY_BACKSPACE, 42}, {KEY_TAB, 43}, {KEY_SPACE, 44},
        {KEY_MINUS, 45}, {KEY_EQUAL, 46}, {KEY_LEFTBRACE, 47}, {KEY_RIGHTBRACE, 48}, {KEY_BACKSLASH, 49},
        {KEY_SEMICOLON, 51}, {KEY_APOSTROPHE, 52}, {KEY_GRAVE, 53}, {KEY_COMMA, 54}, {KEY_DOT, 55}, {KEY_SLASH, 56},
        {KEY_DELETE, 76}, {KEY_HOME, 74}, {KEY_END, 77}, {KEY_PAGEUP, 75}, {KEY_PAGEDOWN, 78},
        {KEY_RIGHT, 79}, {KEY_LEFT, 80}, {KEY_DOWN, 81}, {KEY_UP, 82}};
    // X11 keycodes are the evdev codes plus 8.
    for (const auto& [code, usage] : rows)
        EXPECT_EQ(usageForX11Keycode(quint32(code + 8)), usage) << code;
    // The rows above only sample letters and digits. The total pins the whole table: 26 letters,
    // 10 digits and the 25 other keys listed make 61.
    int mapped = 0;
    for (int code = 0; code < 256; ++code)
        mapped += usageForEvdevCode(code).has_value();
    EXPECT_EQ(mapped, 61);
    for (int unmapped : {KEY_F1, KEY_KP1, KEY_LEFTMETA, KEY_102ND})
        EXPECT_EQ(usageForEvdevCode(unmapped), std::nullopt) << unmapped;

    EXPECT_EQ(modifierUsageForX11Keycode(KEY_LEFTSHIFT + 8), kLeftShift);
    // The right-hand key reports the usage of the left one.
    EXPECT_EQ(modifierUsageForX11Keycode(KEY_RIGHTCTRL + 8), kLeftControl);
    EXPECT_EQ(modifierUsageForX11Keycode(KEY_LEFTALT + 8), kLeftOption);
    EXPECT_EQ(modifierUsageForX11Keycode(KEY_LEFTMETA + 8), std::nullopt) << "Super maps to nothing";
    const auto down = [](int u) { return encodeKeyMessage(SimulatorKeyDirection::down, u); };
    const auto up = [](int u) { return encodeKeyMessage(SimulatorKeyDirection::up, u); };
    // The first set is what was held, the second what is held now. New modifiers go down before
    // the old ones come up.
    EXPECT_EQ(modifierChangeMessages({kLeftShift}, {kLeftControl, kLeftOption}),
              (QList<QByteArray>{down(kLeftControl), down(kLeftOption), up(kLeftShift)}));
}
