#pragma once

#include "InheritedItemKey.h"
#include "PaneDragController.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

class QQuickItem;

namespace qv {

// The pane drag controller a view takes part in, handed down the item tree: an item reads
// the value set on it or, failing that, on its nearest ancestor; none by default.
//
//     Item { PaneDragKey.controller: dragController; Sidebar { } }
//
// Changing the value, or moving an item under another parent, reaches every descendant that
// reads it.
class PaneDragKey : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("PaneDragKey is an attached value")
    QML_ATTACHED(PaneDragKey)
    Q_PROPERTY(qv::PaneDragController* controller READ controller WRITE setController RESET resetController NOTIFY
                   controllerChanged)
public:
    explicit PaneDragKey(QObject* owner);
    static PaneDragKey* qmlAttachedProperties(QObject* owner) { return new PaneDragKey(owner); }

    PaneDragController* controller() const { return m_effective.data(); }
    void setController(PaneDragController* controller);
    // Back to the inherited value.
    void resetController();

    // The value for an item, whether or not the item has a key of its own yet.
    static PaneDragController* of(QQuickItem* item);

signals:
    void controllerChanged();

private:
    friend class InheritedItemKey<PaneDragKey>;
    using Tree = InheritedItemKey<PaneDragKey>;
    void refresh();
    static PaneDragController* inherited(QQuickItem* item);

    QQuickItem* m_item;
    bool m_explicit = false;
    QPointer<PaneDragController> m_own;
    QPointer<PaneDragController> m_effective;
    // What readers were last told, by address only: it differs from `m_effective` once the
    // controller is gone.
    const void* m_published = nullptr;
    QMetaObject::Connection m_watch;
};

} // namespace qv
