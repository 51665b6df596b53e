#include "CanvasPaneModel.h"

namespace qv {

CanvasPaneModel::CanvasPaneModel(QObject* parent) : PaneCellModel(parent) {}

void CanvasPaneModel::setSession(CanvasSession* session)
{
    if (m_session == session)
        return;
    m_session = session;
    emit sessionChanged();
}

QString CanvasPaneModel::accessibleValue() const
{
    return m_session ? QStringLiteral("Blank design surface for ") + m_session->workspaceName() : QString();
}

std::optional<QUuid> CanvasPaneModel::paneID() const
{
    return m_session ? std::optional<QUuid>(m_session->id()) : std::nullopt;
}

ContextMenuSpec CanvasPaneModel::buildMenu()
{
    ContextMenuSpec spec;
    spec.header = ContextMenuSpec::Header{QStringLiteral("Canvas"), workspace().abbreviatedPath(), false};
    // The rows act on the folder itself, not on the home-abbreviated form the subtitle shows.
    spec.sections << splitRows() << swapRows() << ContextMenuItem::pathItems(workspace().id()) << closeRows();
    return spec;
}

} // namespace qv
