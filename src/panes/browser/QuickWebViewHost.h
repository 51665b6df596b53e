#pragma once

class QQuickItem;

namespace qv {

// A web view that lives in a Qt Quick scene: what a pane's body needs to show it. A
// browser session's port offers it when its view is a Qt Quick item.
class QuickWebViewHost {
public:
    virtual ~QuickWebViewHost() = default;

    // The view's item; none when there is no view.
    virtual QQuickItem* item() const = 0;
    // Shows the view filling `container`.
    virtual void attach(QQuickItem* container) = 0;
    // Puts the view back where it waits while no pane shows it, unless another container
    // has taken it since.
    virtual void detach(QQuickItem* container) = 0;
};

} // namespace qv
