#include "PaneHeaderLook.h"

#include "ui/kit/AssignIfChanged.h"
#include "ui/kit/ColorConversion.h"
#include "ui/kit/KeyChords.h"

#include <cmath>

namespace qv {

void PaneHeaderLook::setTheme(ThemePalette* theme)
{
    if (m_theme == theme)
        return;
    m_theme = theme;
    emit changed();
}

void PaneHeaderLook::setFocused(bool focused)
{
    if (assignIfChanged(m_focused, focused))
        emit changed();
}

void PaneHeaderLook::setHovering(bool hovering)
{
    if (assignIfChanged(m_hovering, hovering))
        emit changed();
}

void PaneHeaderLook::setDragEnabled(bool enabled)
{
    if (assignIfChanged(m_dragEnabled, enabled))
        emit changed();
}

void PaneHeaderLook::setDragLabel(const QString& label)
{
    if (assignIfChanged(m_dragLabel, label))
        emit changed();
}

void PaneHeaderLook::setWidth(double width)
{
    // Only a change of class is news for the content.
    const PaneRoom before = room();
    m_width = width;
    if (room() != before)
        emit changed();
}

QColor PaneHeaderLook::background() const
{
    if (!m_theme)
        return Qt::transparent;
    if (m_focused)
        return withOpacity(m_theme->selectedFill(), 0.5);
    if (m_hovering && m_dragEnabled)
        return withOpacity(m_theme->accent(), 0.07);
    if (m_hovering)
        return m_theme->hoverFill();
    return Qt::transparent;
}

QString PaneHeaderLook::leadHelp() const
{
    if (m_dragEnabled)
        return m_dragLabel + QStringLiteral(" — grab and drag over another pane to swap");
    return m_dragLabel;
}

QString PaneHeaderLook::roomName() const
{
    return paneRoomName(room());
}

QString PaneHeaderLook::closeHelp()
{
    return QStringLiteral("Close pane (%1)").arg(QString::fromUtf8(KeyChords::chord(KeyChordID::closePane).display));
}

} // namespace qv
