#include "ui/kit/ContextMenuState.h"

namespace qv {

ContextMenuState::ContextMenuState(QList<bool> enabled, bool opensLeft, bool opensUpward, QObject* parent)
    : QObject(parent)
    , m_enabled(std::move(enabled))
    , m_opensLeft(opensLeft)
    , m_opensUpward(opensUpward)
{
}

void ContextMenuState::setAppeared(bool appeared)
{
    if (appeared == m_appeared)
        return;
    m_appeared = appeared;
    emit appearedChanged();
}

void ContextMenuState::setRowFrame(int index, const QRectF& frame)
{
    m_frames.insert(index, frame);
}

void ContextMenuState::setHighlighted(std::optional<int> index)
{
    if (index == m_highlighted)
        return;
    m_highlighted = index;
    emit highlightedChanged();
}

void ContextMenuState::updateHover(std::optional<QPointF> point)
{
    std::optional<int> candidate;
    if (point) {
        for (int i = 0; i < m_enabled.size(); ++i) {
            const auto frame = m_frames.constFind(i);
            if (isEnabled(i) && frame != m_frames.constEnd() && frame->contains(*point)) {
                candidate = i;
                break;
            }
        }
    }
    setHighlighted(candidate);
}

void ContextMenuState::moveHighlight(int step)
{
    QList<int> enabledRows;
    for (int i = 0; i < m_enabled.size(); ++i) {
        if (m_enabled.at(i))
            enabledRows.append(i);
    }
    if (enabledRows.isEmpty())
        return;
    const int n = int(enabledRows.size());
    const int p = m_highlighted ? int(enabledRows.indexOf(*m_highlighted)) : -1;
    if (p >= 0)
        setHighlighted(enabledRows.at(((p + step) % n + n) % n));
    else
        setHighlighted(step < 1 ? enabledRows.last() : enabledRows.first());
}

std::optional<int> ContextMenuState::activatableRow() const
{
    if (m_highlighted && isEnabled(*m_highlighted))
        return m_highlighted;
    return std::nullopt;
}

} // namespace qv
