#pragma once

#include "plugins/Plugin.h"
#include "plugins/screen/PluginListModel.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace qv {

class PluginConnectionStore;

// The behaviour behind the Plugins page: the query, the keyed cards over the connection
// store, and every card action as one store call that returns at once. The page changes no
// connection itself; it redraws from the store's published states.
class PluginsPageModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The application's store of plugin connections; without one every plugin shows
    // disconnected and the actions go nowhere.
    Q_PROPERTY(QObject* store READ storeObject WRITE setStoreObject NOTIFY storeChanged)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    Q_PROPERTY(qv::PluginListModel* rows READ rows CONSTANT)
    Q_PROPERTY(QString noMatchText READ noMatchText NOTIFY noMatchTextChanged)
    Q_PROPERTY(QString note READ note CONSTANT)
    // The store's notice about the saved connections as a whole ("" for none), shown above
    // the grid.
    Q_PROPERTY(QString loadNotice READ loadNotice NOTIFY loadNoticeChanged)
public:
    // What the card actions call; the store's operations unless a test records them.
    struct Actions {
        std::function<void(const Plugin&, const QString& secret)> connect;
        std::function<void(const Plugin&)> connectOAuth;
        std::function<void(const Plugin&)> disconnect;
        std::function<void(const Plugin&)> dismissFailure;
    };

    explicit PluginsPageModel(QObject* parent = nullptr);

    QObject* storeObject() const;
    void setStoreObject(QObject* store);
    PluginConnectionStore* store() const;
    void setStore(PluginConnectionStore* store);
    void setActions(Actions actions) { m_actions = std::move(actions); }

    QString query() const { return m_query; }
    void setQuery(const QString& query);
    PluginListModel* rows() const { return m_rows; }
    QString noMatchText() const { return m_rows->noMatchText(); }
    static QString note();
    QString loadNotice() const { return m_loadNotice; }

    // A key pasted into a card, handed over exactly as typed; a blank one never leaves the
    // card, so this refuses it as well.
    Q_INVOKABLE void connectWithKey(const QString& pluginID, const QString& key);
    // The click on a card's Connect or Reconnect pill: true when the card should open its
    // key panel instead, else the plugin's sign-in or the store's own connect starts.
    Q_INVOKABLE bool connectFromPill(const QString& pluginID);
    Q_INVOKABLE void disconnect(const QString& pluginID);
    Q_INVOKABLE void dismissFailure(const QString& pluginID);

    // The grid inside a page of that width: its width and how many cards fit across.
    Q_INVOKABLE static double gridWidth(double pageWidth);
    Q_INVOKABLE static int columnsFor(double gridWidth);

signals:
    void storeChanged();
    void queryChanged();
    void noMatchTextChanged();
    void loadNoticeChanged();

private:
    void refresh();
    std::optional<Plugin> plugin(const QString& pluginID) const;
    Actions storeActions();

    PluginListModel* m_rows;
    QPointer<PluginConnectionStore> m_store;
    QMetaObject::Connection m_storeConnection;
    QMetaObject::Connection m_loadNoticeConnection;
    Actions m_actions;
    QString m_query;
    QString m_loadNotice;
};

} // namespace qv
