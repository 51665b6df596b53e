/*
 * Turns positions, wheel movement and key codes into the byte messages of the control channel. A
 * position becomes a fraction of the shown image first and is turned for the device's orientation
 * only just before encoding; scroll deltas are scaled and turned alongside it. Key codes go from
 * X11 to evdev to a usage number, while modifiers have a lookup of their own so that the caller
 * can track which are held. Nothing is remembered between calls apart from a key table built once.
 */
#include "SimulatorInputMapping.h"

#include <QHash>

#include <algorithm>

#include <linux/input-event-codes.h>

namespace qv::SimulatorInputMapping {

namespace {

// True for an image at least as tall as wide, squares included, and false without a config. Under
// a landscape orientation it means the picture itself was not turned, so the coordinates must be.
bool sideways(const std::optional<SimulatorScreenConfig>& config)
{
    return config && config->height >= config->width;
}

std::optional<SimulatorOrientation> orientation(const std::optional<SimulatorScreenConfig>& config)
{
    return config ? config->orientation : std::nullopt;
}

// QSet has no defined iteration order; sorting gives the messages for several modifiers a
// repeatable one.
QList<int> sorted(const QSet<int>& set)
{
    QList<int> list(set.cbegin(), set.cend());
    std::sort(list.begin(), list.end());
    return list;
}

} // namespace

QRectF imageRect(QSizeF frameSize, QSizeF bounds)
{
    if (frameSize.width() <= 0 || frameSize.height() <= 0 || bounds.width() <= 0 || bounds.height() <= 0)
        return {};
    // The tighter side decides: a 400x800 frame in 600x400 bounds gives min(1.5, 0.5) = 0.5, so a
    // 200x400 image placed at x 200, y 0.
    const double scale = std::min(bounds.width() / frameSize.width(), bounds.height() / frameSize.height());
    const QSizeF size = frameSize * scale;
    return QRectF(QPointF((bounds.width() - size.width()) / 2, (bounds.height() - size.height()) / 2), size);
}

std::optional<QPointF> normalizedPoint(QPointF position, const QRectF& rect)
{
    if (rect.width() <= 0 || rect.height() <= 0)
        return std::nullopt;
    const double x = (position.x() - rect.x()) / rect.width();
    const double y = (position.y() - rect.y()) / rect.height();
    // Clamping keeps a drag that leaves the image on its edge: with the image at x 200 and 200
    // wide, position 500 gives 1.5 and becomes 1.
    return QPointF(std::clamp(x, 0.0, 1.0), std::clamp(y, 0.0, 1.0));
}

std::optional<int> edgeForTouchAt(QPointF normalized)
{
    // The callers' fraction is not yet turned for the orientation, so this is the bottom of the
    // image as shown: 0.95 carries the edge, 0.92 does not.
    if (normalized.y() >= kBottomEdgeStart)
        return SimulatorControl::kBottomEdge;
    return std::nullopt;
}

QPointF orientedPoint(QPointF p, const std::optional<SimulatorScreenConfig>& config)
{
    switch (orientation(config).value_or(SimulatorOrientation::portrait)) {
    case SimulatorOrientation::portrait: return p;
    case SimulatorOrientation::portraitUpsideDown: return QPointF(1 - p.x(), 1 - p.y());
    // A quarter turn within the unit square: (0.2, 0.9) becomes (0.9, 0.8) here. The
    // landscapeRight case is the inverse and takes (0.9, 0.8) back to (0.2, 0.9).
    case SimulatorOrientation::landscapeLeft: return sideways(config) ? QPointF(p.y(), 1 - p.x()) : p;
    case SimulatorOrientation::landscapeRight: return sideways(config) ? QPointF(1 - p.y(), p.x()) : p;
    }
    return p;
}

QPointF orientedDelta(QPointF d, const std::optional<SimulatorScreenConfig>& config)
{
    // The same turns as in orientedPoint, but a delta has no origin, so the "1 -" offsets become
    // plain sign changes: (0.1, 0) under landscapeLeft gives (0, -0.1). Change both switches
    // together.
    switch (orientation(config).value_or(SimulatorOrientation::portrait)) {
    case SimulatorOrientation::portrait: return d;
    case SimulatorOrientation::portraitUpsideDown: return -d;
    case SimulatorOrientation::landscapeLeft: return sideways(config) ? QPointF(d.y(), -d.x()) : d;
    case SimulatorOrientation::landscapeRight: return sideways(config) ? QPointF(-d.y(), d.x()) : d;
    }
    return d;
}

QByteArray touchMessage(SimulatorTouchType type, std::optional<int> edge, QPointF normalized,
                        const std::optional<SimulatorScreenConfig>& config)
{
    const QPointF p = orientedPoint(normalized, config);
    return encodeTouchMessage(type, edge, p.x(), p.y());
}

std::optional<QByteArray> scrollMessage(QPointF position, const QRectF& rect, QPointF pixelDelta, QPointF angleDelta,
                                        const std::optional<SimulatorScreenConfig>& config)
{
    const std::optional<QPointF> point = normalizedPoint(position, rect);
    if (!point)
        return std::nullopt;
    // Pixel deltas win when there are any. One wheel step of 120 gives 40 points, which on an
    // image 400 high is a delta of 0.1.
    const QPointF raw = pixelDelta.isNull() ? angleDelta / 120.0 * 40.0 : pixelDelta;
    // These divisions rely on normalizedPoint having already turned away a rect without width or
    // height.
    const QPointF delta(raw.x() / rect.width(), raw.y() / rect.height());
    if (delta.isNull())
        return std::nullopt;
    const QPointF p = orientedPoint(*point, config);
    const QPointF d = orientedDelta(delta, config);
    return encodeScrollMessage(d.x(), d.y(), p.x(), p.y());
}

std::optional<int> usageForEvdevCode(int code)
{
    // Built on the first call and only read afterwards. The letters are listed one by one because
    // evdev numbers keys by their place on the keyboard, while the usages run alphabetically from
    // 4 for A to 29 for Z.
    static const QHash<int, int> table = [] {
        QHash<int, int> t;
        const int letters[] = {KEY_A, KEY_B, KEY_C, KEY_D, KEY_E, KEY_F, KEY_G, KEY_H, KEY_I, KEY_J, KEY_K, KEY_L, KEY_M,
                               KEY_N, KEY_O, KEY_P, KEY_Q, KEY_R, KEY_S, KEY_T, KEY_U, KEY_V, KEY_W, KEY_X, KEY_Y, KEY_Z};
        for (int i = 0; i < 26; ++i)
            t.insert(letters[i], 4 + i);
        // Zero stands last because its usage follows that of nine: 1 is 30, 0 is 39.
        const int digits[] = {KEY_1, KEY_2, KEY_3, KEY_4, KEY_5, KEY_6, KEY_7, KEY_8, KEY_9, KEY_0};
        for (int i = 0; i < 10; ++i)
            t.insert(digits[i], 30 + i);
        const std::pair<int, int> rest[] = {
            {KEY_ENTER, 40}, {KEY_ESC, 41}, {KEY_BACKSPACE, 42}, {KEY_TAB, 43}, {KEY_SPACE, 44},
            {KEY_MINUS, 45}, {KEY_EQUAL, 46}, {KEY_LEFTBRACE, 47}, {KEY_RIGHTBRACE, 48}, {KEY_BACKSLASH, 49},
            {KEY_SEMICOLON, 51}, {KEY_APOSTROPHE, 52}, {KEY_GRAVE, 53}, {KEY_COMMA, 54}, {KEY_DOT, 55}, {KEY_SLASH, 56},
            {KEY_DELETE, 76}, {KEY_HOME, 74}, {KEY_END, 77}, {KEY_PAGEUP, 75}, {KEY_PAGEDOWN, 78},
            {KEY_RIGHT, 79}, {KEY_LEFT, 80}, {KEY_DOWN, 81}, {KEY_UP, 82}};
        for (const auto& [code, usage] : rest)
            t.insert(code, usage);
        return t;
    }();
    const auto it = table.constFind(code);
    if (it == table.cend())
        return std::nullopt;
    return *it;
}

std::optional<int> usageForX11Keycode(quint32 keycode)
{
    // The keycode is unsigned, so subtracting 8 from a smaller one would wrap around. Keycode 38
    // gives evdev 30, which is KEY_A, and so usage 4.
    if (keycode < 8)
        return std::nullopt;
    return usageForEvdevCode(int(keycode - 8));
}

std::optional<int> modifierUsageForX11Keycode(quint32 keycode)
{
    if (keycode < 8)
        return std::nullopt;
    // Left and right keys share the left key's usage, so a set of held usages does not tell them
    // apart.
    switch (int(keycode - 8)) {
    case KEY_LEFTSHIFT:
    case KEY_RIGHTSHIFT: return kLeftShift;
    case KEY_LEFTCTRL:
    case KEY_RIGHTCTRL: return kLeftControl;
    case KEY_LEFTALT:
    case KEY_RIGHTALT: return kLeftOption;
    default: return std::nullopt;
    }
}

QList<QByteArray> modifierChangeMessages(const QSet<int>& held, const QSet<int>& now)
{
    QList<QByteArray> messages;
    // A usage in both sets gives no message. With 224 held and 225 now, the result is down 225,
    // then up 224.
    for (int usage : sorted(now - held))
        messages.append(encodeKeyMessage(SimulatorKeyDirection::down, usage));
    for (int usage : sorted(held - now))
        messages.append(encodeKeyMessage(SimulatorKeyDirection::up, usage));
    return messages;
}

} // namespace qv::SimulatorInputMapping
