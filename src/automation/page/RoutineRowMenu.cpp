/*
 * Asks the page model for the menu of one row and presents it at the given point; the page, theme
 * and presenter are weak pointers, so any of them may be destroyed first.
 */
#include "automation/page/RoutineRowMenu.h"

#include "ui/kit/ContextMenuPresenter.h"

namespace qv {

void RoutineRowMenu::setPage(RoutinesPageModel* page)
{
    if (m_page == page)
        return;
    m_page = page;
    emit pageChanged();
}

void RoutineRowMenu::setTheme(ThemePalette* theme)
{
    if (m_theme == theme)
        return;
    m_theme = theme;
    emit themeChanged();
}

void RoutineRowMenu::open(const QString& key, QPointF point, QQuickWindow* window, QQuickItem* source)
{
    if (!window || !m_page)
        return;
    ContextMenuSpec spec = m_page->menuSpec(key);
    if (spec.sections.isEmpty())
        return;
    // A presenter that was set but has since been destroyed also leads to the shared one.
    ContextMenuPresenter& presenter = m_presenter ? *m_presenter : ContextMenuPresenter::shared();
    presenter.present(std::move(spec), window, m_theme.data(), {}, point, source);
}

} // namespace qv
