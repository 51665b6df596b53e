#pragma once

#include <QColor>
#include <QFont>

#include <optional>

namespace qv {

struct Palette;

// The three sizes of the pill buttons; every metric follows from the size.
enum class ActionButtonSize { row, regular, hero };
// Filled with the accent, or outlined on a chip fill.
enum class PillButtonKind { primary, secondary };

struct ActionButtonMetrics {
    double sidePadding = 0; // left and right of the label, when padded
    double fontSize = 0;    // points
    double height = 0;
    double cornerRadius = 0;
};

ActionButtonMetrics actionButtonMetrics(ActionButtonSize size);

// A full-width button's label gets no side padding; any other gets its size's padding.
double actionButtonLabelPadding(ActionButtonSize size, bool fullWidth);

// Hover as the button shows it: never while disabled; otherwise what a parent imposes,
// when it imposes anything, else whether the pointer is inside.
bool actionButtonEffectiveHover(bool enabled, std::optional<bool> imposed, bool pointerInside);

// What a pill draws in one state. `pressAmount` runs from 0 (released) to 1 (pressed) and
// is the only animated input: the press spring moves it, hover changes apply at once.
struct PillButtonLook {
    QColor text;
    QColor fill;
    QColor border; // transparent when there is none
    double borderWidth = 0;
    double opacity = 1;
    double brightness = 0; // already applied to text, fill and border
    double scale = 1;
    QFont::Weight fontWeight = QFont::Medium;
};

inline constexpr double kPillHoverBrightness = 0.06;
inline constexpr double kPillPressBrightness = -0.05;
inline constexpr double kPillPressScale = 0.97;
inline constexpr double kPillDisabledOpacity = 0.45;

PillButtonLook pillButtonLook(PillButtonKind kind, const Palette& palette, bool hovering, double pressAmount,
                              bool enabled);

} // namespace qv
