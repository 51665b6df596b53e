#include "terminal/TerminalPalette.h"

#include "ui/kit/ColorConversion.h"
#include "ui/kit/TerminalChrome.h"

#include <algorithm>
#include <cmath>

namespace qv {

namespace {
struct Lab {
    double l, a, b;
};

double toLinear(double c)
{
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}
double fromLinear(double c)
{
    return c <= 0.0031308 ? c * 12.92 : 1.055 * std::pow(c, 1 / 2.4) - 0.055;
}

Lab toLab(QRgb rgb)
{
    const double r = toLinear(qRed(rgb) / 255.0), g = toLinear(qGreen(rgb) / 255.0), b = toLinear(qBlue(rgb) / 255.0);
    const double x = (0.4124 * r + 0.3576 * g + 0.1805 * b) / 0.95047;
    const double y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
    const double z = (0.0193 * r + 0.1192 * g + 0.9505 * b) / 1.08883;
    auto f = [](double t) { return t > 0.008856 ? std::cbrt(t) : 7.787 * t + 16.0 / 116.0; };
    return {116 * f(y) - 16, 500 * (f(x) - f(y)), 200 * (f(y) - f(z))};
}

QRgb fromLab(const Lab& lab)
{
    const double fy = (lab.l + 16) / 116, fx = fy + lab.a / 500, fz = fy - lab.b / 200;
    auto finv = [](double t) { return t * t * t > 0.008856 ? t * t * t : (t - 16.0 / 116.0) / 7.787; };
    const double x = finv(fx) * 0.95047, y = finv(fy), z = finv(fz) * 1.08883;
    const double r = 3.2406 * x - 1.5372 * y - 0.4986 * z;
    const double g = -0.9689 * x + 1.8758 * y + 0.0415 * z;
    const double b = 0.0557 * x - 0.2040 * y + 1.0570 * z;
    auto c = [](double v) { return int(std::lround(std::clamp(fromLinear(std::clamp(v, 0.0, 1.0)), 0.0, 1.0) * 255)); };
    return qRgb(c(r), c(g), c(b));
}

Lab mix(const Lab& p, const Lab& q, double t)
{
    return {p.l + (q.l - p.l) * t, p.a + (q.a - p.a) * t, p.b + (q.b - p.b) * t};
}
} // namespace

TerminalColors TerminalColors::fromChrome(const TerminalChrome& chrome)
{
    TerminalColors colors;
    colors.background = toColor(chrome.background);
    colors.foreground = toColor(chrome.foreground);
    colors.caret = toColor(chrome.caret);
    colors.caretText = toColor(chrome.caretText);
    colors.selection = toColor(chrome.selection);
    colors.selectionAlpha = chrome.selectionAlpha;
    colors.selectionForeground = toColor(chrome.selectionForeground);
    for (size_t i = 0; i < colors.ansi.size(); ++i)
        colors.ansi[i] = toColor(chrome.ansi[i]);
    return colors;
}

TerminalPalette::TerminalPalette()
{
    setColors(TerminalColors::fromChrome(TerminalChrome::dark()));
}

void TerminalPalette::setColors(const TerminalColors& colors, bool derivedExtended)
{
    m_colors = colors;
    m_background = colors.background.rgb();
    m_foreground = colors.foreground.rgb();
    for (int i = 0; i < 16; ++i)
        m_table[size_t(i)] = colors.ansi[size_t(i)].rgb();
    if (!derivedExtended) {
        static const int levels[6] = {0, 95, 135, 175, 215, 255};
        for (int i = 0; i < 216; ++i)
            m_table[size_t(16 + i)] = qRgb(levels[i / 36], levels[(i / 6) % 6], levels[i % 6]);
        for (int i = 0; i < 24; ++i)
            m_table[size_t(232 + i)] = qRgb(8 + 10 * i, 8 + 10 * i, 8 + 10 * i);
        return;
    }
    // The cube's corners are the theme's background, its six hues and its foreground; every
    // other entry is a trilinear blend of them, and the grey ramp runs from background to
    // foreground.
    const Lab bg = toLab(m_background), fg = toLab(m_foreground);
    const Lab corner[8] = {bg, toLab(m_table[1]), toLab(m_table[2]), toLab(m_table[3]), toLab(m_table[4]),
        toLab(m_table[5]), toLab(m_table[6]), fg};
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
            for (int b = 0; b < 6; ++b) {
                const double tr = r / 5.0, tg = g / 5.0, tb = b / 5.0;
                const Lab c0 = mix(corner[0], corner[1], tr), c1 = mix(corner[2], corner[3], tr);
                const Lab c2 = mix(corner[4], corner[5], tr), c3 = mix(corner[6], corner[7], tr);
                const Lab value = mix(mix(c0, c1, tg), mix(c2, c3, tg), tb);
                m_table[size_t(16 + 36 * r + 6 * g + b)] = fromLab(value);
            }
    for (int i = 0; i < 24; ++i)
        m_table[size_t(232 + i)] = fromLab(mix(bg, fg, (i + 1) / 25.0));
}

QRgb TerminalPalette::resolve(uint32_t color, QRgb fallback) const
{
    if (TerminalColor::isIndexed(color))
        return m_table[color & 0xff];
    if (TerminalColor::isRgb(color))
        return qRgb(int((color >> 16) & 0xff), int((color >> 8) & 0xff), int(color & 0xff));
    return fallback;
}

QRgb TerminalPalette::cellForeground(const TerminalCell& cell, bool reverseScreen) const
{
    const QRgb defaultFg = reverseScreen ? m_background : m_foreground;
    const QRgb defaultBg = reverseScreen ? m_foreground : m_background;
    uint32_t fg = cell.fg;
    if (cell.has(TerminalCell::Bold) && TerminalColor::isIndexed(fg) && (fg & 0xff) < 8)
        fg += 8;
    if (cell.has(TerminalCell::Inverse))
        return resolve(cell.bg, defaultBg);
    return resolve(fg, defaultFg);
}

QRgb TerminalPalette::cellBackground(const TerminalCell& cell, bool reverseScreen) const
{
    const QRgb defaultFg = reverseScreen ? m_background : m_foreground;
    const QRgb defaultBg = reverseScreen ? m_foreground : m_background;
    if (cell.has(TerminalCell::Inverse))
        return resolve(cell.fg, defaultFg);
    return resolve(cell.bg, defaultBg);
}

} // namespace qv
