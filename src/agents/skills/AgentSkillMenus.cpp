/*
 * Builds a skill row's context menu and presents it at a point in a window; the row's file path is
 * read from the pane while the menu is built, and the open request goes to the pane when the item
 * is chosen.
 */
#include "AgentSkillMenus.h"

#include "ui/kit/ContextMenuItem.h"
#include "ui/kit/ContextMenuPresenter.h"
#include "ui/kit/FileReveal.h"

namespace qv {

void AgentSkillMenus::setPaneObject(QObject* pane)
{
    // An object of another type casts to null, which clears the pane and leaves rowMenu returning
    // an empty spec.
    auto* model = qobject_cast<AgentSkillsModel*>(pane);
    if (m_pane == model)
        return;
    m_pane = model;
    emit paneChanged();
}

void AgentSkillMenus::setTheme(ThemePalette* theme)
{
    if (m_theme == theme)
        return;
    m_theme = theme;
    emit themeChanged();
}

ContextMenuSpec AgentSkillMenus::rowMenu(const QString& skillID) const
{
    if (!m_pane)
        return {};
    // The action may run after the pane is destroyed, so it captures a guarded pointer and tests
    // it first.
    QPointer<AgentSkillsModel> pane(m_pane);
    const QString file = m_pane->fileOf(skillID);
    ContextMenuSpec spec;
    spec.sections = {{
        ContextMenuItem::make("Open", "doc.text", std::nullopt, [pane, skillID] { if (pane) pane->open(skillID); }),
        ContextMenuItem::make("Show in Files", "folder", std::nullopt, [file] {
            FileReveal::showInFiles(file.isEmpty() ? std::nullopt : std::optional(file));
        }),
    }};
    return spec;
}

void AgentSkillMenus::openRowMenu(const QString& skillID, QPointF point, QQuickWindow* window, QQuickItem* source)
{
    if (!window || !m_pane)
        return;
    ContextMenuPresenter& presenter = m_presenter ? *m_presenter : ContextMenuPresenter::shared();
    presenter.present(rowMenu(skillID), window, m_theme, {}, point, source);
}

} // namespace qv
