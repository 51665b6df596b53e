#include "WorkspaceDropSlotLook.h"

#include "ui/kit/AssignIfChanged.h"
#include "ui/kit/ColorConversion.h"

namespace qv {

void WorkspaceDropSlotLook::setTheme(ThemePalette* theme)
{
    if (m_theme == theme)
        return;
    m_theme = theme;
    emit changed();
}

void WorkspaceDropSlotLook::setHighlight(const QString& highlight)
{
    if (assignIfChanged(m_highlight, highlight))
        emit changed();
}

QColor WorkspaceDropSlotLook::accentAt(double opacity) const
{
    if (!m_theme || opacity <= 0)
        return Qt::transparent;
    return withOpacity(m_theme->accent(), opacity);
}

} // namespace qv
