#pragma once

#include <QAbstractListModel>
#include <QList>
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
// which two rows of one key differ.
template <typename Row>
class FilesKeyedRowsModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(m_rows.size()); }
    const QList<Row>& rows() const { return m_rows; }

protected:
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
        QSet<Key> nextKeys;
        nextKeys.reserve(next.size());
        for (const Row& row : next)
            nextKeys.insert(row.key());

        for (qsizetype last = m_rows.size() - 1; last >= 0;) {
            if (nextKeys.contains(m_rows[last].key())) {
                --last;
                continue;
            }
            qsizetype first = last;
            while (first > 0 && !nextKeys.contains(m_rows[first - 1].key()))
                --first;
            beginRemoveRows({}, int(first), int(last));
            m_rows.remove(first, last - first + 1);
            endRemoveRows();
            last = first - 1;
        }

        QSet<Key> kept;
        kept.reserve(m_rows.size());
        for (const Row& row : std::as_const(m_rows))
            kept.insert(row.key());

        for (qsizetype i = 0; i < next.size();) {
            if (!kept.contains(next[i].key())) {
                qsizetype end = i + 1;
                while (end < next.size() && !kept.contains(next[end].key()))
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
            const QList<int> roles = changedRoles(m_rows[i], next[i]);
            m_rows[i] = next[i];
            if (!roles.isEmpty())
                emit dataChanged(index(int(i)), index(int(i)), roles);
            ++i;
        }
    }

private:
    QList<Row> m_rows;
};

} // namespace qv
