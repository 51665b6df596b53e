#include "ScreenAnchorReader.h"

namespace qv {

ScreenAnchorReader::ScreenAnchorReader(QQuickItem* parent)
    : QQuickItem(parent)
{
    setAcceptedMouseButtons(Qt::NoButton);
    setAcceptHoverEvents(false);
    setFlag(ItemHasContents, false);
}

ScreenAnchorReader::~ScreenAnchorReader()
{
    handOver(nullptr);
}

void ScreenAnchorReader::setAnchor(ScreenAnchor* anchor)
{
    if (handOver(anchor))
        emit anchorChanged();
}

bool ScreenAnchorReader::handOver(ScreenAnchor* anchor)
{
    ScreenAnchor* old = m_anchor.data();
    if (old && old == anchor) {
        old->setSourceView(this);
        return false;
    }
    if (old && old->sourceView() == this)
        old->clearSourceView();
    m_anchor = anchor;
    if (anchor)
        anchor->setSourceView(this);
    return old != anchor;
}

void ScreenAnchorReader::itemChange(ItemChange change, const ItemChangeData& value)
{
    QQuickItem::itemChange(change, value);
    // Shown again (or elsewhere): the button under this reader is where its menu opens.
    if (change == ItemSceneChange && m_anchor)
        handOver(m_anchor.data());
}

} // namespace qv
