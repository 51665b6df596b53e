/*
 * Removes a workspace at once when nothing would be lost, and otherwise holds the request until
 * the user confirms or dismisses it. request() and confirm() each take a fresh snapshot through
 * liveWork(); the pending request keeps the snapshot the user was shown, and title() and message()
 * build their text from it. Changes to that request go through setPending(), which signals the
 * views.
 */
#include "WorkspaceRemoval.h"

#include "panes/store/LiveTerminal.h"
#include "panes/store/SessionStore.h"

#include <QLocale>

namespace qv {

namespace {

QString listed(const QStringList& items)
{
    return QLocale(QLocale::English).createSeparatedList(items);
}

// True when `confirmed` holds every name in `now`. After confirming A and B, A alone passes, but A
// and C does not. An empty `now` passes too, so work that ended in the meantime causes no second
// question.
bool covers(const QStringList& confirmed, const QStringList& now)
{
    return std::all_of(now.begin(), now.end(), [&](const QString& item) { return confirmed.contains(item); });
}

} // namespace

WorkspaceRemoval::WorkspaceRemoval(QObject* parent)
    : CloseConfirmation(parent)
{
}

WorkspaceRemoval::LiveWork WorkspaceRemoval::liveWork(const SessionStore* store, const QString& workspaceID)
{
    LiveWork work;
    if (!store)
        return work;
    for (LiveTerminal* terminal : store->sessions()) {
        if (terminal->workspaceID() != workspaceID)
            continue;
        if (const std::optional<QString> name = runningAgentName(*terminal); name && !work.agents.contains(*name))
            work.agents.append(*name);
    }
    // Every kind of pane may hold documents; the order of the lists is the order shown.
    work.documents = store->unsavedDocumentNames(workspaceID);
    return work;
}

QString WorkspaceRemoval::title() const
{
    return m_pending ? QStringLiteral("Remove \u201c%1\u201d?").arg(m_pending->displayName) : QString();
}

QString WorkspaceRemoval::message() const
{
    if (!m_pending)
        return {};
    const LiveWork& work = m_pending->work;
    const QString name = m_pending->displayName;
    // At least one list is filled here: request() stores no empty work, and confirm() stores a new
    // snapshot only when it has a name the old one lacked. The multi-argument arg() fills all
    // places in one pass, so a "%2" inside a workspace's name stays as typed.
    if (work.documents.isEmpty())
        return QStringLiteral("Removing \u201c%1\u201d ends %2, still running in its panes.").arg(name, listed(work.agents));
    if (work.agents.isEmpty())
        return QStringLiteral("Removing \u201c%1\u201d discards the unsaved changes to %2.").arg(name, listed(work.documents));
    return QStringLiteral("Removing \u201c%1\u201d ends %2, still running in its panes, and discards the unsaved changes to %3.")
        .arg(name, listed(work.agents), listed(work.documents));
}

void WorkspaceRemoval::request(const QString& workspaceID, const QString& displayName)
{
    const LiveWork work = liveWork(m_store, workspaceID);
    if (work.isEmpty()) {
        setPending(std::nullopt);
        if (m_perform)
            m_perform(workspaceID);
        return;
    }
    setPending(Request{workspaceID, displayName, work});
}

void WorkspaceRemoval::confirm()
{
    if (!m_pending)
        return;
    // Copied, because setPending() below replaces or clears m_pending while these values are still
    // needed.
    const Request confirmed = *m_pending;
    const LiveWork now = liveWork(m_store, confirmed.workspaceID);
    if (!covers(confirmed.work.agents, now.agents) || !covers(confirmed.work.documents, now.documents)) {
        setPending(Request{confirmed.workspaceID, confirmed.displayName, now});
        return;
    }
    // Cleared before the callback runs, so a request made from inside it is not wiped afterwards.
    setPending(std::nullopt);
    if (m_perform)
        m_perform(confirmed.workspaceID);
}

void WorkspaceRemoval::dismiss()
{
    setPending(std::nullopt);
}

void WorkspaceRemoval::setPending(std::optional<Request> request)
{
    // An equal request signals nothing. A changed one signals even while the question is already
    // showing, since its text has changed.
    if (m_pending == request)
        return;
    m_pending = std::move(request);
    emit presentedChanged();
}

} // namespace qv
