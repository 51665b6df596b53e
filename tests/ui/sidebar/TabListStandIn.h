#pragma once

#include "panes/store/SessionStore.h"

#include <QObject>
#include <QStringList>
#include <QVariantList>

namespace qv::test {

// The sidebar's side of the tab entries, as small as the entries need: the tabs of some
// workspaces in ledger order with their move flags, the recorded reorder drag, and the
// commit that moves a tab in the store's ledger.
class TabListStandIn : public QObject {
    Q_OBJECT
    Q_PROPERTY(QVariantList rows READ rows NOTIFY rowsChanged)
    Q_PROPERTY(QString reorderingTabID READ reorderingTabID NOTIFY reorderingChanged)
public:
    TabListStandIn(SessionStore& store, QStringList workspaceIDs) : m_store(store), m_workspaces(std::move(workspaceIDs))
    {
        connect(&store, &SessionStore::ledgerChanged, this, [this] { emit rowsChanged(); });
    }

    QVariantList rows() const
    {
        QVariantList rows;
        for (const QString& workspace : m_workspaces) {
            const QList<PaneTab> tabs = m_store.ledger().tabs(workspace);
            for (qsizetype i = 0; i < tabs.size(); ++i)
                rows << QVariantMap{{"id", tabs[i].id().toString(QUuid::WithoutBraces)},
                                    {"workspace", workspace},
                                    {"active", m_store.ledger().isActiveTab(tabs[i])},
                                    {"canMoveUp", i > 0},
                                    {"canMoveDown", i + 1 < tabs.size()}};
        }
        return rows;
    }
    QString reorderingTabID() const { return m_reordering; }
    QList<QUuid> order(const QString& workspace) const
    {
        QList<QUuid> ids;
        for (const PaneTab& tab : m_store.ledger().tabs(workspace))
            ids << tab.id();
        return ids;
    }

    Q_INVOKABLE void started(const QString& tabID) { setReordering(tabID); }
    Q_INVOKABLE void committed(const QString& anchorTabID, const QString& edge)
    {
        const QUuid dragged = QUuid::fromString(m_reordering);
        setReordering(QString());
        m_store.mutateLedger([&](TabLedger& ledger) {
            ledger.moveTab(dragged, edge == "above" ? TabDropEdge::above : TabDropEdge::below,
                           QUuid::fromString(anchorTabID));
        });
    }
    Q_INVOKABLE void ended() { setReordering(QString()); }
    Q_INVOKABLE void move(const QString& tabID, int offset)
    {
        m_store.mutateLedger([&](TabLedger& ledger) { ledger.moveTabBy(QUuid::fromString(tabID), offset); });
    }

    QStringList renames;
    QStringList selections;
    Q_INVOKABLE void renameAsked(const QString& ownTitle) { renames << ownTitle; }
    Q_INVOKABLE void selected(const QString& tabID) { selections << tabID; }

signals:
    void rowsChanged();
    void reorderingChanged();

private:
    void setReordering(const QString& id)
    {
        if (m_reordering == id)
            return;
        m_reordering = id;
        emit reorderingChanged();
    }

    SessionStore& m_store;
    QStringList m_workspaces;
    QString m_reordering;
};

} // namespace qv::test
