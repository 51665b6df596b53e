#include "LayoutBox.h"

namespace qv {

PaneLayout LayoutBox::resolve(const PaneNode& root, const PaneRect& bounds)
{
    if (m_resolveKey && m_resolveValue && m_resolveKey->root == root && m_resolveKey->bounds == bounds)
        return *m_resolveValue;
    m_resolveValue = PaneLayout::layout(root, bounds);
    m_resolveKey = Key{root, bounds};
    ++m_resolveCount;
    return *m_resolveValue;
}

void LayoutBox::keepFramesOf(const QSet<QUuid>& livePanes)
{
    paneFrames.removeIf([&](const QHash<QUuid, PaneRect>::iterator it) { return !livePanes.contains(it.key()); });
}

} // namespace qv
