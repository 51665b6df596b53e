#pragma once

#include <QQuickItem>
#include <QtQml/qqml.h>

namespace qv {

// The tree walk behind an attached value handed down the item tree (PaneDragKey,
// PaneDropTargetsEnabledKey, the window's WorkModeKey): an item reads the value set on its own key or, failing that,
// on the key of its nearest ancestor that has one.
//
// `Key` is the attached type. It calls watchParent() from its constructor and keeps a
// `refresh()` that recomputes its value, publishes a change and then calls refreshBelow(),
// so a change reaches every descendant. Keys exist only on items that touched the attached
// property (or asked for one from C++); the walk skips the items in between.
template <class Key>
class InheritedItemKey {
public:
    // The key attached to `item`, without creating one.
    static Key* on(QQuickItem* item)
    {
        return item ? qobject_cast<Key*>(qmlAttachedPropertiesObject<Key>(item, false)) : nullptr;
    }

    // The key of the nearest ancestor that has one; none at the root.
    static Key* above(QQuickItem* item)
    {
        for (QQuickItem* up = item ? item->parentItem() : nullptr; up; up = up->parentItem()) {
            if (Key* key = on(up))
                return key;
        }
        return nullptr;
    }

    // The item's own key, else the nearest one above.
    static Key* nearest(QQuickItem* item)
    {
        if (Key* key = on(item))
            return key;
        return above(item);
    }

    // Tells the first keys on every branch below `item` to recompute; those pass it on.
    static void refreshBelow(QQuickItem* item)
    {
        if (!item)
            return;
        for (QQuickItem* child : item->childItems()) {
            if (Key* key = on(child))
                key->refresh();
            else
                refreshBelow(child);
        }
    }

    // Moving the key's item under another parent changes what it inherits. An item being
    // destroyed says so before its children (the key among them, and maybe the very value
    // the key holds) go: from then on the key walks nothing and tells no one, since the item
    // and whatever listens on it are half gone.
    static void watchParent(Key* key, QQuickItem* item)
    {
        if (!item)
            return;
        QObject::connect(item, &QQuickItem::parentChanged, key, [key] { key->refresh(); });
        QObject::connect(item, &QObject::destroyed, key, [key] {
            key->m_item = nullptr;
            key->blockSignals(true);
        });
    }
};

} // namespace qv
