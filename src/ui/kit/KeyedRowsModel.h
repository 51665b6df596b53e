#pragma once

#include <QAbstractListModel>
#include <QByteArray>
#include <QList>
#include <QVariantMap>

namespace qv {

// A list model of rows keyed by a "key" role, whose views keep their delegates for as long
// as the key stays: `setRows` removes the rows whose keys went, moves a kept row only when
// the order asks for it, updates in place (with dataChanged for just the roles that changed)
// the rows whose keys stayed, and inserts each new key at its place. It never resets, so a
// pane's cell is never rebuilt by another pane's change, a divider being dragged keeps its
// handle while its frame follows the pointer, and a transcript row keeps its delegate while
// text streams into it.
class KeyedRowsModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    // `roles`: the names a row's map may carry; "key" is always one of them.
    explicit KeyedRowsModel(QList<QByteArray> roles, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(m_rows.size()); }
    const QList<QVariantMap>& rows() const { return m_rows; }
    // The row with that key; empty when there is none.
    QVariantMap row(const QString& key) const;
    // A key given twice keeps its first row. A row map shared with the one already held is
    // taken as unchanged without comparing its values, so an owner that keeps the maps of
    // unchanged rows pays nothing for them.
    void setRows(const QList<QVariantMap>& rows);
    // Every row anew, as one reset: for a model that shows something else altogether.
    void resetRows(const QList<QVariantMap>& rows);

signals:
    void countChanged();

private:
    qsizetype indexOf(const QString& key, qsizetype from = 0) const;
    void update(qsizetype at, const QVariantMap& row);

    QList<QByteArray> m_roles;
    QList<QString> m_roleNames;
    QList<QVariantMap> m_rows;
};

} // namespace qv
