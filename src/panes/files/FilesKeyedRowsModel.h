#pragma once

#include "panes/files/FilesSession.h"

#include <QAbstractListModel>
#include <QList>
#include <QPointer>
#include <QSet>

#include <type_traits>
#include <utility>

namespace qv {

// A flat list model whose rows are recomputed whole after every change of what they show,
// and published as the smallest set of changes: rows whose key is gone are removed (one
// signal per run of neighbours), rows with new keys are inserted (one per run), a kept row
// that now stands elsewhere is moved, and a kept row whose values differ gets a data change
// naming only the roles that differ. A view therefore keeps every delegate whose row stays.
//
// `Row` gives `key()` (unique within one list, hashable) and the owner names the roles in
// which two rows of one key differ. The rows come from a files session the model follows.
template <typename Row>
class FilesKeyedRowsModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(m_rows.size()); }
    const QList<Row>& rows() const { return m_rows; }
    FilesSession* session() const { return m_session; }

protected:
    // Recomputes the rows from the session (none without one) and publishes the difference.
    virtual void refresh() = 0;

    // Follows `session` from now on: refreshes at once and after each of `changes`, and
    // empties when the session goes. False when it was followed already.
    bool followSession(FilesSession* session, std::initializer_list<void (FilesSession::*)()> changes)
    {
        if (m_session == session)
            return false;
        if (m_session)
            QObject::disconnect(m_session, nullptr, this, nullptr);
        m_session = session;
        if (m_session) {
            for (auto change : changes)
                QObject::connect(m_session, change, this, [this] { refresh(); });
            QObject::connect(m_session, &QObject::destroyed, this, [this] { refresh(); });
        }
        refresh();
        return true;
    }

    // The roles in which `before` and `after`, two rows of one key, differ; empty when none.
    virtual QList<int> changedRoles(const Row& before, const Row& after) const = 0;

    const Row* rowAt(const QModelIndex& index) const
    {
        if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
            return nullptr;
        return &m_rows.at(index.row());
    }

    void setRows(const QList<Row>& next)
    {
        using Key = std::decay_t<decltype(std::declval<const Row&>().key())>;
        // Rows that keep their place at either end need no set of keys: most changes (a
        // folder opened, a tab closed) touch one stretch in the middle of a long list.
        qsizetype head = 0;
        while (head < m_rows.size() && head < next.size() && m_rows[head].key() == next[head].key())
            ++head;
        qsizetype tail = 0;
        while (tail < m_rows.size() - head && tail < next.size() - head
               && m_rows[m_rows.size() - 1 - tail].key() == next[next.size() - 1 - tail].key())
            ++tail;
        const qsizetype nextEnd = next.size() - tail;

        QSet<Key> nextKeys;
        nextKeys.reserve(nextEnd - head);
        for (qsizetype i = head; i < nextEnd; ++i)
            nextKeys.insert(next[i].key());

        for (qsizetype last = m_rows.size() - tail - 1; last >= head;) {
            if (nextKeys.contains(m_rows[last].key())) {
                --last;
                continue;
            }
            qsizetype first = last;
            while (first > head && !nextKeys.contains(m_rows[first - 1].key()))
                --first;
            beginRemoveRows({}, int(first), int(last));
            m_rows.remove(first, last - first + 1);
            endRemoveRows();
            last = first - 1;
        }

        QSet<Key> kept;
        kept.reserve(m_rows.size() - tail - head);
        for (qsizetype i = head; i < m_rows.size() - tail; ++i)
            kept.insert(m_rows[i].key());

        for (qsizetype i = head; i < nextEnd;) {
            if (!kept.contains(next[i].key())) {
                qsizetype end = i + 1;
                while (end < nextEnd && !kept.contains(next[end].key()))
                    ++end;
                beginInsertRows({}, int(i), int(end - 1));
                m_rows.insert(i, end - i, Row{});
                std::copy(next.begin() + i, next.begin() + end, m_rows.begin() + i);
                endInsertRows();
                i = end;
                continue;
            }
            if (m_rows[i].key() != next[i].key()) {
                // Kept rows come in the new order: the one wanted here lies further down.
                qsizetype from = i + 1;
                while (m_rows[from].key() != next[i].key())
                    ++from;
                beginMoveRows({}, int(from), int(from), {}, int(i));
                m_rows.move(from, i);
                endMoveRows();
            }
            ++i;
        }

        // Same keys in the same order now: what is left is changes in place.
        Q_ASSERT(m_rows.size() == next.size());
        for (qsizetype i = 0; i < next.size(); ++i)
            replaceRow(i, next[i]);
    }

    // Puts `row` (of the same key) in place of row `i`, announcing the roles that differ.
    void replaceRow(qsizetype i, const Row& row)
    {
        const QList<int> roles = changedRoles(m_rows[i], row);
        m_rows[i] = row;
        if (!roles.isEmpty())
            emit dataChanged(index(int(i)), index(int(i)), roles);
    }

private:
    QList<Row> m_rows;
    QPointer<FilesSession> m_session;
};

} // namespace qv
