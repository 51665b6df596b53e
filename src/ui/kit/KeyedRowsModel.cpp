/*
 * Turns a new list of row maps into the removals, moves, inserts and data changes that lead there
 * from the rows held. setRows first tries the case where every key is still in place, and
 * otherwise removes what went and walks the wanted order from the top. Both setRows and resetRows
 * drop repeated keys, so held keys are unique, and the search by key and the moves rest on that.
 * Role numbers are positions in m_roles counted from Qt::UserRole.
 */
#include "ui/kit/KeyedRowsModel.h"

#include <QSet>

namespace qv {

namespace {
const QString kKey = QStringLiteral("key");
}

KeyedRowsModel::KeyedRowsModel(QList<QByteArray> roles, QObject* parent)
    : QAbstractListModel(parent), m_roles(std::move(roles))
{
    // A prepended "key" takes Qt::UserRole and shifts the rest: given only "title", key is 256 and
    // title 257.
    if (!m_roles.contains(QByteArrayLiteral("key")))
        m_roles.prepend(QByteArrayLiteral("key"));
    for (const QByteArray& role : m_roles)
        m_roleNames << QString::fromLatin1(role);
}

int KeyedRowsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant KeyedRowsModel::data(const QModelIndex& index, int role) const
{
    // Built-in roles such as Qt::DisplayRole (0) come out negative here and get an empty value.
    const int column = role - Qt::UserRole;
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid) || column < 0
        || column >= m_roles.size())
        return {};
    return m_rows.at(index.row()).value(m_roleNames.at(column));
}

QHash<int, QByteArray> KeyedRowsModel::roleNames() const
{
    QHash<int, QByteArray> names;
    for (qsizetype i = 0; i < m_roles.size(); ++i)
        names.insert(Qt::UserRole + int(i), m_roles.at(i));
    return names;
}

QVariantMap KeyedRowsModel::row(const QString& key) const
{
    const qsizetype at = indexOf(key);
    return at < 0 ? QVariantMap() : m_rows.at(at);
}

qsizetype KeyedRowsModel::indexOf(const QString& key, qsizetype from) const
{
    for (qsizetype i = from; i < m_rows.size(); ++i)
        if (m_rows.at(i).value(kKey).toString() == key)
            return i;
    return -1;
}

void KeyedRowsModel::update(qsizetype at, const QVariantMap& row)
{
    if (m_rows.at(at).isSharedWith(row))
        return;
    QList<int> changed;
    for (qsizetype c = 0; c < m_roles.size(); ++c)
        if (m_rows.at(at).value(m_roleNames.at(c)) != row.value(m_roleNames.at(c)))
            changed << Qt::UserRole + int(c);
    // Stored before the signal, so a slot that calls data() reads the new values. It is stored
    // even when no role differs, so that the next update with the same map finds it shared.
    m_rows[at] = row;
    if (!changed.isEmpty())
        emit dataChanged(index(int(at)), index(int(at)), changed);
}

void KeyedRowsModel::resetRows(const QList<QVariantMap>& rows)
{
    const int before = count();
    beginResetModel();
    m_rows.clear();
    QSet<QString> seen;
    for (const QVariantMap& r : rows)
        if (const QString key = r.value(kKey).toString(); !seen.contains(key)) {
            seen.insert(key);
            m_rows << r;
        }
    endResetModel();
    if (count() != before)
        emit countChanged();
}

void KeyedRowsModel::setRows(const QList<QVariantMap>& rows)
{
    // Most updates keep every key in place: update the rows that changed, nothing else.
    if (rows.size() == m_rows.size()) {
        // Held keys are unique, so a list that matches them one by one has no repeats to drop. A
        // mismatch leaves this loop before any row was touched.
        qsizetype i = 0;
        while (i < rows.size()
               && (rows.at(i).isSharedWith(m_rows.at(i))
                   || rows.at(i).value(kKey).toString() == m_rows.at(i).value(kKey).toString()))
            ++i;
        if (i == rows.size()) {
            for (i = 0; i < rows.size(); ++i)
                update(i, rows.at(i));
            return;
        }
    }
    const int before = count();
    QList<QString> keys;
    QList<qsizetype> wanted; // positions in `rows`, first of each key
    QSet<QString> seen;
    keys.reserve(rows.size());
    wanted.reserve(rows.size());
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const QString key = rows.at(i).value(kKey).toString();
        if (seen.contains(key))
            continue; // one row per key: a repeated pane id gets no second cell
        seen.insert(key);
        keys << key;
        wanted << i;
    }

    // Removals first, in runs, from the end so the indices ahead stay right.
    for (qsizetype i = m_rows.size() - 1; i >= 0;) {
        if (seen.contains(m_rows.at(i).value(kKey).toString())) {
            --i;
            continue;
        }
        // With A B C D held and A D wanted, C starts a run that reaches back to B, and rows 1 to 2
        // go in one removal.
        qsizetype first = i;
        while (first > 0 && !seen.contains(m_rows.at(first - 1).value(kKey).toString()))
            --first;
        beginRemoveRows({}, int(first), int(i));
        m_rows.remove(first, i - first + 1);
        endRemoveRows();
        i = first - 1;
    }

    // Rows before `at` are final; the held rows from `at` on keep their old order.
    QSet<QString> held;
    held.reserve(m_rows.size());
    for (const QVariantMap& r : std::as_const(m_rows))
        held.insert(r.value(kKey).toString());
    for (qsizetype at = 0; at < keys.size(); ++at) {
        const QString& key = keys.at(at);
        const QVariantMap& row = rows.at(wanted.at(at));
        if (at < m_rows.size() && m_rows.at(at).value(kKey).toString() == key) {
            update(at, row);
            continue;
        }
        if (!held.contains(key)) {
            beginInsertRows({}, int(at), int(at));
            m_rows.insert(at, row);
            endInsertRows();
            continue;
        }
        // The key is held but not at `at`, and the rows before it are final, so it must be further
        // down. With A B C held and C A B wanted, C moves from 2 to 0, and A and B then match in
        // place.
        const qsizetype from = indexOf(key, at + 1);
        beginMoveRows({}, int(from), int(from), {}, int(at));
        m_rows.move(from, at);
        endMoveRows();
        update(at, row);
    }
    // Sent after the last step, so the count read in a slot is the final one; swapping one row for
    // another sends nothing.
    if (count() != before)
        emit countChanged();
}

} // namespace qv
