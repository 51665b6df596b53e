#include "ui/kit/TerminalChrome.h"

#include "ui/kit/ColorConversion.h"

namespace qv {

namespace {

constexpr RGB8 h(std::uint32_t rrggbb)
{
    return RGB8::fromHex(rrggbb);
}

TerminalChrome makeDark()
{
    TerminalChrome t;
    t.id = QStringLiteral("dark");
    t.background = h(0x0A0A0A);
    t.foreground = h(0xFAFAFA);
    t.caret = h(0x5C8FFF);
    t.caretText = h(0x0A0A0A);
    t.selection = h(0x5C8FFF);
    t.selectionAlpha = 0.3;
    t.selectionForeground = h(0xFAFAFA);
    t.ansi = {h(0x171717), h(0xE06C75), h(0x7FD99A), h(0xE8C87A),
              h(0x5C8FFF), h(0xD4A08C), h(0x5EC8C5), h(0xD4D4D4),
              h(0x525252), h(0xFF8A8A), h(0xA8F0B8), h(0xFFE08A),
              h(0x8AB0FF), h(0xE8C4B0), h(0x8AE8E4), h(0xFAFAFA)};
    t.colorFgBg = QStringLiteral("15;0");
    t.canvas = toColor(t.background);
    return t;
}

TerminalChrome makeLight()
{
    TerminalChrome t;
    t.id = QStringLiteral("light");
    t.background = h(0xFFFFFF);
    t.foreground = h(0x171717);
    t.caret = h(0x1D4ED8);
    t.caretText = h(0xFFFFFF);
    t.selection = h(0x1D4ED8);
    t.selectionAlpha = 0.18;
    t.selectionForeground = h(0x171717);
    // 7 and 15 are deliberately dark: on a white background "white" text must stay legible.
    t.ansi = {h(0x171717), h(0xC23B3B), h(0x2A8A4A), h(0xB8860B),
              h(0x1D4ED8), h(0xB86B4A), h(0x2A8A88), h(0x525252),
              h(0xA1A1A1), h(0xE05555), h(0x3CB86A), h(0xD4A017),
              h(0x4D73F0), h(0xD4886A), h(0x3CB8B4), h(0x0A0A0A)};
    t.colorFgBg = QStringLiteral("0;15");
    t.canvas = toColor(t.background);
    return t;
}

} // namespace

QColor TerminalChrome::selectionColor() const
{
    QColor c = toColor(selection);
    c.setAlphaF(static_cast<float>(selectionAlpha));
    return c;
}

const TerminalChrome& TerminalChrome::dark()
{
    static const TerminalChrome chrome = makeDark();
    return chrome;
}

const TerminalChrome& TerminalChrome::light()
{
    static const TerminalChrome chrome = makeLight();
    return chrome;
}

} // namespace qv
