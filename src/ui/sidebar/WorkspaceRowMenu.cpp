/*
 * Builds a workspace row's context menu and presents it, keeping track of which row it belongs to.
 * open() looks the workspace up in the sidebar's store, wraps the sidebar's operations as actions,
 * lets spec() lay out the menu and hands it to the shared presenter. The open row's ID is set
 * before presenting and cleared by the presenter's callback.
 */
#include "WorkspaceRowMenu.h"

#include "app/workspaces/WorkspaceStore.h"
#include "ui/kit/ContextMenuPresenter.h"
#include "ui/kit/ThemePalette.h"
#include "ui/sidebar/SidebarView.h"

#include <QQuickItem>
#include <QQuickWindow>

namespace qv {

WorkspaceRowMenu::WorkspaceRowMenu(QObject* parent)
    : QObject(parent)
{
}

WorkspaceRowMenu::~WorkspaceRowMenu() = default;

ContextMenuSpec WorkspaceRowMenu::spec(const Workspace& workspace, bool folderExists, Actions actions)
{
    ContextMenuSpec spec;
    const QString path = workspace.abbreviatedPath();
    spec.header = ContextMenuSpec::Header{
        workspace.displayName(),
        folderExists ? path : QStringLiteral("Folder unavailable \u00b7 ") + path,
        !folderExists,
    };
    // Both act on the path as it was when the menu was built.
    QList<ContextMenuItem> pathRows = ContextMenuItem::pathItems(workspace.id());
    // Only the first path row depends on the folder being there; the rest stay usable when it is
    // gone.
    pathRows[0].isEnabled = folderExists;
    // Built ahead of the sections because its role has to be set before it is copied into the
    // list.
    ContextMenuItem remove = ContextMenuItem::make("Remove Workspace", "trash", std::nullopt, std::move(actions.remove));
    remove.role = ContextMenuItem::Role::destructive;
    spec.sections = {
        {ContextMenuItem::make("New Session\u2026", "plus", std::nullopt, std::move(actions.newSession))},
        pathRows,
        {ContextMenuItem::make("Rename\u2026", "pencil", std::nullopt, std::move(actions.rename)), remove},
    };
    return spec;
}

SidebarView* WorkspaceRowMenu::view() const
{
    return m_view.data();
}

void WorkspaceRowMenu::setView(SidebarView* view)
{
    if (m_view == view)
        return;
    // The pointer is guarded and not owned: it reads null once the sidebar is destroyed, which
    // open() checks for.
    m_view = view;
    emit viewChanged();
}

ThemePalette* WorkspaceRowMenu::theme() const
{
    return m_theme.data();
}

void WorkspaceRowMenu::setTheme(ThemePalette* theme)
{
    if (m_theme == theme)
        return;
    m_theme = theme;
    emit themeChanged();
}

void WorkspaceRowMenu::setOpenWorkspaceID(const QString& id)
{
    if (m_openWorkspaceID == id)
        return;
    m_openWorkspaceID = id;
    emit openWorkspaceIDChanged();
}

void WorkspaceRowMenu::open(const QString& workspaceID, QPointF point, QQuickWindow* window, QQuickItem* source)
{
    if (!m_view || !window || !m_view->workspaceStore())
        return;
    const std::optional<Workspace> workspace = m_view->workspaceStore()->workspaceAtPath(workspaceID);
    if (!workspace)
        return;
    // The actions run after open() has returned, so they hold the ID by value and a guarded
    // pointer; choosing an item after the sidebar is gone does nothing. Their order must match the
    // fields of Actions: new session, rename, remove.
    QPointer<SidebarView> view(m_view);
    Actions actions{
        [view, workspaceID] { if (view) view->newSession(workspaceID); },
        [view, workspaceID] { if (view) view->renameWorkspace(workspaceID); },
        [view, workspaceID] { if (view) view->removeWorkspace(workspaceID); },
    };
    ContextMenuSpec menu = spec(*workspace, workspace->folderExists(), std::move(actions));
    setOpenWorkspaceID(workspaceID);
    QPointer<WorkspaceRowMenu> self(this);
    ContextMenuPresenter::shared().present(
        std::move(menu), window, m_theme.data(),
        [self, workspaceID] {
            // Clears the highlight only if it is still this menu's. When B's menu opens before A's
            // callback arrives, the ID is already B, and A's callback leaves it alone.
            if (self && self->m_openWorkspaceID == workspaceID)
                self->setOpenWorkspaceID(QString());
        },
        point, source);
}

} // namespace qv
