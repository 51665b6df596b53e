#include "ScreenAnchor.h"

namespace qv {

ScreenAnchor::ScreenAnchor(QObject* parent)
    : QObject(parent)
{
    // Start listening before the first click that could open a menu from this anchor.
    LastMouseRelease::shared();
}

QPointF ScreenAnchor::originFor(QRectF button, const QWindow* buttonWindow,
                                const std::optional<MouseRelease>& current, double now)
{
    if (current) {
        const double age = now - current->time;
        const QRectF near = button.adjusted(-slop, -slop, slop, slop);
        if (age >= 0 && age < freshness && current->window && current->window == buttonWindow
            && !near.contains(current->position))
            button.moveCenter(current->position);
    }
    return {button.right() - menuWidth, button.bottom() + menuGap};
}

std::optional<ScreenAnchor::Origin> ScreenAnchor::menuOrigin(const std::optional<MouseRelease>& current,
                                                             double now) const
{
    QQuickItem* view = m_sourceView.data();
    if (!view)
        return std::nullopt;
    QQuickWindow* window = view->window();
    if (!window)
        return std::nullopt;
    const QRectF button = view->mapRectToScene(QRectF(0, 0, view->width(), view->height()));
    return Origin{originFor(button, window, current, now), window};
}

std::optional<ScreenAnchor::Origin> ScreenAnchor::menuOrigin() const
{
    const LastMouseRelease& recorder = LastMouseRelease::shared();
    return menuOrigin(recorder.last(), recorder.now());
}

} // namespace qv
