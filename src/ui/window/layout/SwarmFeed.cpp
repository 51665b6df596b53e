/*
 * Copies the live panes into plain SwarmSession values and hands the whole list to the model.
 * Store signals and title signals both end in scheduleRefresh(), which queues a single refresh()
 * on the event loop; that refresh also renews the title connections, so new panes are followed and
 * departed ones dropped.
 */
#include "SwarmFeed.h"

#include "SwarmModel.h"

#include "panes/store/LiveTerminal.h"
#include "panes/store/SessionStore.h"

namespace qv {

SwarmFeed::SwarmFeed(SessionStore* store, SwarmModel* model, QObject* parent)
    : QObject(parent), m_store(store), m_model(model)
{
    if (!store)
        return;
    connect(store, &SessionStore::willChange, this, &SwarmFeed::scheduleRefresh);
    connect(store, &SessionStore::sessionsChanged, this, &SwarmFeed::scheduleRefresh);
    refresh();
}

void SwarmFeed::scheduleRefresh()
{
    if (m_scheduled)
        return;
    // The flag folds a burst into one read: ten signals before the loop turns queue one call. The
    // queued connection also lets the announced change finish before the store is read.
    m_scheduled = true;
    QMetaObject::invokeMethod(this, &SwarmFeed::refresh, Qt::QueuedConnection);
}

void SwarmFeed::refresh()
{
    // Cleared before the early return, so that later signals can queue a refresh again.
    m_scheduled = false;
    if (!m_store || !m_model)
        return;
    QList<SwarmSession> sessions;
    sessions.reserve(m_store->sessions().size());
    for (LiveTerminal* terminal : m_store->sessions()) {
        const QObject* object = terminal->sessionObject();
        SwarmSession session;
        session.id = terminal->id();
        session.workspaceID = terminal->workspaceID();
        session.agent = terminal->agent();
        // The pane's object is known only as a QObject, so its values are read by property name.
        // Without an object the name, title and activity keep their defaults, and the pane is
        // still listed.
        if (object) {
            session.workspaceName = object->property("workspaceName").toString();
            session.title = object->property("title").toString();
            session.activity = object->property("activity").value<SessionActivity>();
        }
        sessions.append(std::move(session));
    }
    m_model->setSessions(sessions);
    watchTitles();
}

// A pane's title changes without the store hearing of it.
void SwarmFeed::watchTitles()
{
    // Old connections go first; otherwise each refresh would add another one for every pane that
    // stayed.
    for (const auto& watch : std::as_const(m_titleWatches))
        disconnect(watch);
    m_titleWatches.clear();
    for (LiveTerminal* terminal : m_store->sessions()) {
        QObject* object = terminal->sessionObject();
        // A connection by name is used because the signal is not part of QObject itself. The
        // lookup first avoids Qt's runtime warning for objects that lack it.
        if (object && object->metaObject()->indexOfSignal("titleChanged()") >= 0)
            m_titleWatches.append(connect(object, SIGNAL(titleChanged()), this, SLOT(scheduleRefresh())));
    }
}

} // namespace qv
