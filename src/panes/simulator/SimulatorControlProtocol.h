#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace qv {

// The control channel to the streaming helper: one binary WebSocket message per control,
// a tag byte and then one JSON object, written with sorted keys and no white space.

enum class SimulatorOrientation { portrait, portraitUpsideDown, landscapeLeft, landscapeRight };

QString rawValue(SimulatorOrientation orientation);
std::optional<SimulatorOrientation> simulatorOrientationFromRawValue(const QString& raw);

// The helper's screen, as it reports it after connecting and after each rotation. Only the
// comparison of height with width is used.
struct SimulatorScreenConfig {
    int width = 0;
    int height = 0;
    std::optional<SimulatorOrientation> orientation;
    bool operator==(const SimulatorScreenConfig&) const = default;
};

enum class SimulatorTouchType { begin, move, end };
enum class SimulatorKeyDirection { down, up };
enum class SimulatorButton { home, lock };

namespace SimulatorControl {

constexpr char kTouchTag = 0x03;
constexpr char kButtonTag = 0x04;
constexpr char kKeyTag = 0x06;
constexpr char kOrientationTag = 0x07;
constexpr char kScrollTag = 0x0b;
constexpr unsigned char kScreenConfigTag = 0x82;
// The only edge sent: a touch that began in the bottom strip of the screen.
constexpr int kBottomEdge = 3;

} // namespace SimulatorControl

// x and y are fractions of the screen, clamped into 0...1; dx and dy are not clamped.
QByteArray encodeTouchMessage(SimulatorTouchType type, std::optional<int> edge, double x, double y);
QByteArray encodeKeyMessage(SimulatorKeyDirection direction, int usage);
QByteArray encodeOrientationMessage(SimulatorOrientation orientation);
QByteArray encodeScrollMessage(double dx, double dy, double x, double y);
QByteArray encodeButtonMessage(SimulatorButton button);

// The screen configuration a binary message carries; nothing for any other message, and for
// a 0x82 whose JSON lacks width or height, has a value of the wrong type or an unknown
// orientation. Unknown keys are ignored.
std::optional<SimulatorScreenConfig> decodeControlMessage(QByteArrayView message);

} // namespace qv
