#pragma once

#include "ui/kit/ChatSelectRow.h"

#include <QList>
#include <QObject>

#include <optional>

namespace qv {

// The highlight of one open select panel, made fresh for every opening, so nothing carries
// over from one opening to the next. `rows` is the snapshot taken at opening.
//
// Rows are compared by id, and when several rows share an id the first in list order
// counts: that is the row a highlight of that id means.
class ChatSelectState : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString highlightedId READ highlightedId NOTIFY highlightedChanged)
    Q_PROPERTY(bool hasHighlight READ hasHighlight NOTIFY highlightedChanged)
    Q_PROPERTY(bool appeared READ appeared WRITE setAppeared NOTIFY appearedChanged)
    Q_PROPERTY(GrowthAnchor anchor READ anchor NOTIFY anchorChanged)
    Q_PROPERTY(bool growsFromTop READ growsFromTop NOTIFY anchorChanged)
public:
    // The corner the panel grows from: the one nearest its trigger.
    enum class GrowthAnchor { TopLeading, BottomLeading };
    Q_ENUM(GrowthAnchor)

    explicit ChatSelectState(QList<ChatSelectRow> rows, bool appeared = false, QObject* parent = nullptr);

    const QList<ChatSelectRow>& rows() const { return m_rows; }
    std::optional<QString> highlighted() const { return m_highlighted; }
    QString highlightedId() const { return m_highlighted.value_or(QString()); }
    bool hasHighlight() const { return m_highlighted.has_value(); }
    // Index of the first row with this id, or -1.
    int indexOf(const QString& id) const;
    // Index of the highlighted row (the first with its id), or -1.
    int highlightedIndex() const;

    bool appeared() const { return m_appeared; }
    void setAppeared(bool appeared);
    GrowthAnchor anchor() const { return m_anchor; }
    void setAnchor(GrowthAnchor anchor);
    bool growsFromTop() const { return m_anchor == GrowthAnchor::TopLeading; }

    // Back to the selected row, else the first row; none without rows.
    Q_INVOKABLE void resetHighlight();
    // Moves by `step` rows, wrapping. Without a highlight +1 lands on the first row and -1
    // on the last.
    Q_INVOKABLE void move(int step);
    // Type-ahead of one key press: the next row after the highlight (wrapping, ending with
    // the highlighted row itself) whose title starts with `text`, ignoring case.
    Q_INVOKABLE void jump(const QString& text);
    // Pointer hover.
    Q_INVOKABLE void highlight(const QString& id);
    // The highlighted row, or none.
    std::optional<ChatSelectRow> highlightedRow() const;

signals:
    void highlightedChanged();
    void appearedChanged();
    void anchorChanged();

private:
    void setHighlighted(std::optional<QString> id);

    QList<ChatSelectRow> m_rows;
    std::optional<QString> m_highlighted;
    bool m_appeared = false;
    GrowthAnchor m_anchor = GrowthAnchor::BottomLeading;
};

} // namespace qv
