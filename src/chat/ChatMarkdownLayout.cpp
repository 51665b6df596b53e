/*
 * Turns a long list of source segments into a short window of rows, using a height for each
 * segment and running sums of those heights. Changes in the source, the width, spacing, metrics or
 * viewport update what they affect and then call relayout(), which finds the window and announces
 * the rows that leave and enter. Heights start as estimates; a view replaces its own through
 * setMeasuredHeight(), after which the window moves only on a later turn of the event loop.
 * m_shownTops holds one value for each row of the window and must change together with it.
 */
#include "ChatMarkdownLayout.h"

#include "chat/ChatMarkdownModel.h"

#include <QMetaObject>

#include <algorithm>
#include <cmath>
#include <utility>

namespace qv {

namespace {

// The drawn lines of `text` when each line feed ends a line and a line wraps after
// `columns` characters.
qreal wrappedLines(const QString& text, qreal columns)
{
    // At least one column keeps the division below defined however narrow the view is. With 10
    // columns a line of 25 characters counts as 3, and an empty line still counts as 1.
    columns = std::max<qreal>(1, std::floor(columns));
    qreal lines = 0;
    qsizetype start = 0;
    while (true) {
        const qsizetype end = text.indexOf(u'\n', start);
        const qsizetype length = (end < 0 ? text.size() : end) - start;
        lines += std::max<qreal>(1, std::ceil(qreal(length) / columns));
        if (end < 0)
            break;
        start = end + 1;
    }
    return lines;
}

// A code block's header and padding around its text, as its view draws them.
constexpr qreal kCodeChrome = 26 + 20;
constexpr qreal kMediaEstimate = 140;

} // namespace

ChatMarkdownLayout::ChatMarkdownLayout(QObject* parent) : QAbstractListModel(parent) {}

ChatMarkdownLayout::~ChatMarkdownLayout() = default;

void ChatMarkdownLayout::setSource(ChatMarkdownModel* source)
{
    if (source == m_source)
        return;
    for (const QMetaObject::Connection& connection : m_connections)
        disconnect(connection);
    m_connections.clear();
    m_source = source;
    if (source) {
        // Both removal signals are needed: the window's rows go while the source still has them,
        // the entries once it has dropped them. By the time `destroyed` arrives the QPointer is
        // null, so resetAll() finds no source and leaves the model empty.
        m_connections << connect(source, &QAbstractItemModel::rowsInserted, this, &ChatMarkdownLayout::onRowsInserted)
                      << connect(source, &QAbstractItemModel::rowsAboutToBeRemoved, this,
                                 &ChatMarkdownLayout::onRowsAboutToBeRemoved)
                      << connect(source, &QAbstractItemModel::rowsRemoved, this, &ChatMarkdownLayout::onRowsRemoved)
                      << connect(source, &QAbstractItemModel::dataChanged, this, &ChatMarkdownLayout::onDataChanged)
                      << connect(source, &QAbstractItemModel::modelReset, this, &ChatMarkdownLayout::resetAll)
                      << connect(source, &QAbstractItemModel::layoutChanged, this, &ChatMarkdownLayout::resetAll)
                      << connect(source, &QObject::destroyed, this, [this] { resetAll(); });
    }
    resetAll();
    emit sourceChanged();
}

int ChatMarkdownLayout::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_last - m_first);
}

