#pragma once

#include <QAbstractListModel>
#include <QByteArray>
#include <QList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace qv {

// A list model of rows keyed by a "key" role, whose views keep their delegates for as long
// as the key stays: `setRows` removes the rows whose keys went, updates in place (with
// dataChanged for just the roles that changed) the rows whose keys stayed, and appends the
// new ones. A pane's cell is therefore never rebuilt by another pane's change, and a divider
// being dragged keeps its handle while its frame follows the pointer.
class KeyedRowsModel : public QAbstractListModel {
    Q_OBJECT
    QML_ANONYMOUS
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
    void setRows(const QList<QVariantMap>& rows);

signals:
    void countChanged();

private:
    qsizetype indexOf(const QString& key) const;

    QList<QByteArray> m_roles;
    QList<QVariantMap> m_rows;
};

} // namespace qv
