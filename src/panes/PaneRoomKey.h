#pragma once

#include "InheritedItemKey.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QQuickItem;

namespace qv {

// How much width a pane header has, handed down to the header's content: "roomy", "tight"
// or "cramped" (see PaneRoom). A header sets it on itself; its identity and middle content
// read it. Outside any header it is "roomy".
//
//     PaneHeaderChrome { PaneRoomKey.room: look.room }
//     Text { text: PaneRoomKey.room === "cramped" ? shortTitle : title }
class PaneRoomKey : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("PaneRoomKey is an attached value")
    QML_ATTACHED(PaneRoomKey)
    Q_PROPERTY(QString room READ room WRITE setRoom RESET resetRoom NOTIFY roomChanged)
public:
    explicit PaneRoomKey(QObject* owner);
    static PaneRoomKey* qmlAttachedProperties(QObject* owner) { return new PaneRoomKey(owner); }

    QString room() const { return m_effective; }
    void setRoom(const QString& room);
    // Back to the inherited value.
    void resetRoom();

    // The value for an item, whether or not the item has a key of its own yet.
    static QString of(QQuickItem* item);

signals:
    void roomChanged();

private:
    friend class InheritedItemKey<PaneRoomKey>;
    using Tree = InheritedItemKey<PaneRoomKey>;
    void refresh();

    QQuickItem* m_item;
    std::optional<QString> m_own;
    QString m_effective = QStringLiteral("roomy");
};

} // namespace qv