QVariant ChatMarkdownLayout::data(const QModelIndex& index, int role) const
{
    if (!m_source || !checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const int segment = int(m_first + index.row());
    if (role == SegmentRole)
        return segment;
    if (role == TopRole)
        return topOf(segment);
    return m_source->data(m_source->index(segment), role);
}

QHash<int, QByteArray> ChatMarkdownLayout::roleNames() const
{
    // The same whatever the source, so a view may take the roles before the source is set.
    static const QHash<int, QByteArray> names = [] {
        QHash<int, QByteArray> out = ChatMarkdownModel().roleNames();
        out.insert(SegmentRole, "segmentRow");
        out.insert(TopRole, "segmentTop");
        return out;
    }();
    return names;
}

// Guesses a height from the characters that fit across the width. With width 700, character width
// 7 and line height 20, a text of 250 characters fills 3 lines of 100 columns and gives 3 * 20 *
// 1.25 = 75. It needs a source, which holds because m_entries is empty without one.
qreal ChatMarkdownLayout::estimate(qsizetype segment) const
{
    const QModelIndex index = m_source->index(int(segment));
    const QString kind = index.data(ChatMarkdownModel::KindRole).toString();
    // The width is 0 until it is set; the floor of 40 also keeps `width - 24` positive for code.
    const qreal width = std::max<qreal>(m_width, 40);
    if (kind == u"text") {
        // Blocks are spaced apart by about half a line.
        const QString text = index.data(ChatMarkdownModel::PlainTextRole).toString();
        const qreal lines = wrappedLines(text, width / m_textChar);
        return std::ceil(lines * m_textLine * 1.25);
    }
    if (kind == u"code" || kind == u"large") {
        const QString text = index.data(ChatMarkdownModel::CodeRole).toString();
        const qreal lineHeight = kind == u"large" ? std::ceil(m_codeLine) + 2 : m_codeLine;
        return std::ceil(kCodeChrome + wrappedLines(text, (width - 24) / m_codeChar) * lineHeight);
    }
    return kMediaEstimate;
}

void ChatMarkdownLayout::reestimate(qsizetype from, qsizetype to, bool keepMeasured)
{
    for (qsizetype i = from; i < to; ++i) {
        Entry& entry = m_entries[i];
        if (keepMeasured && entry.measured)
            continue;
        entry = Entry{estimate(i), false};
    }
    invalidateTops(from);
}

// m_topsValid counts the leading entries of m_tops that still hold. A new height of segment i
// moves the tops from i + 1 on, so i + 1 is enough to pass; passing i only computes one more
// again.
void ChatMarkdownLayout::invalidateTops(qsizetype from)
{
    m_topsValid = std::min(m_topsValid, std::max<qsizetype>(0, from));
}

// Extends the running sums from the first stale one. Heights 10 and 20 with spacing 8 give tops 0,
// 18 and 46. The last is where a next segment would start, so contentHeight() takes one spacing
// off it and gets 38.
void ChatMarkdownLayout::updateTops() const
{
    const qsizetype count = m_entries.size();
    if (m_tops.size() != count + 1) {
        m_tops.resize(count + 1);
        m_topsValid = std::min(m_topsValid, count);
    }
    if (m_topsValid > count)
        return;
    if (m_topsValid == 0) {
        m_tops[0] = 0;
        m_topsValid = 1;
    }
    for (qsizetype i = m_topsValid; i <= count; ++i)
        m_tops[i] = m_tops[i - 1] + m_entries[i - 1].height + m_spacing;
    m_topsValid = count + 1;
}

qreal ChatMarkdownLayout::topOf(int segment) const
{
    if (segment < 0 || segment > m_entries.size())
        return 0;
    updateTops();
    return m_tops[segment];
}

qreal ChatMarkdownLayout::heightOf(int segment) const
{
    return segment >= 0 && segment < m_entries.size() ? m_entries[segment].height : 0;
}

qreal ChatMarkdownLayout::contentHeight() const
{
    if (m_entries.isEmpty())
        return 0;
    updateTops();
    return m_tops.back() - m_spacing;
}

void ChatMarkdownLayout::setMeasuredHeight(int segment, qreal height)
{
    if (segment < 0 || segment >= m_entries.size() || !std::isfinite(height))
        return;
    Entry& entry = m_entries[segment];
    const qreal delta = height - entry.height;
    // Marked even when the height equals the estimate, so that a later change of font metrics
    // leaves it alone.
    entry.measured = true;
    if (delta == 0)
        return;
    // `above` must be judged by the old height: it asks whether the segment and the spacing after
    // it ended at or before the top of the viewport until now.
    updateTops();
    const bool above = m_tops[segment + 1] <= m_viewportTop;
    entry.height = height;
    invalidateTops(segment + 1);
    // Views of other segments move at once; which segments are made changes after this
    // view's report is over.
    emitTops();
    if (contentHeight() != m_lastContentHeight) {
        m_lastContentHeight = contentHeight();
        emit contentHeightChanged();
    }
    // The owner hears of it after this report too: moving its scroll now would change the
    // part in sight while it is being worked out.
    if (above && std::isfinite(m_viewportHeight))
        m_pendingShift += delta;
    scheduleRelayout();
}

void ChatMarkdownLayout::scheduleRelayout()
{
    if (m_relayoutPending)
        return;
    m_relayoutPending = true;
    QMetaObject::invokeMethod(this, [this] {
        // Several reports may have added up: +25 and -10 go out as one shift of 15. The sum is set
        // to 0 before the signal, so a report made by its handler starts a new one.
        if (const qreal shift = std::exchange(m_pendingShift, 0); shift != 0)
            emit shifted(shift);
        // The handler may have moved the viewport, which runs relayout() at once and clears the
        // flag; a second pass would have nothing to do.
        if (m_relayoutPending)
            relayout();
    }, Qt::QueuedConnection);
}

// Works out the window [first, last) and brings the rows to it by removals and insertions, so a
// segment in both windows keeps its row and its view. m_first, m_last and m_shownTops change
// between each begin and end call, so that rowCount() is right when views hear of it.
void ChatMarkdownLayout::relayout()
{
    m_relayoutPending = false;
    const qsizetype count = m_entries.size();
    qsizetype first = 0, last = count;
    if (std::isfinite(m_viewportHeight) && count > 0) {
        updateTops();
        // Segments of height 100 with spacing 8 have tops 0, 108, 216 and 324. For low 150 and
        // high 250, segment 1 is the first whose next top (216) lies beyond 150, so first is 1;
        // all three segments start before 250, so last is 3.
        const qreal low = m_viewportTop - m_overscan;
        const qreal high = m_viewportTop + std::max<qreal>(0, m_viewportHeight) + m_overscan;
        // The first segment that ends below `low`, and the first that starts below `high`.
        first = std::upper_bound(m_tops.begin() + 1, m_tops.end(), low) - (m_tops.begin() + 1);
        last = std::upper_bound(m_tops.begin(), m_tops.begin() + count, high) - m_tops.begin();
        first = std::min(first, count);
        last = std::max(first, last);
    }
    const bool changed = first != m_first || last != m_last;
    if (first >= m_last || last <= m_first) {
        if (m_last > m_first) {
            beginRemoveRows({}, 0, int(m_last - m_first - 1));
            m_first = m_last = first;
            m_shownTops.clear();
            endRemoveRows();
        }
        if (last > first) {
            beginInsertRows({}, 0, int(last - first - 1));
            m_first = first;
            m_last = last;
            for (qsizetype i = first; i < last; ++i)
                m_shownTops << topOf(int(i));
            endInsertRows();
        }
    } else {
        // Both ends are trimmed before either grows. From [3, 8) to [5, 10), rows 0 and 1 go,
        // which leaves [5, 8), and then rows 3 and 4 are added at the end.
        if (last < m_last) {
            beginRemoveRows({}, int(last - m_first), int(m_last - m_first - 1));
            m_shownTops.resize(last - m_first);
            m_last = last;
            endRemoveRows();
        }
        if (first > m_first) {
            beginRemoveRows({}, 0, int(first - m_first - 1));
            m_shownTops.remove(0, first - m_first);
            m_first = first;
            endRemoveRows();
        }
        if (first < m_first) {
            beginInsertRows({}, 0, int(m_first - first - 1));
            QList<qreal> tops;
            for (qsizetype i = first; i < m_first; ++i)
                tops << topOf(int(i));
            m_shownTops = tops + m_shownTops;
            m_first = first;
            endInsertRows();
        }
        if (last > m_last) {
            beginInsertRows({}, int(m_last - m_first), int(last - m_first - 1));
            for (qsizetype i = m_last; i < last; ++i)
                m_shownTops << topOf(int(i));
            m_last = last;
            endInsertRows();
        }
    }
    // Needed when the old and the new window are both empty but at different places, which neither
    // branch records.
    m_first = first;
    m_last = last;
    emitTops();
    if (contentHeight() != m_lastContentHeight) {
        m_lastContentHeight = contentHeight();
        emit contentHeightChanged();
    }
    if (changed)
        emit windowChanged();
}

// Announces moved tops in runs of neighbouring rows: if rows 2, 3 and 6 moved, one signal covers 2
// to 3 and another covers 6. The loop goes one past the last row to close a run that reaches the
// end.
void ChatMarkdownLayout::emitTops()
{
    qsizetype from = -1;
    for (qsizetype row = 0; row <= m_shownTops.size(); ++row) {
        const bool moved = row < m_shownTops.size() && m_shownTops[row] != topOf(int(m_first + row));
        if (moved) {
            m_shownTops[row] = topOf(int(m_first + row));
            if (from < 0)
                from = row;
        } else if (from >= 0) {
            emit dataChanged(index(int(from)), index(int(row - 1)), {TopRole});
            from = -1;
        }
    }
}

void ChatMarkdownLayout::resetAll()
{
    beginResetModel();
    m_entries.clear();
    m_tops.clear();
    m_topsValid = 0;
    m_first = m_last = 0;
    m_shownTops.clear();
    // Cleared so that a call already queued finds nothing to do: its shift was about segments that
    // are gone, and relayout() runs below anyway.
    m_relayoutPending = false;
    m_pendingShift = 0;
    const int count = m_source ? m_source->rowCount() : 0;
    m_entries.resize(count);
    if (count > 0)
        reestimate(0, count, false);
    endResetModel();
    relayout();
}

void ChatMarkdownLayout::onRowsInserted(const QModelIndex&, int first, int last)
{
    if (first < m_last) {
        // Only the end of an answer grows; anything else is laid out anew.
        resetAll();
        return;
    }
    // An insertion at or after the window's end leaves the window's source row numbers as they
    // are, so entries are added without touching the rows.
    m_entries.insert(first, last - first + 1, Entry{});
    reestimate(first, last + 1, false);
    relayout();
}

void ChatMarkdownLayout::onRowsAboutToBeRemoved(const QModelIndex&, int first, int last)
{
    m_resetOnRemove = false;
    if (first >= m_last)
        return;
    // The window can simply be cut only when the removal starts inside it and reaches the source's
    // end. Otherwise the reset waits for onRowsRemoved(), because resetAll() reads the source's
    // row count, which is still the old one here.
    if (first < m_first || last + 1 < m_entries.size()) {
        m_resetOnRemove = true;
        return;
    }
    beginRemoveRows({}, int(first - m_first), int(m_last - m_first - 1));
    m_shownTops.resize(first - m_first);
    m_last = first;
    endRemoveRows();
}

void ChatMarkdownLayout::onRowsRemoved(const QModelIndex&, int first, int last)
{
    if (m_resetOnRemove) {
        resetAll();
        return;
    }
    m_entries.remove(first, last - first + 1);
    invalidateTops(first);
    relayout();
}

void ChatMarkdownLayout::onDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>&)
{
    const qsizetype from = topLeft.row(), to = bottomRight.row() + 1;
    // A segment in the window reports its new height itself; one out of it is estimated again.
    for (qsizetype i = from; i < to; ++i) {
        if (i < m_first || i >= m_last)
            reestimate(i, i + 1, false);
    }
    // Only the overlap with the window is passed on: for the window [3, 8) and changed segments 6
    // to 9, rows 3 and 4 are announced.
    const qsizetype shownFrom = std::max(from, m_first), shownTo = std::min(to, m_last);
    if (shownFrom < shownTo)
        emit dataChanged(index(int(shownFrom - m_first)), index(int(shownTo - 1 - m_first)));
    relayout();
}

