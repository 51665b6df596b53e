/*
 * Keeps the displayed content of one tab, found by its id in the session store, up to date for a
 * sidebar row. Changes to the store, tab id or workspace path lead to refresh, which finds the
 * tab, lets contentFor read its representative pane by kind, and sends contentChanged only if the
 * result differs from m_state. Store signals refresh at once, except the one sent ahead of a
 * change, which queues the refresh. observe ties the model to the session on show, so that changes
 * in its own properties refresh too. Closing goes through a helper that works on an area built
 * over the store and must be detached before that area goes.
 */
#include "ui/sidebar/SidebarTabEntryModel.h"

#include "panes/area/SessionStorePaneArea.h"
#include "panes/store/LiveTerminal.h"
#include "panes/store/SessionStore.h"
#include "ui/sidebar/BrowserTabRow.h"
#include "ui/sidebar/CanvasTabRow.h"
#include "ui/sidebar/FilesTabRow.h"
#include "ui/sidebar/SessionTabRow.h"
#include "ui/sidebar/SimulatorTabRow.h"
#include "ui/sidebar/ThreadTabRow.h"

#include <QMetaMethod>
#include <QMetaProperty>

#include <typeinfo>

namespace qv {

namespace {

QColor colorOf(TabRowDot dot, const Palette& palette)
{
    switch (dot) {
    case TabRowDot::statusIdle: return palette.statusIdle;
    case TabRowDot::statusRunning: return palette.statusRunning;
    case TabRowDot::statusFailed: return palette.statusFailed;
    case TabRowDot::warning: return palette.warning;
    }
    // Reached only by a value outside the enum; leaving out a default case lets the compiler warn
    // when a new dot has no colour.
    return palette.statusIdle;
}

// Files and canvas sessions must be exactly their class; the other kinds may be subclasses.
template <typename Session>
Session* exactly(PaneOccupant& occupant)
{
    // typeid on a polymorphic reference gives the object's real class, so a subclass compares
    // unequal and yields null, where dynamic_cast would accept it. The static_cast relies on that
    // match.
    return typeid(occupant) == typeid(Session) ? static_cast<Session*>(&occupant) : nullptr;
}

} // namespace

SidebarTabEntryModel::SidebarTabEntryModel(QObject* parent)
    : QObject(parent), m_close(new TabCloseShortcut(this))
{
    m_close->setAsksForLiveAgents(true);
}

SidebarTabEntryModel::~SidebarTabEntryModel()
{
    // The helper is a child object, deleted by the QObject base after m_area is already destroyed,
    // so it has to let go of the area here.
    m_close->setStore(nullptr);
}

QObject* SidebarTabEntryModel::sessionStoreObject() const
{
    return m_store;
}

void SidebarTabEntryModel::setSessionStoreObject(QObject* store)
{
    // An object of another class casts to null and so clears the store.
    setSessionStore(qobject_cast<SessionStore*>(store));
}

void SidebarTabEntryModel::setSessionStore(SessionStore* store)
{
    // A null store counts as no change only if no area is left. With m_area still set, the
    // teardown runs even when m_store already reads null, as it may once the store is destroyed.
    if (m_store == store && (store || !m_area))
        return;
    for (const QMetaObject::Connection& connection : std::as_const(m_storeConnections))
        disconnect(connection);
    m_storeConnections.clear();
    // A pending confirmation belongs to the old store.
    m_close->dismiss();
    // The helper holds a raw pointer to the area, so it is detached before the area is freed.
    m_close->setStore(nullptr);
    m_area.reset();
    m_store = store;
    if (store) {
        m_area = std::make_unique<SessionStorePaneArea>(*store);
        m_close->setStore(m_area.get());
        const auto refreshNow = [this] { refresh(); };
        for (auto signal : {&SessionStore::ledgerChanged, &SessionStore::sessionsChanged, &SessionStore::browsersChanged,
                            &SessionStore::threadsChanged, &SessionStore::simulatorsChanged,
                            &SessionStore::filesPanesChanged, &SessionStore::canvasesChanged})
            m_storeConnections << connect(store, signal, this, refreshNow);
        // Announced before the write lands, and for every change a child session forwards.
        m_storeConnections << connect(store, &SessionStore::willChange, this, &SidebarTabEntryModel::scheduleRefresh);
        // Runs the same teardown when the store dies first, and the row ends up without content.
        m_storeConnections << connect(store, &QObject::destroyed, this, [this] { setSessionStore(nullptr); });
    }
    emit sessionStoreChanged();
    refresh();
}

void SidebarTabEntryModel::setTabID(const QString& id)
{
    if (m_tabID == id)
        return;
    // A confirmation still open was asked about the previous tab and must not carry over to the
    // new one.
    m_close->dismiss();
    m_tabID = id;
    emit tabIDChanged();
    refresh();
}

void SidebarTabEntryModel::setWorkspacePath(const QString& path)
{
    if (m_workspacePath == path)
        return;
    m_workspacePath = path;
    emit workspacePathChanged();
    refresh();
}

void SidebarTabEntryModel::setTheme(ThemePalette* theme)
{
    if (m_theme == theme)
        return;
    m_theme = theme;
    // m_state holds the kind of dot, not its colour, so a new theme needs no refresh; the signal
    // makes readers fetch dotColor again.
    emit contentChanged();
}

QColor SidebarTabEntryModel::dotColor() const
{
    // Without content the dot is invisible; with content but no theme it takes the dark palette's
    // colour.
    if (!m_state.content)
        return QColor(Qt::transparent);
    return colorOf(m_state.content->dot, m_theme ? m_theme->value() : Palette::dark());
}

QString SidebarTabEntryModel::ownTitle()
{
    // Reads the store now rather than waiting for a queued refresh, so the title is current. This
    // can send contentChanged before the call returns.
    refresh();
    return m_state.content ? m_state.content->ownTitle : QString();
}

void SidebarTabEntryModel::requestClose()
{
    // Empty or malformed id text parses to a null id, and the request is dropped.
    if (const QUuid id = QUuid::fromString(m_tabID); !id.isNull())
        m_close->requestCloseTab(id);
}

std::optional<TabRowContent> SidebarTabEntryModel::contentFor(PaneOccupant& occupant,
                                                              const std::optional<QString>& customTitle,
                                                              QObject*& observed)
{
    // Sets observed only for kinds whose session has to be watched for property changes. Simulator
    // and canvas panes leave it null and are refreshed by the store's signals alone. No value
    // means the pane cannot be shown, and refresh then treats the tab as having no content.
    switch (occupant.kind()) {
    case PaneKind::terminal: {
        // Read through the session's published properties, as any view binds to them.
        auto* live = dynamic_cast<LiveTerminal*>(&occupant);
        QObject* session = live ? live->sessionObject() : nullptr;
        if (!session)
            return std::nullopt;
        observed = session;
        const QVariant activity = session->property("activity");
        QString title = session->property("title").toString();
        // A missing title property reads as empty text too, so both cases fall back to the agent's
        // name. A missing or foreign activity value becomes a default one below.
        if (title.isEmpty())
            title = live->agent().displayName();
        return SessionTabRow::content(customTitle, title,
                                      activity.canConvert<SessionActivity>() ? activity.value<SessionActivity>()
                                                                              : SessionActivity(),
                                      live->agent().value() != CodingAgent::shell);
    }
    case PaneKind::browser:
        if (auto* browser = dynamic_cast<BrowserSession*>(&occupant)) {
            observed = browser;
            return BrowserTabRow::content(*browser, customTitle);
        }
        return std::nullopt;
    case PaneKind::simulator:
        if (auto* simulator = dynamic_cast<SimulatorSession*>(&occupant))
            return SimulatorTabRow::content(*simulator, customTitle);
        return std::nullopt;
    case PaneKind::files:
        // A subclass of FilesSession gives no content here, unlike the browser, simulator and
        // thread cases; canvas follows the same rule.
        if (auto* files = exactly<FilesSession>(occupant)) {
            observed = files;
            return FilesTabRow::content(*files, customTitle);
        }
        return std::nullopt;
    case PaneKind::canvas:
        if (auto* canvas = exactly<CanvasSession>(occupant))
            return CanvasTabRow::content(*canvas, customTitle);
        return std::nullopt;
    case PaneKind::thread:
        if (auto* thread = dynamic_cast<ThreadSession*>(&occupant)) {
            observed = thread;
            return ThreadTabRow::content(*thread, customTitle);
        }
        return std::nullopt;
    }
    return std::nullopt;
}

void SidebarTabEntryModel::refresh()
{
    // Cleared first, so a refresh already queued finds nothing to do when its turn comes.
    m_refreshQueued = false;
    State next;
    QObject* observed = nullptr;
    const QUuid id = QUuid::fromString(m_tabID);
    if (m_store && !id.isNull()) {
        for (const PaneTab& tab : m_store->ledger().tabs()) {
            if (tab.id() != id)
                continue;
            // Built only to turn the path into an id that can be compared with the tab's. An empty
            // path skips the check; a tab that belongs to another workspace leaves next blank, so
            // the row shows nothing.
            Workspace shownUnder;
            shownUnder.path = m_workspacePath;
            if (!m_workspacePath.isEmpty() && shownUnder.id() != tab.workspaceID())
                break;
            if (PaneOccupant* occupant = m_store->representativeOccupant(tab)) {
                next.content = contentFor(*occupant, tab.customTitle(), observed);
                // Kind and pane count stay at their defaults without content, so two contentless
                // states compare equal and send no signal.
                if (next.content) {
                    next.kind = rawValue(occupant->kind());
                    next.paneCount = int(tab.root().leafCount());
                }
            }
            break;
        }
    }
    // Done before the comparison, because a different session can produce the same content: the
    // row looks unchanged, yet the new session must be the one watched.
    observe(next.content ? observed : nullptr);
    if (next == m_state)
        return;
    m_state = std::move(next);
    emit contentChanged();
}

void SidebarTabEntryModel::scheduleRefresh()
{
    if (m_refreshQueued)
        return;
    // Several announcements before the event loop runs share one queued call. If a direct refresh
    // comes in between, it clears the flag and the queued call does nothing. Queuing lets the
    // announced write land first; reading at once would give the old values.
    m_refreshQueued = true;
    QMetaObject::invokeMethod(this, [this] {
        if (m_refreshQueued)
            refresh();
    }, Qt::QueuedConnection);
}

void SidebarTabEntryModel::observe(QObject* session)
{
    // The same session keeps its connections, so repeated refreshes do not stack them up. Null
    // only disconnects the previous one.
    if (m_observed == session)
        return;
    for (const QMetaObject::Connection& connection : std::as_const(m_sessionConnections))
        disconnect(connection);
    m_sessionConnections.clear();
    m_observed = session;
    if (!session)
        return;
    // Every published property the rows read: a terminal's title, activity and agent, a
    // browser's title, a files pane's documents (edits make them unsaved) and selection, a
    // thread pane's conversation.
    // Properties a session does not have are skipped.
    const QMetaMethod refreshNow = metaObject()->method(metaObject()->indexOfMethod("refresh()"));
    const QMetaObject* type = session->metaObject();
    for (const char* name : {"title", "activity", "agent", "openDocuments", "selectedDocumentID", "thread"}) {
        const int index = type->indexOfProperty(name);
        // A property without a notify signal cannot be watched. Two properties sharing one signal
        // connect twice; the second refresh then finds an equal state and announces nothing.
        if (index >= 0 && type->property(index).hasNotifySignal())
            m_sessionConnections << connect(session, type->property(index).notifySignal(), this, refreshNow);
    }
}

} // namespace qv
