#include "ViewFocus.h"

#include "KeyViewSearchSuppressing.h"

#include <QQuickItem>
#include <QQuickWindow>

#include <optional>

namespace qv::ViewFocus {

namespace {

// KeyNavigation's attached object is made with the item as its parent; it is the only
// record of an explicit tab successor.
QObject* keyNavigationOf(QQuickItem* view)
{
    for (QObject* child : view->children())
        if (qstrcmp(child->metaObject()->className(), "QQuickKeyNavigationAttached") == 0)
            return child;
    return nullptr;
}

// The view's own hidden flag, where it can be read. isVisible() is the effective visibility,
// false also whenever an ancestor is hidden; only when every ancestor is shown does it equal
// the view's own flag. Inside a hidden container the own flag cannot be read from outside, so
// there the request is carried out rather than skipped: a pane hidden in a hidden tab must
// stay hidden when the tab is shown again.
std::optional<bool> ownHiddenFlag(const QQuickItem* view)
{
    const QQuickItem* parent = view->parentItem();
    if (parent && !parent->isVisible())
        return std::nullopt;
    return !view->isVisible();
}

} // namespace

bool ownsFirstResponder(const QQuickItem* view, const QQuickWindow* window)
{
    if (!view || !window)
        return false;
    const QQuickItem* focus = window->activeFocusItem();
    if (!focus)
        return false;
    return focus == view || view->isAncestorOf(focus);
}

QQuickItem* nextValidKeyView(QQuickItem* view)
{
    if (auto* suppressing = dynamic_cast<KeyViewSearchSuppressing*>(view); suppressing && suppressing->suppressKeyViewSearch())
        return nullptr;
    QQuickItem* next = view->nextItemInFocusChain(true);
    return next == view ? nullptr : next;
}

void setHiddenSafely(QQuickItem* view, bool hidden)
{
    if (!view || ownHiddenFlag(view) == hidden)
        return;
    if (hidden) {
        if (QObject* navigation = keyNavigationOf(view))
            navigation->setProperty("tab", QVariant::fromValue<QQuickItem*>(nullptr));
        QQuickWindow* window = view->window();
        if (window && ownsFirstResponder(view, window)) {
            // Clearing focus from the focused item up to the view itself lets the keyboard
            // rise to the scope that holds the view, which does not lie inside it.
            for (QQuickItem* item = window->activeFocusItem(); item; item = item->parentItem()) {
                item->setFocus(false);
                if (item == view)
                    break;
            }
        }
    }
    if (auto* suppressing = dynamic_cast<KeyViewSearchSuppressing*>(view)) {
        suppressing->setSuppressKeyViewSearch(true);
        view->setVisible(!hidden);
        suppressing->setSuppressKeyViewSearch(false);
    } else {
        view->setVisible(!hidden);
    }
}

} // namespace qv::ViewFocus
