#pragma once

#include "app/workspaces/Workspace.h"
#include "ui/kit/ContextMenuSpec.h"
#include "ui/kit/ThemePalette.h"
#include "ui/sidebar/SidebarView.h"

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace qv {

// The context menu of a workspace row: its header (name, path, a warning when the folder is
// gone) and "New Session…", "Show in Files", "Copy Path", "Rename…" and "Remove Workspace".
// The path rows are the kit's stock ones, on the tilde-expanded path; the others call the
// sidebar. `openWorkspaceID` names the row whose menu is showing, so it keeps its highlight.
class WorkspaceRowMenu : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qv::SidebarView* view READ view WRITE setView NOTIFY viewChanged)
    Q_PROPERTY(qv::ThemePalette* theme READ theme WRITE setTheme NOTIFY themeChanged)
    Q_PROPERTY(QString openWorkspaceID READ openWorkspaceID NOTIFY openWorkspaceIDChanged)
public:
    struct Actions {
        std::function<void()> newSession;
        std::function<void()> rename;
        std::function<void()> remove;
    };

    explicit WorkspaceRowMenu(QObject* parent = nullptr);
    ~WorkspaceRowMenu() override;

    static ContextMenuSpec spec(const Workspace& workspace, bool folderExists, Actions actions);

    SidebarView* view() const;
    void setView(SidebarView* view);
    ThemePalette* theme() const;
    void setTheme(ThemePalette* theme);
    QString openWorkspaceID() const { return m_openWorkspaceID; }

    // Opens the menu of the workspace's row at `point` in `window`'s coordinates.
    Q_INVOKABLE void open(const QString& workspaceID, QPointF point, QQuickWindow* window, QQuickItem* source = nullptr);

signals:
    void viewChanged();
    void themeChanged();
    void openWorkspaceIDChanged();

private:
    void setOpenWorkspaceID(const QString& id);

    QPointer<SidebarView> m_view;
    QPointer<ThemePalette> m_theme;
    QString m_openWorkspaceID;
};

} // namespace qv
