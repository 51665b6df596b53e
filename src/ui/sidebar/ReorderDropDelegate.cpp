#include "ui/sidebar/ReorderDropDelegate.h"

#include <QMimeData>

namespace qv {

QMimeData* ReorderDropDelegate::payload(const QUuid& tabID)
{
    auto* data = new QMimeData;
    data->setData(QString::fromLatin1(kMimeType), tabID.toByteArray(QUuid::WithoutBraces));
    return data;
}

std::optional<QUuid> ReorderDropDelegate::tabIn(const QMimeData* data)
{
    const QString type = QString::fromLatin1(kMimeType);
    if (!data || !data->hasFormat(type))
        return std::nullopt;
    const QUuid id = QUuid::fromString(QString::fromLatin1(data->data(type)));
    if (id.isNull())
        return std::nullopt;
    return id;
}

TabDropEdge ReorderDropDelegate::edgeAt(double y, double rowHeight)
{
    return y < rowHeight * 0.5 ? TabDropEdge::above : TabDropEdge::below;
}

ReorderDropDelegate::ReorderDropDelegate(Row row, std::function<void(std::optional<TabDropEdge>)> onTarget,
                                         std::function<bool(TabDropEdge)> onCommit)
    : m_row(std::move(row)), m_onTarget(std::move(onTarget)), m_onCommit(std::move(onCommit))
{
}

bool ReorderDropDelegate::accepts(const QMimeData* data) const
{
    if (!m_row.armed || !m_row.draggedTabID)
        return false;
    const std::optional<QUuid> carried = tabIn(data);
    return carried && *carried == *m_row.draggedTabID && *carried != m_row.tabID;
}

bool ReorderDropDelegate::entered(const QMimeData* data, double y) const
{
    if (!accepts(data))
        return false;
    if (m_onTarget)
        m_onTarget(edgeAt(y, m_row.rowHeight));
    return true;
}

void ReorderDropDelegate::exited() const
{
    if (m_onTarget)
        m_onTarget(std::nullopt);
}

bool ReorderDropDelegate::perform(const QMimeData* data, double y) const
{
    const bool taken = accepts(data) && m_onCommit && m_onCommit(edgeAt(y, m_row.rowHeight));
    exited();
    return taken;
}

} // namespace qv
