#pragma once

#include <QObject>
#include <QSet>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace qv {

// The rows' own open state, kept by their owner under the row's identity rather than in a
// delegate, so that it survives a delegate being scrolled away and made again: which work
// groups show every entry (by group row id) and which entries are open (by item id).
// `revision` moves on every change, for bindings to read the state again.
class TranscriptRowState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int revision READ revision NOTIFY changed)
public:
    using QObject::QObject;

    int revision() const { return m_revision; }

    Q_INVOKABLE bool showingAll(const QString& groupID) const { return m_showingAll.contains(groupID); }
    Q_INVOKABLE void setShowingAll(const QString& groupID, bool showingAll);
    Q_INVOKABLE bool expanded(const QString& itemID) const { return m_expanded.contains(itemID); }
    Q_INVOKABLE void setExpanded(const QString& itemID, bool expanded);

    // Nothing is open: no row needs its state kept.
    bool isEmpty() const { return m_showingAll.isEmpty() && m_expanded.isEmpty(); }
    // Drops the state of rows and entries that left the transcript, so a row that comes
    // back later starts closed.
    void retain(const QSet<QString>& groupIDs, const QSet<QString>& itemIDs);

signals:
    void changed();

private:
    static bool set(QSet<QString>& ids, const QString& id, bool on);

    QSet<QString> m_showingAll;
    QSet<QString> m_expanded;
    int m_revision = 0;
};

} // namespace qv
