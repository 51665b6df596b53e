/*
 * Supplies the wording, title colour and context menu of a tab row. The setters store what the row
 * is told and share one change signal, held back when the value stays the same. Showing the menu
 * builds a new spec from the pane count and move flags of that moment, so later changes don't
 * alter a spec already built. Choosing an item only emits a signal; the rename, move or close
 * itself is left to whoever is connected.
 */
#include "ui/sidebar/TabRowShellModel.h"

#include "ui/kit/AssignIfChanged.h"
#include "ui/kit/ContextMenuPresenter.h"

#include <QCoreApplication>

namespace qv {

QString TabRowShellModel::closeHelpFor(int paneCount)
{
    // Zero takes the single-session wording too, so the plural text starts at two panes.
    if (paneCount < 2)
        return QCoreApplication::translate("TabRowShell", "Close session");
    // The count fills %n, so 3 panes give "Close all 3 panes".
    return QCoreApplication::translate("TabRowShell", "Close all %n panes", nullptr, paneCount);
}

QString TabRowShellModel::badgeHelpFor(int paneCount)
{
    return QCoreApplication::translate("TabRowShell", "%n panes in this session", nullptr, paneCount);
}

QString TabRowShellModel::closeItemTitleFor(int paneCount)
{
    if (paneCount < 2)
        return QCoreApplication::translate("TabRowShell", "Close Session");
    return QCoreApplication::translate("TabRowShell", "Close Session (%n panes)", nullptr, paneCount);
}

ContextMenuSpec TabRowShellModel::menuFor(int paneCount, Actions actions)
{
    QList<ContextMenuItem> first;
    first << ContextMenuItem::make("Rename…", "", std::nullopt, std::move(actions.rename));
    // An empty function means the move isn't offered, and its item is left out rather than shown
    // disabled.
    if (actions.moveUp)
        first << ContextMenuItem::make("Move Up", "", std::nullopt, std::move(actions.moveUp));
    if (actions.moveDown)
        first << ContextMenuItem::make("Move Down", "", std::nullopt, std::move(actions.moveDown));
    ContextMenuItem close = ContextMenuItem::make("", "", std::nullopt, std::move(actions.close));
    close.title = closeItemTitleFor(paneCount);
    close.role = ContextMenuItem::Role::destructive;
    ContextMenuSpec spec;
    // Close gets a section of its own, apart from the harmless items.
    spec.sections = {first, {close}};
    return spec;
}

TabRowShellModel::TabRowShellModel(QObject* parent) : QObject(parent) {}

void TabRowShellModel::setPaneCount(int count)
{
    if (assignIfChanged(m_paneCount, count))
        emit changed();
}

void TabRowShellModel::setActive(bool active)
{
    if (assignIfChanged(m_active, active))
        emit changed();
}

void TabRowShellModel::setDimmed(bool dimmed)
{
    if (assignIfChanged(m_dimmed, dimmed))
        emit changed();
}

void TabRowShellModel::setHasMoveUp(bool has)
{
    if (assignIfChanged(m_moveUp, has))
        emit changed();
}

void TabRowShellModel::setHasMoveDown(bool has)
{
    if (assignIfChanged(m_moveDown, has))
        emit changed();
}

void TabRowShellModel::setTheme(ThemePalette* theme)
{
    // Compares the pointer only, so new colours within the same palette object don't emit from
    // here.
    if (m_theme == theme)
        return;
    m_theme = theme;
    emit changed();
}

QColor TabRowShellModel::titleColor() const
{
    const Palette& palette = m_theme ? m_theme->value() : Palette::dark();
    // Dimming wins over active: a row that is both gets the secondary colour.
    return m_active && !m_dimmed ? palette.textPrimary : palette.textSecondary;
}

ContextMenuSpec TabRowShellModel::menu()
{
    // The menu's actions run after it closed, when this row may be gone.
    QPointer<TabRowShellModel> self(this);
    // The inner lambda copies the guard and the signal pointer, so it stays valid after this
    // method returns.
    const auto emitting = [self](void (TabRowShellModel::*signal)()) {
        return [self, signal] {
            if (self)
                (self.data()->*signal)();
        };
    };
    // Both moves start empty and are filled only when their flag is set, which is what menuFor
    // checks.
    Actions actions{emitting(&TabRowShellModel::renameChosen), {}, {}, emitting(&TabRowShellModel::closeChosen)};
    if (m_moveUp)
        actions.moveUp = emitting(&TabRowShellModel::moveUpChosen);
    if (m_moveDown)
        actions.moveDown = emitting(&TabRowShellModel::moveDownChosen);
    return menuFor(m_paneCount, std::move(actions));
}

void TabRowShellModel::showContextMenu(QPointF windowPoint, QQuickWindow* window, QQuickItem* source)
{
    if (!window)
        return;
    ContextMenuPresenter::shared().present(menu(), window, m_theme, {}, windowPoint, source);
}

} // namespace qv
