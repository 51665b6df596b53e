/*
 * Maps a pill button's size, kind and state to the numbers and colours it is drawn with. The
 * functions keep no state, so equal arguments give equal looks.
 */
#include "ui/kit/PillButtonLook.h"

#include "ui/kit/ColorConversion.h"
#include "ui/kit/Palette.h"

#include <algorithm>

namespace qv {

ActionButtonMetrics actionButtonMetrics(ActionButtonSize size)
{
    switch (size) {
    case ActionButtonSize::row:
        return {10, 12, 28, 6};
    case ActionButtonSize::regular:
        return {14, 12.5, 32, 7};
    case ActionButtonSize::hero:
        return {16, 13, 38, 10};
    }
    // Reached only by a value outside the enumerators, which then gets the regular metrics.
    return {14, 12.5, 32, 7};
}

double actionButtonLabelPadding(ActionButtonSize size, bool fullWidth)
{
    return fullWidth ? 0.0 : actionButtonMetrics(size).sidePadding;
}

bool actionButtonEffectiveHover(bool enabled, std::optional<bool> imposed, bool pointerInside)
{
    if (!enabled)
        return false;
    // An imposed false counts as well: it holds the hover off even with the pointer inside.
    return imposed.value_or(pointerInside);
}

PillButtonLook pillButtonLook(PillButtonKind kind, const Palette& palette, bool hovering, double pressAmount,
                              bool enabled)
{
    PillButtonLook look;
    // A spring that overshoots can pass 1 for a moment; the clamp keeps brightness and scale
    // within their end values.
    const double press = std::clamp(pressAmount, 0.0, 1.0);
    if (kind == PillButtonKind::primary) {
        look.text = QColor(Qt::white);
        look.fill = palette.accent;
        look.border = QColor(Qt::transparent);
        look.borderWidth = 0;
        look.fontWeight = QFont::DemiBold;
    } else {
        // Only this kind swaps colours on hover; the primary kind shows it through brightness
        // alone.
        look.text = hovering ? palette.textPrimary : palette.textSecondary;
        look.fill = hovering ? palette.hoverFill : palette.chipFill;
        look.border = palette.blockStroke;
        look.borderWidth = 1;
        look.fontWeight = QFont::Medium;
    }
    look.opacity = enabled ? 1.0 : kPillDisabledOpacity;
    // Pressing overrides hovering; in between the spring blends the two.
    const double resting = hovering ? kPillHoverBrightness : 0.0;
    // Half pressed while hovered: 0.06 + (-0.05 - 0.06) * 0.5 = 0.005. Fully pressed gives -0.05
    // with or without hover.
    look.brightness = resting + (kPillPressBrightness - resting) * press;
    look.scale = 1.0 + (kPillPressScale - 1.0) * press;
    if (look.brightness != 0.0) {
        look.text = adjustBrightness(look.text, look.brightness);
        look.fill = adjustBrightness(look.fill, look.brightness);
        if (look.borderWidth > 0)
            look.border = adjustBrightness(look.border, look.brightness);
    }
    return look;
}

} // namespace qv
