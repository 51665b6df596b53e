/*
 * Joins the Plugins page to the connection store. A change of query, store, connections or load
 * notice leads to refresh(), which rebuilds the rows from the store's current state. Card actions
 * go the other way: the id is resolved to a plugin, the route is chosen where needed, and one of
 * the replaceable action functions is called. Those functions change no rows themselves; results
 * come back through the store's signals.
 */
#include "plugins/screen/PluginsPageModel.h"

#include "plugins/PluginConnectionStore.h"
#include "plugins/PluginID.h"
#include "plugins/screen/PluginScreenRules.h"

namespace qv {

PluginsPageModel::PluginsPageModel(QObject* parent)
    : QObject(parent)
    , m_rows(new PluginListModel(this))
    , m_actions(storeActions())
{
    // Connected before the first refresh, so even a text set by that refresh is passed on. The
    // refresh fills the cards while there is no store yet.
    QObject::connect(m_rows, &PluginListModel::noMatchTextChanged, this, &PluginsPageModel::noMatchTextChanged);
    refresh();
}

QObject* PluginsPageModel::storeObject() const
{
    return m_store.data();
}

PluginConnectionStore* PluginsPageModel::store() const
{
    return m_store.data();
}

void PluginsPageModel::setStoreObject(QObject* store)
{
    // An object of another type casts to null and so clears the store, just as passing null does.
    setStore(qobject_cast<PluginConnectionStore*>(store));
}

void PluginsPageModel::setStore(PluginConnectionStore* store)
{
    if (m_store == store)
        return;
    // The old store's connections go first, or its changes would keep refreshing a page that no
    // longer shows it. The QObject:: prefix is needed because this class has its own disconnect(),
    // which hides the base one.
    QObject::disconnect(m_storeConnection);
    QObject::disconnect(m_loadNoticeConnection);
    m_store = store;
    if (store) {
        m_storeConnection = QObject::connect(store, &PluginConnectionStore::connectionsChanged, this, &PluginsPageModel::refresh);
        m_loadNoticeConnection = QObject::connect(store, &PluginConnectionStore::loadNoticeChanged, this, &PluginsPageModel::refresh);
    }
    // Refreshing before the signal means a handler of storeChanged sees the new store's cards and
    // notice. setQuery() keeps the same order.
    refresh();
    emit storeChanged();
}

void PluginsPageModel::setQuery(const QString& query)
{
    if (query == m_query)
        return;
    m_query = query;
    refresh();
    emit queryChanged();
}

QString PluginsPageModel::note()
{
    return QStringLiteral("Plugins connect once to Quorvantel and every agent can use them — turn one off for a specific "
                          "agent on its Settings face. Agent-mode chats expose them to Claude Code and Codex through one "
                          "private gateway; credentials never enter either engine's configuration.");
}

void PluginsPageModel::refresh()
{
    PluginConnectionStore* store = m_store.data();
    // The lookup captures the plain store pointer, which is fine because the list model calls it
    // only during this call and does not keep it. Without a store it answers false, so key plugins
    // show as previews.
    m_rows->refresh(m_query, store ? store->cardStatuses() : QMap<QString, PluginCardStatus>(),
                    [store](const QString& id) { return store && store->hasConnector(id); });
    const QString notice = store ? store->loadNotice() : QString();
    if (notice != m_loadNotice) {
        m_loadNotice = notice;
        emit loadNoticeChanged();
    }
}

// Empty for an id that names no plugin; the card actions below then do nothing.
std::optional<Plugin> PluginsPageModel::plugin(const QString& pluginID) const
{
    const std::optional<PluginID> id = pluginIDFromRawValue(pluginID);
    if (!id)
        return std::nullopt;
    return Plugin::card(*id);
}

// The functions capture this page and not a store, which is why the constructor can build them
// before a store is set. With no store each call does nothing.
PluginsPageModel::Actions PluginsPageModel::storeActions()
{
    // Each reads the store at the time of the click, so a store set later is the one used.
    return {
        [this](const Plugin& p, const QString& secret) {
            if (m_store)
                m_store->connect(p, secret);
        },
        [this](const Plugin& p) {
            if (m_store)
                m_store->connectOAuth(p);
        },
        [this](const Plugin& p) {
            if (m_store)
                m_store->disconnect(p);
        },
        [this](const Plugin& p) {
            if (m_store)
                m_store->dismissFailure(p);
        },
    };
}

void PluginsPageModel::connectWithKey(const QString& pluginID, const QString& key)
{
    const std::optional<Plugin> p = plugin(pluginID);
    // The trimmed key is used only for the blank test; the key itself is passed on with its
    // spaces. The kind is checked too, so a key sent for a sign-in plugin goes nowhere.
    if (!p || key.trimmed().isEmpty() || !isKeyPlugin(pluginID))
        return;
    m_actions.connect(*p, key);
}

bool PluginsPageModel::connectFromPill(const QString& pluginID)
{
    const std::optional<Plugin> p = plugin(pluginID);
    if (!p)
        return false;
    // Only the key panel route returns true, and it starts nothing: the connect call comes later,
    // through connectWithKey(). The store route passes an empty secret because those plugins take
    // no key.
    switch (pluginConnectRoute(pluginID)) {
    case PluginConnectRoute::keyPanel:
        return true;
    case PluginConnectRoute::storeConnect:
        m_actions.connect(*p, QString());
        return false;
    case PluginConnectRoute::hostedSignIn:
        m_actions.connectOAuth(*p);
        return false;
    case PluginConnectRoute::none:
        break;
    }
    return false;
}

// Serves both the "Connected" and the "Cancel" pill, as both carry the disconnect action.
void PluginsPageModel::disconnect(const QString& pluginID)
{
    if (const std::optional<Plugin> p = plugin(pluginID))
        m_actions.disconnect(*p);
}

void PluginsPageModel::dismissFailure(const QString& pluginID)
{
    if (const std::optional<Plugin> p = plugin(pluginID))
        m_actions.dismissFailure(*p);
}

double PluginsPageModel::gridWidth(double pageWidth)
{
    return pluginGridWidth(pageWidth);
}

int PluginsPageModel::columnsFor(double gridWidth)
{
    return pluginGridColumns(gridWidth);
}

} // namespace qv
