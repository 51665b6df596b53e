#include "chat/TranscriptRowState.h"

namespace qv {

bool TranscriptRowState::set(QSet<QString>& ids, const QString& id, bool on)
{
    if (ids.contains(id) == on)
        return false;
    if (on)
        ids.insert(id);
    else
        ids.remove(id);
    return true;
}

void TranscriptRowState::setShowingAll(const QString& groupID, bool showingAll)
{
    if (set(m_showingAll, groupID, showingAll)) {
        ++m_revision;
        emit changed();
    }
}

void TranscriptRowState::setExpanded(const QString& itemID, bool expanded)
{
    if (set(m_expanded, itemID, expanded)) {
        ++m_revision;
        emit changed();
    }
}

void TranscriptRowState::retain(const QSet<QString>& groupIDs, const QSet<QString>& itemIDs)
{
    const qsizetype before = m_showingAll.size() + m_expanded.size();
    m_showingAll.intersect(groupIDs);
    m_expanded.intersect(itemIDs);
    if (m_showingAll.size() + m_expanded.size() != before) {
        ++m_revision;
        emit changed();
    }
}

} // namespace qv
