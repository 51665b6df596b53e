#pragma once

#include "panes/simulator/SimulatorControlProtocol.h"

#include <QByteArray>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSet>
#include <QSizeF>

#include <optional>

namespace qv {

// How input on the stream view becomes control messages: where the frame is shown, which
// point of the device's screen a position is, how the device's orientation turns points
// and deltas, and which physical keys the helper hears of. Pure functions; the view only
// feeds them its events.
namespace SimulatorInputMapping {

// The frame fitted into the bounds, keeping its aspect ratio, centred; empty without a frame.
QRectF imageRect(QSizeF frameSize, QSizeF bounds);
// A position in the view (y down) as fractions of the shown image, clamped into 0...1;
// nothing while no image is shown.
std::optional<QPointF> normalizedPoint(QPointF position, const QRectF& imageRect);
// A touch that begins this low on the screen carries the bottom edge.
constexpr double kBottomEdgeStart = 0.93;
std::optional<int> edgeForTouchAt(QPointF normalized);

// The point and deltas turned for the device's orientation, when the helper's image keeps
// its portrait shape while the device lies on its side.
QPointF orientedPoint(QPointF point, const std::optional<SimulatorScreenConfig>& config);
QPointF orientedDelta(QPointF delta, const std::optional<SimulatorScreenConfig>& config);

QByteArray touchMessage(SimulatorTouchType type, std::optional<int> edge, QPointF normalized,
                        const std::optional<SimulatorScreenConfig>& config);
// A scroll at `position`: precise pixel deltas count once, wheel steps (120 a line) 40 points
// a line; both as fractions of the shown image. Nothing without an image or movement.
std::optional<QByteArray> scrollMessage(QPointF position, const QRectF& imageRect, QPointF pixelDelta, QPointF angleDelta,
                                        const std::optional<SimulatorScreenConfig>& config);

// The HID usage (keyboard page) of the 61 mapped keys, by evdev key code.
std::optional<int> usageForEvdevCode(int code);
// The X11 keycode a key event carries is the evdev code plus 8.
std::optional<int> usageForX11Keycode(quint32 keycode);

constexpr int kLeftControl = 224;
constexpr int kLeftShift = 225;
constexpr int kLeftOption = 226;
// The modifier a key code stands for (either shift, either control, either alt), if any.
std::optional<int> modifierUsageForX11Keycode(quint32 keycode);
// Downs for the usages newly held, then ups for those let go.
QList<QByteArray> modifierChangeMessages(const QSet<int>& held, const QSet<int>& now);

} // namespace SimulatorInputMapping

} // namespace qv
