#include "PaneHeaderButtonLook.h"

#include "ui/kit/AssignIfChanged.h"
#include "ui/kit/ColorConversion.h"

namespace qv {

void PaneHeaderButtonLook::setTheme(ThemePalette* theme)
{
    if (m_theme == theme)
        return;
    m_theme = theme;
    emit changed();
}

void PaneHeaderButtonLook::setDestructive(bool destructive)
{
    if (assignIfChanged(m_destructive, destructive))
        emit changed();
}

void PaneHeaderButtonLook::setHovering(bool hovering)
{
    if (assignIfChanged(m_hovering, hovering))
        emit changed();
}

void PaneHeaderButtonLook::setPinned(bool pinned)
{
    if (assignIfChanged(m_pinned, pinned))
        emit changed();
}

QColor PaneHeaderButtonLook::glyph() const
{
    if (!m_theme)
        return Qt::transparent;
    if (!lit())
        return m_theme->textFaint();
    return m_destructive ? m_theme->statusFailed() : m_theme->textPrimary();
}

QColor PaneHeaderButtonLook::fill() const
{
    if (!m_theme || !lit())
        return Qt::transparent;
    return m_destructive ? withOpacity(m_theme->statusFailed(), 0.14) : m_theme->hoverFill();
}

} // namespace qv
