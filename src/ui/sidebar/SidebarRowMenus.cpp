/*
 * Builds the menus for agent, chat and archived chat rows and shows them through the shared
 * presenter. The static builders turn a set of callbacks into a menu spec and touch no object
 * state; the open functions check what they need, bind the callbacks to a row's id and hand the
 * spec to present. Callbacks hold guarded pointers, because a menu can still be up when the object
 * it acts on is destroyed. present also records the row id, which is cleared again when the
 * presenter calls back.
 */
#include "SidebarRowMenus.h"

#include "chat/ArchivedChatsModel.h"
#include "ui/kit/ContextMenuPresenter.h"
#include "ui/sidebar/SidebarAgentsModel.h"

#include <QClipboard>
#include <QGuiApplication>

namespace qv {

SidebarRowMenus::SidebarRowMenus(QObject* parent)
    : QObject(parent)
{
}

ContextMenuSpec SidebarRowMenus::agentMenu(CodingAgent engine, bool installed, AgentActions actions)
{
    ContextMenuSpec spec;
    // An engine that is neither installed nor has an install hint gets no first section, so its
    // menu starts with Edit.
    if (installed) {
        const bool chat = SidebarAgentsModel::hasChatMode(engine);
        spec.sections.append({ContextMenuItem::make(chat ? "New Chat" : "Launch", chat ? "plus" : "play.fill",
                                                    std::nullopt, std::move(actions.launch))});
    } else if (engine.installHint()) {
        ContextMenuItem copy = ContextMenuItem::make("", "doc.on.doc", std::nullopt, std::move(actions.copyInstallCommand));
        // The title is set after make because it contains the engine's name, known only at run
        // time.
        copy.title = QStringLiteral("Copy ") + engine.displayName() + QStringLiteral(" Install Command");
        spec.sections.append({copy});
    }
    ContextMenuItem remove = ContextMenuItem::make("Delete", "trash", std::nullopt, std::move(actions.remove));
    remove.role = ContextMenuItem::Role::destructive;
    spec.sections.append({ContextMenuItem::make("Edit\u2026", "pencil", std::nullopt, std::move(actions.edit)), remove});
    return spec;
}

ContextMenuSpec SidebarRowMenus::chatMenu(ChatActions actions)
{
    ContextMenuSpec spec;
    spec.sections.append({ContextMenuItem::make("Rename\u2026", "pencil", std::nullopt, std::move(actions.rename)),
                          ContextMenuItem::make("Archive", "archivebox", std::nullopt, std::move(actions.archive))});
    return spec;
}

bool SidebarRowMenus::copyInstallCommand(CodingAgent engine)
{
    const std::optional<QString> hint = engine.installHint();
    if (!hint)
        return false;
    // setText drops every other format the clipboard held.
    QGuiApplication::clipboard()->setText(*hint);
    return true;
}

void SidebarRowMenus::setView(SidebarView* view)
{
    if (m_view == view)
        return;
    // A guarded pointer: it turns null by itself when the view is destroyed, which is why the open
    // functions test it on each call.
    m_view = view;
    emit viewChanged();
}

void SidebarRowMenus::setTheme(ThemePalette* theme)
{
    if (m_theme == theme)
        return;
    m_theme = theme;
    emit themeChanged();
}

void SidebarRowMenus::setOpenRowID(const QString& id)
{
    if (m_openRowID == id)
        return;
    // An empty id means that no row's menu is showing.
    m_openRowID = id;
    emit openRowIDChanged();
}

void SidebarRowMenus::openAgentMenu(const QString& profileID, QPointF point, QQuickWindow* window, QQuickItem* source)
{
    if (!m_view || !window || !m_view->profileStore())
        return;
    // Text that is no valid id parses to a null id; a lookup that finds no profile ends the call
    // without a menu.
    const std::optional<AgentProfileSummary> profile = m_view->profileStore()->lookUpProfile(QUuid::fromString(profileID));
    if (!profile)
        return;
    // The row is looked up by the id printed without braces, not by the caller's text. If the row
    // has no "installed" entry the agent counts as installed, so the menu offers to start it
    // rather than to copy a command.
    const QVariantMap row = m_view->agents()->row(profile->id.toString(QUuid::WithoutBraces));
    const bool installed = row.value(QStringLiteral("installed"), true).toBool();
    QPointer<SidebarView> view(m_view);
    const CodingAgent engine = profile->engine;
    // The order must follow the members of AgentActions. The four share one type, so swapping edit
    // and remove would still compile and put deletion behind Edit.
    AgentActions actions{
        [view, profileID] { if (view) view->launchAgent(profileID); },
        [engine] { copyInstallCommand(engine); },
        [view, profileID] { if (view) view->editAgent(profileID); },
        [view, profileID] { if (view) view->deleteAgent(profileID); },
    };
    // The caller's own id text is passed on, so openRowID compares equal to the id the row
    // supplied.
    present(agentMenu(engine, installed, std::move(actions)), profileID, point, window, source);
}

void SidebarRowMenus::openChatMenu(const QString& threadID, QPointF point, QQuickWindow* window, QQuickItem* source)
{
    if (!m_view || !window)
        return;
    // The thread id is not looked up here, as the agent's is; it reaches the view unchanged when
    // an action runs.
    QPointer<SidebarView> view(m_view);
    ChatActions actions{
        [view, threadID] { if (view) view->renameChat(threadID); },
        [view, threadID] { if (view) view->archiveChat(threadID); },
    };
    present(chatMenu(std::move(actions)), threadID, point, window, source);
}

void SidebarRowMenus::openArchivedMenu(const QString& threadID, QPointF point, QQuickWindow* window, QQuickItem* source)
{
    if (!m_view || !m_view->archivedChats() || !window)
        return;
    // These actions go straight to the archived chats model, so that model is what the callbacks
    // guard, not the view.
    QPointer<ArchivedChatsModel> archived(m_view->archivedChats());
    ContextMenuItem restore = ContextMenuItem::make("Restore", "arrow.uturn.backward", std::nullopt, [archived, threadID] {
        if (archived)
            archived->restore(threadID);
    });
    ContextMenuItem forget = ContextMenuItem::make("Delete Permanently", "trash", std::nullopt, [archived, threadID] {
        if (archived)
            archived->requestDelete(threadID);
    });
    forget.role = ContextMenuItem::Role::destructive;
    ContextMenuSpec spec;
    spec.sections << QList<ContextMenuItem>{restore, forget};
    present(std::move(spec), threadID, point, window, source);
}

void SidebarRowMenus::present(ContextMenuSpec spec, const QString& rowID, QPointF point, QQuickWindow* window,
                              QQuickItem* source)
{
    // Set before the menu is presented, so the callback below finds this row's id even if it runs
    // at once.
    setOpenRowID(rowID);
    QPointer<SidebarRowMenus> self(this);
    ContextMenuPresenter::shared().present(
        std::move(spec), window, m_theme.data(),
        [self, rowID] {
            // Clears the id only while it is still this menu's. If row B's menu opens over row
            // A's, openRowID is already B when A's callback runs, and B keeps its highlight. The
            // guarded self covers a callback that arrives after this object is gone.
            if (self && self->m_openRowID == rowID)
                self->setOpenRowID(QString());
        },
        point, source);
}

} // namespace qv
