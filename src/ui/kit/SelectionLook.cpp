#include "ui/kit/SelectionLook.h"

#include "ui/kit/Palette.h"

namespace qv {

namespace {
constexpr double kDimmedSelectionOpacity = 0.5;
} // namespace

SelectionLook::Look SelectionLook::lookFor(Kind kind, const Palette& palette, bool selected, bool dimmed,
                                           bool hovering)
{
    Look look;
    look.labelWeight = selected ? QFont::DemiBold : QFont::Medium;
    switch (kind) {
    case Kind::RailRow:
        look.fill = selected ? palette.selectedFill : hovering ? palette.hoverFill : QColor(Qt::transparent);
        look.fillOpacity = selected && dimmed ? kDimmedSelectionOpacity : 1.0;
        look.border = QColor(Qt::transparent);
        break;
    case Kind::BudgetChip:
        look.fill = selected ? palette.selectedFill : hovering ? palette.hoverFill : palette.blockFill;
        look.border = selected ? palette.panelStroke : palette.blockStroke;
        look.borderWidth = 1;
        break;
    case Kind::Surface:
        look.fill = selected ? palette.selectedFill : palette.blockFill;
        look.border = selected ? palette.accent : palette.blockStroke;
        look.borderWidth = 1;
        break;
    }
    return look;
}

SelectionLook::SelectionLook(QObject* parent)
    : QObject(parent)
{
}

void SelectionLook::assign(bool& member, bool value)
{
    if (member == value)
        return;
    member = value;
    emit changed();
}

void SelectionLook::setKind(Kind kind)
{
    if (m_kind == kind)
        return;
    m_kind = kind;
    emit changed();
}

void SelectionLook::setTheme(ThemePalette* theme)
{
    if (m_theme == theme)
        return;
    m_theme = theme;
    emit changed();
}

void SelectionLook::setSelected(bool selected)
{
    assign(m_selected, selected);
}

void SelectionLook::setDimmed(bool dimmed)
{
    assign(m_dimmed, dimmed);
}

void SelectionLook::setHovering(bool hovering)
{
    assign(m_hovering, hovering);
}

SelectionLook::Look SelectionLook::look() const
{
    // No palette handed in: draw in the dark palette, the default of every view.
    return lookFor(m_kind, m_theme ? m_theme->value() : Palette::dark(), m_selected, m_dimmed, m_hovering);
}

} // namespace qv
