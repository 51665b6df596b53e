/*
 * Carries out the actions of the Skills page on the library behind the row model. Each row action
 * turns its row number into a starter through skillAt() and does nothing for a row out of range.
 * Row menus come from menuSpec(), used both by openMenu() and by SkillMenuButton. The library in
 * use is the one m_rows holds, so replacing it means replacing the row model.
 */
#include "agents/skills/SkillsPageModel.h"

#include "ui/kit/ContextMenuItem.h"
#include "ui/kit/ContextMenuPresenter.h"
#include "ui/kit/FileReveal.h"

namespace qv {

SkillsPageModel::SkillsPageModel(QObject* parent)
    : QObject(parent)
    , m_rows(new SkillRowsModel(&SkillLibrary::shared(), this))
{
}

SkillsPageModel::~SkillsPageModel() = default;

void SkillsPageModel::setLibrary(SkillLibrary* library)
{
    // Null is refused because the actions call library() without a check.
    if (!library || library == m_rows->library())
        return;
    SkillRowsModel* old = m_rows;
    // The new model is in place before the signal, so bindings that read rows again get it; the
    // old one is deleted later, once they have let go.
    m_rows = new SkillRowsModel(library, this);
    emit libraryChanged();
    old->deleteLater();
}

void SkillsPageModel::setTheme(ThemePalette* theme)
{
    if (m_theme == theme)
        return;
    m_theme = theme;
    emit themeChanged();
}

void SkillsPageModel::setOpenRow(int row)
{
    if (m_openRow == row)
        return;
    m_openRow = row;
    emit openRowChanged();
}

ContextMenuPresenter& SkillsPageModel::presenter() const
{
    return m_presenter ? *m_presenter : ContextMenuPresenter::shared();
}

void SkillsPageModel::scan()
{
    library()->scan();
}

void SkillsPageModel::install(int row)
{
    if (const std::optional<AgentSkill> skill = m_rows->skillAt(row))
        library()->install(*skill);
}

void SkillsPageModel::uninstall(int row)
{
    if (const std::optional<AgentSkill> skill = m_rows->skillAt(row))
        library()->uninstall(*skill);
}

void SkillsPageModel::reveal(int row)
{
    if (const std::optional<AgentSkill> skill = m_rows->skillAt(row))
        FileReveal::showInFiles(library()->installedFiles(*skill));
}

void SkillsPageModel::copyPath(int row)
{
    if (const std::optional<AgentSkill> skill = m_rows->skillAt(row))
        FileReveal::copyPath(library()->installedFiles(*skill));
}

ContextMenuSpec SkillsPageModel::menuSpec(int row)
{
    const std::optional<AgentSkill> skill = m_rows->skillAt(row);
    if (!skill || !m_rows->data(m_rows->index(row), SkillRowsModel::HasMenuRole).toBool())
        return {};
    const std::optional<QString> path = library()->installedFiles(*skill);
    ContextMenuSpec spec;
    // If the file has gone since the last scan there is no path, and the summary stands in.
    spec.header = ContextMenuSpec::Header{skill->title, path.value_or(skill->summary), false};
    // The menu can outlive the page, so the action checks a guarded pointer.
    QPointer<SkillsPageModel> self(this);
    ContextMenuItem remove = ContextMenuItem::make("Uninstall", "trash", std::nullopt, [self, row] {
        if (self)
            self->uninstall(row);
    });
    remove.role = ContextMenuItem::Role::destructive;
    spec.sections = {ContextMenuItem::pathItems(path), {remove}};
    return spec;
}

void SkillsPageModel::openMenu(int row, QPointF point, QQuickWindow* window, QQuickItem* source)
{
    if (!window)
        return;
    ContextMenuSpec spec = menuSpec(row);
    if (spec.sections.isEmpty())
        return;
    setOpenRow(row);
    QPointer<SkillsPageModel> self(this);
    presenter().present(
        std::move(spec), window, m_theme.data(),
        [self, row] {
            // A late close must not clear a newer menu: if row 1 closes after row 3 has opened,
            // m_openRow is 3 and stays.
            if (self && self->m_openRow == row)
                self->setOpenRow(-1);
        },
        point, source);
}

void SkillMenuButton::setPage(SkillsPageModel* page)
{
    if (m_page == page)
        return;
    m_page = page;
    emit pageChanged();
}

void SkillMenuButton::setRow(int row)
{
    if (m_row == row)
        return;
    m_row = row;
    emit rowChanged();
}

ContextMenuSpec SkillMenuButton::buildSpec() const
{
    // A page that is gone or unset gives an empty menu, as does the initial row -1.
    return m_page ? m_page->menuSpec(m_row) : ContextMenuSpec{};
}

} // namespace qv
