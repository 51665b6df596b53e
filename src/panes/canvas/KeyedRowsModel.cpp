#include "KeyedRowsModel.h"

#include <QSet>

namespace qv {

namespace {
const QString kKey = QStringLiteral("key");
}

KeyedRowsModel::KeyedRowsModel(QList<QByteArray> roles, QObject* parent)
    : QAbstractListModel(parent), m_roles(std::move(roles))
{
    if (!m_roles.contains(QByteArrayLiteral("key")))
        m_roles.prepend(QByteArrayLiteral("key"));
}

int KeyedRowsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant KeyedRowsModel::data(const QModelIndex& index, int role) const
{
    const int column = role - Qt::UserRole;
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid) || column < 0
        || column >= m_roles.size())
        return {};
    return m_rows.at(index.row()).value(QString::fromLatin1(m_roles.at(column)));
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

qsizetype KeyedRowsModel::indexOf(const QString& key) const
{
    for (qsizetype i = 0; i < m_rows.size(); ++i)
        if (m_rows.at(i).value(kKey).toString() == key)
            return i;
    return -1;
}

void KeyedRowsModel::setRows(const QList<QVariantMap>& rows)
{
    const int before = count();
    QSet<QString> wanted;
    for (const QVariantMap& r : rows)
        wanted.insert(r.value(kKey).toString());

    for (qsizetype i = m_rows.size() - 1; i >= 0; --i) {
        if (wanted.contains(m_rows.at(i).value(kKey).toString()))
            continue;
        beginRemoveRows({}, int(i), int(i));
        m_rows.removeAt(i);
        endRemoveRows();
    }
    QSet<QString> seen;
    for (const QVariantMap& r : rows) {
        const QString key = r.value(kKey).toString();
        if (seen.contains(key))
            continue; // one row per key: a repeated pane id gets no second cell
        seen.insert(key);
        const qsizetype at = indexOf(key);
        if (at < 0) {
            beginInsertRows({}, count(), count());
            m_rows.append(r);
            endInsertRows();
            continue;
        }
        QList<int> changed;
        for (qsizetype c = 0; c < m_roles.size(); ++c) {
            const QString name = QString::fromLatin1(m_roles.at(c));
            if (m_rows.at(at).value(name) != r.value(name))
                changed << Qt::UserRole + int(c);
        }
        if (changed.isEmpty())
            continue;
        m_rows[at] = r;
        emit dataChanged(index(int(at)), index(int(at)), changed);
    }
    if (count() != before)
        emit countChanged();
}

} // namespace qv
