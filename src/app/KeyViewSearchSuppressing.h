#pragma once

class QQuickItem;

namespace qv {

// For pane views that stay alive while hidden (terminal, browser). While
// `suppressKeyViewSearch` is true the view answers the search for the next item that can
// take the keyboard with none, so hiding or showing it cannot pull the keyboard along the
// tab chain. setHiddenSafely raises it around its change of visibility.
class KeyViewSearchSuppressing {
public:
    virtual ~KeyViewSearchSuppressing() = default;
    virtual bool suppressKeyViewSearch() const = 0;
    virtual void setSuppressKeyViewSearch(bool suppress) = 0;
};

} // namespace qv
