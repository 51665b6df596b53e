/*
 * Chooses fill, border and label weight for a selectable thing from its kind and its selected,
 * dimmed and hovering flags. The whole choice sits in one static function that needs no instance;
 * the object around it only stores the inputs, announces changes through one signal and computes
 * the look anew for each getter.
 */
#include "ui/kit/SelectionLook.h"

#include "ui/kit/AssignIfChanged.h"
#include "ui/kit/Palette.h"

namespace qv {

namespace {
constexpr double kDimmedSelectionOpacity = 0.5;
} // namespace

SelectionLook::Look SelectionLook::lookFor(Kind kind, const Palette& palette, bool selected, bool dimmed,
                                           bool hovering)
{
    Look look;
    // Set ahead of the switch because the weight depends on selection alone, whatever the kind.
    look.labelWeight = selected ? QFont::DemiBold : QFont::Medium;
    switch (kind) {
    case Kind::RailRow:
        look.fill = selected ? palette.selectedFill : hovering ? palette.hoverFill : QColor(Qt::transparent);
        // The only place where dimming has an effect; the other kinds keep the default opacity of
        // 1. The fill colour itself stays unchanged, so whoever draws it has to apply this
        // opacity.
        look.fillOpacity = selected && dimmed ? kDimmedSelectionOpacity : 1.0;
        // The border width stays at its default of 0, so the row has no outline.
        look.border = QColor(Qt::transparent);
        break;
    case Kind::BudgetChip:
        look.fill = selected ? palette.selectedFill : hovering ? palette.hoverFill : palette.blockFill;
        // Hovering is left out here on purpose of the rule that the border tells selection only: a
        // hovered, unselected chip changes its fill and keeps blockStroke.
        look.border = selected ? palette.panelStroke : palette.blockStroke;
        look.borderWidth = 1;
        break;
    case Kind::Surface:
        look.fill = selected ? palette.selectedFill : palette.blockFill;
        look.border = selected ? palette.accent : palette.blockStroke;
        look.borderWidth = 1;
        break;
    case Kind::Switch:
        look.fill = selected ? palette.accent : palette.chipFill;
        look.border = selected ? QColor(Qt::transparent) : palette.blockStroke;
        // Turning the switch on drops the outline altogether, so the width goes from 1 to 0 along
        // with the colour.
        look.borderWidth = selected ? 0 : 1;
        break;
    }
    return look;
}

SelectionLook::SelectionLook(QObject* parent)
    : QObject(parent)
{
}

void SelectionLook::setKind(Kind kind)
{
    if (assignIfChanged(m_kind, kind))
        emit changed();
}

void SelectionLook::setTheme(ThemePalette* theme)
{
    if (assignIfChanged(m_theme, theme))
        emit changed();
}

void SelectionLook::setSelected(bool selected)
{
    if (assignIfChanged(m_selected, selected))
        emit changed();
}

void SelectionLook::setDimmed(bool dimmed)
{
    // Emits for every kind, even those whose look ignores the flag; their bindings then just read
    // the same values again.
    if (assignIfChanged(m_dimmed, dimmed))
        emit changed();
}

void SelectionLook::setHovering(bool hovering)
{
    if (assignIfChanged(m_hovering, hovering))
        emit changed();
}

SelectionLook::Look SelectionLook::look() const
{
    // No palette handed in: draw in the dark palette, the default of every view.
    return lookFor(m_kind, m_theme ? m_theme->value() : Palette::dark(), m_selected, m_dimmed, m_hovering);
}

} // namespace qv