void ChatMarkdownLayout::setWidth(qreal width)
{
    if (width == m_width)
        return;
    m_width = width;
    // Every height depends on the width: segments out of the window are estimated anew, the
    // others report theirs.
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        if (i < m_first || i >= m_last)
            m_entries[i] = Entry{estimate(i), false};
    }
    invalidateTops(0);
    emit metricsChanged();
    relayout();
}

void ChatMarkdownLayout::setSpacing(qreal spacing)
{
    if (spacing == m_spacing)
        return;
    m_spacing = spacing;
    invalidateTops(0);
    emit metricsChanged();
    relayout();
}

void ChatMarkdownLayout::setViewportTop(qreal top)
{
    if (top == m_viewportTop)
        return;
    m_viewportTop = top;
    emit viewportChanged();
    // Runs at once and so also settles a relayout that is waiting; a pending shift is still
    // delivered by the queued call.
    relayout();
}

void ChatMarkdownLayout::setViewportHeight(qreal height)
{
    if (height == m_viewportHeight)
        return;
    m_viewportHeight = height;
    emit viewportChanged();
    relayout();
}

void ChatMarkdownLayout::setOverscan(qreal overscan)
{
    if (overscan == m_overscan)
        return;
    m_overscan = overscan;
    emit viewportChanged();
    relayout();
}

void ChatMarkdownLayout::setMetric(qreal& member, qreal value)
{
    // The negated test refuses NaN as well as zero and negative values. A character width of zero
    // would be a divisor in estimate().
    if (value == member || !(value > 0))
        return;
    member = value;
    reestimate(0, m_entries.size(), true);
    emit metricsChanged();
    relayout();
}

void ChatMarkdownLayout::setTextLineHeight(qreal height)
{
    setMetric(m_textLine, height);
}

void ChatMarkdownLayout::setTextCharWidth(qreal width)
{
    setMetric(m_textChar, width);
}

void ChatMarkdownLayout::setCodeLineHeight(qreal height)
{
    setMetric(m_codeLine, height);
}

void ChatMarkdownLayout::setCodeCharWidth(qreal width)
{
    setMetric(m_codeChar, width);
}

} // namespace qv
