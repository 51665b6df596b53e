/*
 * Keeps the inputs of one pill button and computes its look from them on demand. Nothing derived
 * is stored: each output getter works out the whole look or the metrics again from the current
 * members. All inputs share one change signal, so a single effective change makes the bindings
 * read every output that notifies through it again.
 */
#include "ui/kit/PillButtonStyle.h"

#include "ui/kit/AssignIfChanged.h"
#include "ui/kit/Fonts.h"
#include "ui/kit/Palette.h"
#include "ui/kit/SpringEasing.h"
#include "ui/kit/ThemePalette.h"


namespace qv {

namespace {
ActionButtonSize toSize(PillButtonStyle::Size size)
{
    switch (size) {
    case PillButtonStyle::Size::Row:
        return ActionButtonSize::row;
    case PillButtonStyle::Size::Hero:
        return ActionButtonSize::hero;
    case PillButtonStyle::Size::Regular:
        break;
    }
    // Regular leaves the switch by break, so it shares this return with values outside the
    // enumerators.
    return ActionButtonSize::regular;
}

// The press spring: response 0.12 s, damping fraction 0.85.
constexpr int kSpringResponseMs = 120;
// Whole numbers, so that the same constants serve as template arguments in pressEasing and,
// divided by 1000, as seconds and a fraction in pressSpring.
constexpr int kSpringDampingPermille = 850;
// Long enough for the spring to settle within a thousandth.
constexpr int kPressDurationMs = 250;
} // namespace

PillButtonStyle::PillButtonStyle(QObject* parent)
    : QObject(parent)
{
}

// Emits only when assignIfChanged reports a change, so a binding that writes the same value again
// does not set off another round of updates.
template <typename T>
void PillButtonStyle::assign(T& member, const T& value)
{
    if (assignIfChanged(member, value))
        emit changed();
}

void PillButtonStyle::setKind(Kind kind)
{
    assign(m_kind, kind);
}
void PillButtonStyle::setSize(Size size)
{
    assign(m_size, size);
}
void PillButtonStyle::setFullWidth(bool fullWidth)
{
    assign(m_fullWidth, fullWidth);
}
void PillButtonStyle::setPointerInside(bool inside)
{
    assign(m_pointerInside, inside);
}
void PillButtonStyle::setEnabled(bool enabled)
{
    assign(m_enabled, enabled);
}
void PillButtonStyle::setPressAmount(double amount)
{
    assign(m_pressAmount, amount);
}

void PillButtonStyle::setTheme(ThemePalette* theme)
{
    // Does not go through assign: the member is a QPointer and the argument a raw pointer, which
    // cannot both match its one type parameter.
    if (assignIfChanged(m_theme, theme))
        emit changed();
}

void PillButtonStyle::setHovering(const QVariant& hovering)
{
    // Anything but a boolean (undefined, null) means no hover is imposed.
    QVariant normalized = hovering.typeId() == QMetaType::Bool ? hovering : QVariant();
    // Validity is compared too, because absent and false differ: absent falls back to the pointer,
    // false keeps the hover off.
    if (normalized == m_hovering && normalized.isValid() == m_hovering.isValid())
        return;
    m_hovering = normalized;
    emit changed();
}

bool PillButtonStyle::effectiveHover() const
{
    std::optional<bool> imposed;
    if (m_hovering.isValid())
        imposed = m_hovering.toBool();
    return actionButtonEffectiveHover(m_enabled, imposed, m_pointerInside);
}

double PillButtonStyle::sidePadding() const
{
    return actionButtonLabelPadding(toSize(m_size), m_fullWidth);
}

QFont PillButtonStyle::font() const
{
    // The weight comes from the look, so the font follows the kind: semibold for primary, medium
    // for secondary.
    return interfaceFont(systemFontFamily(), fontSize(), look().fontWeight);
}

ActionButtonMetrics PillButtonStyle::metrics() const
{
    return actionButtonMetrics(toSize(m_size));
}

PillButtonLook PillButtonStyle::look() const
{
    // No palette handed in: draw in the dark palette, the default of every view.
    const Palette& palette = m_theme ? m_theme->value() : Palette::dark();
    // The press amount is passed on as it was set; pillButtonLook clamps it to 0 to 1.
    return pillButtonLook(m_kind == Kind::Primary ? PillButtonKind::primary : PillButtonKind::secondary, palette,
                          effectiveHover(), m_pressAmount, m_enabled);
}

double PillButtonStyle::pressSpring(double seconds)
{
    return springStep(kSpringResponseMs / 1000.0, kSpringDampingPermille / 1000.0, seconds);
}

int PillButtonStyle::pressDuration()
{
    return kPressDurationMs;
}

QEasingCurve PillButtonStyle::pressEasing()
{
    // The curve is built for kPressDurationMs, so an animation has to run for pressDuration to
    // keep the spring's timing.
    return springEasing<kSpringResponseMs, kSpringDampingPermille, kPressDurationMs>();
}

} // namespace qv
