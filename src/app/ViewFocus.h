#pragma once

class QQuickItem;
class QQuickWindow;

namespace qv {

// Showing and hiding pane views without stranding the keyboard.
namespace ViewFocus {

// Whether the window's keyboard focus is this view or lies inside it. False when the window
// has no focus item.
bool ownsFirstResponder(const QQuickItem* view, const QQuickWindow* window);

// The item the view would hand the keyboard to next along the tab chain, or none while the
// view suppresses that search (KeyViewSearchSuppressing).
QQuickItem* nextValidKeyView(QQuickItem* view);

// Hides or shows `view`. Hiding first drops the view's explicit tab successor (its
// KeyNavigation.tab) and, when the view holds the window's focus, gives the focus to the
// window's content root, so the window keeps the keyboard; focus elsewhere is left alone.
// A KeyViewSearchSuppressing view suppresses the search while its visibility changes.
// Showing moves no focus: the pane being shown decides that itself. A change to the
// current state does nothing at all.
void setHiddenSafely(QQuickItem* view, bool hidden);

} // namespace ViewFocus

} // namespace qv
