#pragma once

#include "plugins/Plugin.h"
#include "plugins/PluginConnection.h"
#include "plugins/PluginConnectionStore.h"
#include "ui/kit/KeyedRowsModel.h"

#include <QMap>
#include <QString>

#include <functional>

namespace qv {

// The cards of the Plugins screen, one row per visible plugin keyed by its id. A new query
// or a changed connection reaches the view as removals, moves, inserts and in-place
// changes, never a reset, so a card keeps its hover, open key panel and typed key as it
// moves to its new place.
//
// Roles: key (the id), name, vendor, summary, connectionState (the state name),
// statusLine, failed, connectable, control ("preview", "connected", "connecting",
// "reconnect", "connect"), controlTitle, controlAction ("none", "connect", "disconnect"),
// route ("keyPanel", "storeConnect", "hostedSignIn", "none"), keyPlugin, keyPlaceholder,
// keyHint, logoDark, logoLight (resource names, "" for none), symbol, help (vendor, a
// newline and the status line), accessibleName ("<name>, <vendor>"), note (a standing
// warning under the header, "" for none) and notice (the store's notice for the plugin, ""
// for none).
class PluginListModel : public KeyedRowsModel {
    Q_OBJECT
    Q_PROPERTY(QString noMatchText READ noMatchText NOTIFY noMatchTextChanged)
public:
    using ConnectorLookup = std::function<bool(const QString& pluginID)>;

    explicit PluginListModel(QObject* parent = nullptr);

    // Recomputes the rows from the catalogue for the query and the connections; a plugin
    // without an entry counts as disconnected.
    void refresh(const QString& query, const QMap<QString, PluginCardStatus>& statuses, const ConnectorLookup& hasConnector);

    // Empty while the list shows anything.
    QString noMatchText() const { return m_noMatchText; }
    QStringList visibleIDs() const;

signals:
    void noMatchTextChanged();

private:
    QString m_noMatchText;
};

} // namespace qv
