#pragma once

#include "InheritedItemKey.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

class QQuickItem;

namespace qv {

// Whether the pane drop targets inside a view take drops, handed down the item tree: an item
// reads the value set on it or, failing that, on its nearest ancestor; true by default.
//
//     PanePanel sets it to whether the pane is on screen, so a drop target inside a hidden
//     pane neither highlights nor takes a drop:
//     Item { PaneDropTargetsEnabledKey.enabled: paneVisible; DropTarget { } }
//
// A drop target reads `enabled` from its own key (qmlAttachedPropertiesObject with create
// set, or the attached property in QML) and follows enabledChanged.
class PaneDropTargetsEnabledKey : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("PaneDropTargetsEnabledKey is an attached value")
    QML_ATTACHED(PaneDropTargetsEnabledKey)
    Q_PROPERTY(bool enabled READ enabled WRITE setEnabled RESET resetEnabled NOTIFY enabledChanged)
public:
    explicit PaneDropTargetsEnabledKey(QObject* owner);
    static PaneDropTargetsEnabledKey* qmlAttachedProperties(QObject* owner)
    {
        return new PaneDropTargetsEnabledKey(owner);
    }

    bool enabled() const { return m_effective; }
    void setEnabled(bool enabled);
    // Back to the inherited value.
    void resetEnabled();

    // The value for an item, whether or not the item has a key of its own yet.
    static bool of(QQuickItem* item);

signals:
    void enabledChanged();

private:
    friend class InheritedItemKey<PaneDropTargetsEnabledKey>;
    using Tree = InheritedItemKey<PaneDropTargetsEnabledKey>;
    void refresh();

    QQuickItem* m_item;
    bool m_explicit = false;
    bool m_own = true;
    bool m_effective = true;
};

} // namespace qv
