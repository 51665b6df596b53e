// The control messages byte for byte, and what the helper's screen configuration decodes to.
#include "panes/simulator/SimulatorControlProtocol.h"

#include <gtest/gtest.h>

using namespace qv;

namespace {

// Joins the one tag byte and the JSON text with nothing between or after them, so an expected
// value is the whole message. `QByteArray(1, tag)` is the fill constructor: one byte holding
// `tag`, even when that byte is not printable.
QByteArray tagged(char tag, const char* json)
{
    return QByteArray(1, tag) + json;
}

} // namespace

TEST(SimulatorControlProtocolTest, MessagesAreTaggedSortedCompactJSON)
{
    struct Row {
        const char* what;
        QByteArray actual;
        QByteArray expected;
    };
    // The comparison is by bytes, so key order, spacing and number format all count: `edge` comes
    // before `type`, and a whole number has no decimal point. A missing edge leaves its key out
    // instead of writing null. In the scroll row the deltas come first in the call; the position
    // 1.5, -3 is clamped to 1, 0 while -0.125 and 2.5 pass unchanged.
    const Row rows[] = {
        {"touch without edge", encodeTouchMessage(SimulatorTouchType::begin, std::nullopt, 0.25, 0.5),
         tagged(0x03, R"({"type":"begin","x":0.25,"y":0.5})")},
        {"touch with the bottom edge", encodeTouchMessage(SimulatorTouchType::move, SimulatorControl::kBottomEdge, 0.5, 0.96),
         tagged(0x03, R"({"edge":3,"type":"move","x":0.5,"y":0.96})")},
        {"touch outside is clamped", encodeTouchMessage(SimulatorTouchType::end, std::nullopt, -0.2, 1.7),
         tagged(0x03, R"({"type":"end","x":0,"y":1})")},
        {"scroll keys in order, deltas unclamped", encodeScrollMessage(-0.125, 2.5, 1.5, -3),
         tagged(0x0b, R"({"dx":-0.125,"dy":2.5,"x":1,"y":0})")},
        {"key down", encodeKeyMessage(SimulatorKeyDirection::down, 225), tagged(0x06, R"({"type":"down","usage":225})")},
        {"key up", encodeKeyMessage(SimulatorKeyDirection::up, 4), tagged(0x06, R"({"type":"up","usage":4})")},
        {"orientation", encodeOrientationMessage(SimulatorOrientation::portraitUpsideDown),
         tagged(0x07, R"({"orientation":"portrait_upside_down"})")},
        {"home", encodeButtonMessage(SimulatorButton::home), tagged(0x04, R"({"button":"home"})")},
        {"lock", encodeButtonMessage(SimulatorButton::lock), tagged(0x04, R"({"button":"lock"})")},
    };
    for (const Row& row : rows)
        EXPECT_EQ(row.actual, row.expected) << row.what;
}

TEST(SimulatorControlProtocolTest, OnlyWellFormedScreenConfigurationsDecode)
{
    using O = SimulatorOrientation;
    struct Row {
        const char* what;
        QByteArray message;
        std::optional<SimulatorScreenConfig> expected;
    };
    // The cast matters because 0x82 is 130: where `char` is signed the stored value is -126, which
    // does not equal the int 0x82 in a comparison.
    const char config = char(0x82);
    // Width and height are required whole numbers, so 20.5 is refused, not rounded. Orientation
    // may be absent or null, and both give nullopt inside a valid configuration; a present but
    // unknown or mistyped one rejects the whole message. Untagged JSON fails because its first
    // byte is the brace, not the tag.
    const Row rows[] = {
        {"orientation given", tagged(config, R"({"width":1170,"height":2532,"orientation":"landscape_left"})"),
         SimulatorScreenConfig{1170, 2532, O::landscapeLeft}},
        {"orientation absent", tagged(config, R"({"width":10,"height":20})"), SimulatorScreenConfig{10, 20, std::nullopt}},
        {"orientation null", tagged(config, R"({"width":10,"height":20,"orientation":null})"), SimulatorScreenConfig{10, 20, std::nullopt}},
        {"unknown keys ignored", tagged(config, R"({"width":10,"height":20,"scale":3,"x":{}})"), SimulatorScreenConfig{10, 20, std::nullopt}},
        {"unknown orientation", tagged(config, R"({"width":10,"height":20,"orientation":"sideways"})"), std::nullopt},
        {"orientation of the wrong type", tagged(config, R"({"width":10,"height":20,"orientation":1})"), std::nullopt},
        {"width missing", tagged(config, R"({"height":20})"), std::nullopt},
        {"width as text", tagged(config, R"({"width":"10","height":20})"), std::nullopt},
        {"fractional height", tagged(config, R"({"width":10,"height":20.5})"), std::nullopt},
        {"not JSON", tagged(config, "{width"), std::nullopt},
        {"an array", tagged(config, "[10,20]"), std::nullopt},
        {"another tag", tagged(0x03, R"({"width":10,"height":20})"), std::nullopt},
        {"the JSON alone, as a text message carries it", R"({"width":10,"height":20})", std::nullopt},
        {"empty", QByteArray(), std::nullopt},
        {"the tag alone", QByteArray(1, config), std::nullopt},
    };
    // An empty optional equals only another empty one, so a rejection row fails if even a partly
    // filled configuration comes back.
    for (const Row& row : rows)
        EXPECT_EQ(decodeControlMessage(row.message), row.expected) << row.what;
}
