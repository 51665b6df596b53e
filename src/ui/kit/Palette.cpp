/*
 * Fills in the dark and the light palette and hands out references to them. Each is built on first
 * use and lives until the program ends, so callers may keep the reference. The choice between them
 * is left to the appearance functions, which answer only whether dark applies.
 */
#include "ui/kit/Palette.h"

#include "base/Preferences.h"
#include "ui/kit/AppearanceMode.h"
#include "ui/kit/ColorConversion.h"

namespace qv {

namespace {

Palette makeDark()
{
    // A colour added to Palette must be set here and in makeLight: a QColor left out is invalid,
    // not a fallback to the other appearance.
    Palette p;
    p.isDark = true;
    p.background = hexColor(0x0A0A0A);
    p.accent = hexColor(0x5C8FFF);
    p.textPrimary = hexColor(0xFAFAFA);
    p.textSecondary = hexColor(0xA1A1A1);
    p.textFaint = hexColor(0x6E6E6E);
    // Fully transparent, so whatever lies behind a panel shows through; the light palette has a
    // fill here.
    p.panelFill = QColor(Qt::transparent);
    p.blockFill = whiteAt(0.04);
    p.blockStroke = whiteAt(0.08);
    p.chipFill = whiteAt(0.06);
    p.hoverFill = whiteAt(0.05);
    p.selectedFill = whiteAt(0.10);
    p.separator = whiteAt(0.08);
    p.panelStroke = whiteAt(0.10);
    p.statusRunning = hexColor(0x4ADE80);
    p.statusIdle = hexColor(0x737373);
    p.statusFailed = hexColor(0xFF6568);
    p.warning = hexColor(0xFBBF24);
    p.terminal = TerminalChrome::dark();
    p.code = CodeChrome::dark();
    return p;
}

Palette makeLight()
{
    Palette p;
    // Must agree with the colours below, since paneSurfaceFill chooses by this flag alone.
    p.isDark = false;
    p.background = hexColor(0xE5E5E5);
    p.accent = hexColor(0x1D4ED8);
    p.textPrimary = hexColor(0x0A0A0A);
    p.textSecondary = hexColor(0x525252);
    p.textFaint = hexColor(0x737373);
    p.panelFill = whiteAt(0.60);
    p.blockFill = blackAt(0.04);
    p.blockStroke = blackAt(0.12);
    p.chipFill = blackAt(0.06);
    p.hoverFill = blackAt(0.05);
    p.selectedFill = blackAt(0.10);
    p.separator = blackAt(0.10);
    p.panelStroke = blackAt(0.14);
    p.statusRunning = hexColor(0x15803D);
    p.statusIdle = hexColor(0x737373);
    p.statusFailed = hexColor(0xE40014);
    p.warning = hexColor(0xB45309);
    p.terminal = TerminalChrome::light();
    p.code = CodeChrome::light();
    return p;
}

} // namespace

const Palette& Palette::dark()
{
    static const Palette palette = makeDark();
    return palette;
}

const Palette& Palette::light()
{
    static const Palette palette = makeLight();
    return palette;
}

const Palette& Palette::forStoredAppearance(const std::optional<QString>& stored)
{
    return appearanceSelectsDark(stored) ? dark() : light();
}

const Palette& Palette::forPreferences(const Preferences& preferences)
{
    return prefersDarkAppearance(preferences) ? dark() : light();
}

QColor paneSurfaceFill(const Palette& palette)
{
    // Lighter than the background both ways: 0x14 against 0x0A per channel in dark, 0xFA against
    // 0xE5 in light. A change to either background has to keep that step.
    return palette.isDark ? hexColor(0x141414) : hexColor(0xFAFAFA);
}

} // namespace qv
