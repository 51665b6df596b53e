#pragma once

#include "app/workspaces/CodingAgent.h"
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

// The context menus of the agent rows and the chat rows. An agent's menu starts or
// launches it while its tool is installed, else offers to copy the tool's install command;
// then "Edit…" and "Delete" (which confirms nothing itself). A chat's menu renames or
// archives it; an archived chat's restores it or deletes it for good. Every action goes to the sidebar; `openRowID` names the row whose menu shows,
// so it keeps its highlight.
class SidebarRowMenus : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qv::SidebarView* view READ view WRITE setView NOTIFY viewChanged)
    Q_PROPERTY(qv::ThemePalette* theme READ theme WRITE setTheme NOTIFY themeChanged)
    Q_PROPERTY(QString openRowID READ openRowID NOTIFY openRowIDChanged)
public:
    struct AgentActions {
        std::function<void()> launch;
        std::function<void()> copyInstallCommand;
        std::function<void()> edit;
        std::function<void()> remove;
    };
    struct ChatActions {
        std::function<void()> rename;
        std::function<void()> archive;
    };

    explicit SidebarRowMenus(QObject* parent = nullptr);

    static ContextMenuSpec agentMenu(CodingAgent engine, bool installed, AgentActions actions);
    static ContextMenuSpec chatMenu(ChatActions actions);
    // Replaces whatever the clipboard held with the engine's install command as plain text;
    // false (the clipboard untouched) when the engine has none.
    static bool copyInstallCommand(CodingAgent engine);

    SidebarView* view() const { return m_view.data(); }
    void setView(SidebarView* view);
    ThemePalette* theme() const { return m_theme.data(); }
    void setTheme(ThemePalette* theme);
    QString openRowID() const { return m_openRowID; }

    Q_INVOKABLE void openAgentMenu(const QString& profileID, QPointF point, QQuickWindow* window,
                                   QQuickItem* source = nullptr);
    Q_INVOKABLE void openChatMenu(const QString& threadID, QPointF point, QQuickWindow* window,
                                  QQuickItem* source = nullptr);
    // An archived chat's: "Restore", and "Delete Permanently", which asks first.
    Q_INVOKABLE void openArchivedMenu(const QString& threadID, QPointF point, QQuickWindow* window,
                                      QQuickItem* source = nullptr);

signals:
    void viewChanged();
    void themeChanged();
    void openRowIDChanged();

private:
    void present(ContextMenuSpec spec, const QString& rowID, QPointF point, QQuickWindow* window, QQuickItem* source);
    void setOpenRowID(const QString& id);

    QPointer<SidebarView> m_view;
    QPointer<ThemePalette> m_theme;
    QString m_openRowID;
};

} // namespace qv
