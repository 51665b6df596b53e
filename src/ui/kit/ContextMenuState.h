#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QRectF>

#include <optional>

namespace qv {

// The state of one shown context menu, made fresh for each presentation: the highlighted
// row (a flat index), whether the menu is shown at full size, the corner it scales about,
// and the frame each row last reported, in the menu's own top-left-origin points.
//
// Only the highlight and `appeared` notify; the highlight is written only when it changes,
// so pointer movement within one row or across padding redraws nothing.
class ContextMenuState : public QObject {
    Q_OBJECT
    Q_PROPERTY(int highlighted READ highlightedIndex NOTIFY highlightedChanged)
    Q_PROPERTY(bool appeared READ appeared WRITE setAppeared NOTIFY appearedChanged)
    Q_PROPERTY(bool opensLeft READ opensLeft CONSTANT)
    Q_PROPERTY(bool opensUpward READ opensUpward CONSTANT)
public:
    // `enabled` holds each row's enabled flag, in flat-index order.
    ContextMenuState(QList<bool> enabled, bool opensLeft, bool opensUpward, QObject* parent = nullptr);

    std::optional<int> highlighted() const { return m_highlighted; }
    int highlightedIndex() const { return m_highlighted.value_or(-1); }
    bool appeared() const { return m_appeared; }
    void setAppeared(bool appeared);
    bool opensLeft() const { return m_opensLeft; }
    bool opensUpward() const { return m_opensUpward; }
    const QHash<int, QRectF>& frames() const { return m_frames; }

    // A row reports where it was laid out.
    Q_INVOKABLE void setRowFrame(int index, const QRectF& frame);
    // The pointer over the menu (top-left-origin points), or gone: highlights the first
    // enabled row whose reported frame holds the point, else nothing.
    void updateHover(std::optional<QPointF> point);
    Q_INVOKABLE void hoverAt(const QPointF& point) { updateHover(point); }
    Q_INVOKABLE void clearHover() { updateHover(std::nullopt); }
    // Keyboard: the next or previous enabled row, wrapping; from nothing (or a disabled or
    // stale row) +1 goes to the first enabled row and -1 to the last.
    void moveHighlight(int step);
    // The highlighted row when it is a valid, enabled row.
    std::optional<int> activatableRow() const;

signals:
    void highlightedChanged();
    void appearedChanged();

private:
    void setHighlighted(std::optional<int> index);
    bool isEnabled(int index) const { return index >= 0 && index < m_enabled.size() && m_enabled.at(index); }

    QList<bool> m_enabled;
    std::optional<int> m_highlighted;
    bool m_appeared = false;
    bool m_opensLeft;
    bool m_opensUpward;
    QHash<int, QRectF> m_frames;
};

} // namespace qv
