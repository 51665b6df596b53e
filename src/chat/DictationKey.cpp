/*
 * Resolves the dictation controller that applies at an item: its own value when one was set,
 * otherwise that of the key above it, with changes passed on downwards.
 */
#include "chat/DictationKey.h"

#include "chat/DictationController.h"

#include <QQuickItem>

namespace qv {

DictationKey::DictationKey(QObject* owner)
    : QObject(owner)
    , m_item(qobject_cast<QQuickItem*>(owner))
{
    Tree::watchParent(this, m_item);
    refresh();
}

void DictationKey::setDictation(DictationController* dictation)
{
    // The flag, not the pointer, marks a value as set, so setting null hides the one above until a
    // reset.
    m_hasOwn = true;
    m_own = dictation;
    refresh();
}

void DictationKey::resetDictation()
{
    m_hasOwn = false;
    m_own = nullptr;
    refresh();
}

DictationController* DictationKey::of(QQuickItem* item)
{
    DictationKey* key = Tree::nearest(item);
    return key ? key->dictation() : nullptr;
}

void DictationKey::refresh()
{
    DictationController* value = nullptr;
    if (m_hasOwn) {
        value = m_own;
    } else if (DictationKey* above = Tree::above(m_item)) {
        value = above->dictation();
    }
    if (value == m_effective)
        return;
    m_effective = value;
    emit dictationChanged();
    Tree::refreshBelow(m_item);
}

} // namespace qv
