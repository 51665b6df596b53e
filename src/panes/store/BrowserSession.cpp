#include "panes/store/BrowserSession.h"

namespace qv {

BrowserSession::BrowserSession(const Workspace& workspace, const QUuid& paneID, const std::optional<QUrl>& address,
                               QObject* parent)
    : PaneSessionBase(workspace, paneID, parent), m_title(QStringLiteral("Browser"))
{
    if (address)
        load(*address);
}

PaneDragGhost BrowserSession::dragGhost() const
{
    using Liveness = PaneDragGhost::Liveness;
    const Liveness liveness = m_failure ? Liveness::failed : m_isLoading ? Liveness::running : Liveness::idle;
    return {m_title, PaneDragGhost::Mark::browser(), liveness};
}

void BrowserSession::setTitle(const QString& title)
{
    if (m_title == title)
        return;
    m_title = title;
    emit titleChanged();
}

void BrowserSession::load(const QUrl& address)
{
    if (isClosed())
        return;
    m_failure.reset();
    m_address = address;
    m_isLoading = true;
}

void BrowserSession::close()
{
    if (!markClosed())
        return;
    m_isLoading = false;
    setOnFocus({});
    m_onOpenInNewPane = {};
}

} // namespace qv
