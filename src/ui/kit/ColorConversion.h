#pragma once

#include "ui/kit/RGB8.h"

#include <QColor>

namespace qv {

// An opaque sRGB interface colour with each byte divided by 255.
inline QColor toColor(RGB8 c)
{
    return QColor::fromRgbF(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, 1.0f);
}

// #RRGGBB as an opaque interface colour.
inline QColor hexColor(std::uint32_t rrggbb)
{
    return toColor(RGB8::fromHex(rrggbb));
}

// Pure white or black at an opacity, as the palettes write "white 0.04".
inline QColor whiteAt(double opacity)
{
    return QColor::fromRgbF(1.0f, 1.0f, 1.0f, static_cast<float>(opacity));
}
inline QColor blackAt(double opacity)
{
    return QColor::fromRgbF(0.0f, 0.0f, 0.0f, static_cast<float>(opacity));
}

// The colour with its opacity multiplied by `opacity`, as a view writes "accent at 14 %".
inline QColor withOpacity(QColor color, double opacity)
{
    color.setAlphaF(static_cast<float>(color.alphaF() * opacity));
    return color;
}

// Adds `delta` to each colour component (clamped to 0...1) and keeps the opacity: the
// brightening and darkening of a pressed or hovered control.
QColor adjustBrightness(const QColor& color, double delta);

} // namespace qv
