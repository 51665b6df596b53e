#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>

namespace qv {

class SessionStore;
class SwarmModel;

// Keeps a SwarmModel in step with the store of live panes: its terminal list, each pane's
// activity and shell turn (which the store announces), and each pane's title (which the pane
// announces itself). Announcements come before the change, so the model reads the store on
// the next turn of the main loop, once per burst.
class SwarmFeed : public QObject {
    Q_OBJECT
public:
    SwarmFeed(SessionStore* store, SwarmModel* model, QObject* parent = nullptr);

    // Reads the store now.
    void refresh();

private slots:
    void scheduleRefresh();

private:
    void watchTitles();

    QPointer<SessionStore> m_store;
    QPointer<SwarmModel> m_model;
    QList<QMetaObject::Connection> m_titleWatches;
    bool m_scheduled = false;
};

} // namespace qv
