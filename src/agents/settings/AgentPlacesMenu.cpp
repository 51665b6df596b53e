/*
 * Builds the select menu for the folders an agent's chats may write in beyond its home, and
 * computes the list that follows a toggle. Both halves compare places with workspace ids as plain
 * strings, so they rely on the list holding normalised paths. The menu is a snapshot: a row's
 * action hands its path to the caller's callback, and a new menu has to be built from the changed
 * list to show the result.
 */
#include "agents/settings/AgentPlacesMenu.h"

#include "chat/ChatThread.h"

#include <QFileInfo>

namespace qv::AgentPlacesMenu {

namespace {

QString lastComponent(const QString& path)
{
    return QFileInfo(path).fileName();
}

QString rowTitle(const Workspace& workspace)
{
    if (workspace.customName)
        return *workspace.customName;
    return lastComponent(workspace.id());
}

} // namespace

QString summary(const QStringList& places, const QList<Workspace>& workspaces)
{
    if (places.isEmpty())
        return QStringLiteral("Home only");
    if (places.size() > 1)
        return QStringLiteral("Home + %1 places").arg(places.size());
    const QString& place = places.first();
    // Only a lone place gets this far. A place that matches no workspace, such as /src/tools,
    // still shows as "Home + tools".
    for (const Workspace& workspace : workspaces) {
        if (workspace.id() == place)
            return QStringLiteral("Home + ") + rowTitle(workspace);
    }
    return QStringLiteral("Home + ") + lastComponent(place);
}

QStringList togglePlace(const QString& path, const QStringList& places)
{
    // Normalising before the lookup lets another spelling of a stored folder remove it instead of
    // adding it a second time.
    const QStringList normalized = ChatThread::normalizedPlaces({path});
    if (normalized.isEmpty())
        return places;
    const QString& place = normalized.first();
    const qsizetype at = places.indexOf(place);
    if (at >= 0) {
        QStringList out = places;
        out.removeAt(at);
        return out;
    }
    QStringList out = places;
    out.append(place);
    return ChatThread::normalizedPlaces(out);
}

ChatSelectMenuSpec menu(const QStringList& places, const QList<Workspace>& workspaces, const QString& help,
                        std::function<void()> chooseHome, std::function<void(const QString&)> toggle)
{
    ChatSelectMenuSpec spec;
    spec.title = summary(places, workspaces);
    spec.help = help;
    spec.icon = QStringLiteral("folder");
    spec.triggerStyle = ChatSelectTriggerStyle::field;

    ChatSelectRow home;
    home.id = QStringLiteral("home");
    home.title = QStringLiteral("Home only");
    home.detail = QStringLiteral("Its own folder \u2014 memory, skills, work");
    home.isSelected = places.isEmpty();
    home.action = std::move(chooseHome);
    spec.rows.append(home);

    bool first = true;
    for (const Workspace& workspace : workspaces) {
        const QString expanded = workspace.id();
        ChatSelectRow row;
        row.id = expanded;
        row.title = rowTitle(workspace);
        row.detail = workspace.abbreviatedPath();
        row.isSelected = places.contains(expanded);
        row.showsRuleBefore = first;
        first = false;
        // Captures copies, since the action runs after the loop's variables are gone.
        row.action = [toggle, expanded] { toggle(expanded); };
        spec.rows.append(row);
    }
    return spec;
}

} // namespace qv::AgentPlacesMenu
