/*
 * Holds the rows of a panel and which one is highlighted, stored as a row id and turned into an
 * index by a search when needed. Keyboard moves, type-ahead and direct highlighting all end in one
 * setter, which signals only a real change.
 */
#include "ui/kit/ChatSelectState.h"

namespace qv {

ChatSelectState::ChatSelectState(QList<ChatSelectRow> rows, bool appeared, QObject* parent)
    : QObject(parent)
    , m_rows(std::move(rows))
    , m_appeared(appeared)
{
    resetHighlight();
}

int ChatSelectState::indexOf(const QString& id) const
{
    for (int i = 0; i < m_rows.size(); ++i) {
        if (m_rows.at(i).id == id)
            return i;
    }
    return -1;
}

int ChatSelectState::highlightedIndex() const
{
    return m_highlighted ? indexOf(*m_highlighted) : -1;
}

void ChatSelectState::setAppeared(bool appeared)
{
    if (appeared == m_appeared)
        return;
    m_appeared = appeared;
    emit appearedChanged();
}

void ChatSelectState::setAnchor(GrowthAnchor anchor)
{
    if (anchor == m_anchor)
        return;
    m_anchor = anchor;
    emit anchorChanged();
}

void ChatSelectState::setHighlighted(std::optional<QString> id)
{
    if (id == m_highlighted)
        return;
    m_highlighted = std::move(id);
    emit highlightedChanged();
}

// The first selected row wins, then the first row; an empty list has no highlight.
void ChatSelectState::resetHighlight()
{
    for (const ChatSelectRow& row : m_rows) {
        if (row.isSelected) {
            setHighlighted(row.id);
            return;
        }
    }
    setHighlighted(m_rows.isEmpty() ? std::nullopt : std::optional(m_rows.first().id));
}

void ChatSelectState::move(int step)
{
    const int count = int(m_rows.size());
    if (count == 0)
        return;
    // With no highlight and five rows, a step of +1 lands on row 0 and -1 on row 4.
    const int current = highlightedIndex();
    int target;
    if (current >= 0)
        target = current + step;
    else
        target = step > 0 ? step - 1 : count + step;
    // C++ keeps the sign in a remainder, hence the added count: from row 0 of five, step -1 gives
    // -1, then 4, so the highlight wraps to the end.
    target = ((target % count) + count) % count;
    setHighlighted(m_rows.at(target).id);
}

void ChatSelectState::jump(const QString& text)
{
    const int count = int(m_rows.size());
    if (text.isEmpty() || count == 0)
        return;
    const QString needle = text.toLower();
    const int current = highlightedIndex();
    // Just after the highlight, round to the highlighted row itself; from the top without one.
    const int start = current >= 0 ? current + 1 : 0;
    // With three rows and the highlight on 1 the order is 2, 0, 1, so repeating a letter cycles
    // through the titles that start with it. Without a match the highlight stays.
    for (int k = 0; k < count; ++k) {
        const ChatSelectRow& row = m_rows.at((start + k) % count);
        if (row.title.toLower().startsWith(needle)) {
            setHighlighted(row.id);
            return;
        }
    }
}

void ChatSelectState::highlight(const QString& id)
{
    // The id is not checked against the rows; an unknown one makes highlightedIndex() -1 and
    // highlightedRow() empty.
    setHighlighted(id);
}

std::optional<ChatSelectRow> ChatSelectState::highlightedRow() const
{
    const int i = highlightedIndex();
    if (i < 0)
        return std::nullopt;
    return m_rows.at(i);
}

} // namespace qv
