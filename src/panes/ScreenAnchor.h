#pragma once

#include "ui/kit/LastMouseRelease.h"

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRectF>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace qv {

// Where on screen a button is, for the popup menu it opens. A button creates one anchor
// and keeps it for its lifetime; the invisible `ScreenAnchorReader` behind the button
// registers itself as the anchor's source view, and a menu asks the anchor where to open.
class ScreenAnchor : public QObject {
    Q_OBJECT
    QML_ELEMENT
public:
    // The width of the application's context menus, which open right-aligned with the button.
    static constexpr double menuWidth = 232;
    // A menu opens this far below its button.
    static constexpr double menuGap = 4;
    // A release older than this no longer says where the click was.
    static constexpr double freshness = 0.5;
    // A release this close to the button counts as on it.
    static constexpr double slop = 1;

    struct Origin {
        QPointF point; // the menu's top-left corner, window coordinates, y down
        QQuickWindow* window = nullptr;
    };

    explicit ScreenAnchor(QObject* parent = nullptr);

    QQuickItem* sourceView() const { return m_sourceView.data(); }
    void setSourceView(QQuickItem* view) { m_sourceView = view; }
    void clearSourceView() { m_sourceView.clear(); }

    // Nothing when no view has registered or it is in no window. Otherwise right edge −
    // `menuWidth`, bottom + `menuGap` of the button, or of a button-sized rectangle centred
    // on the click when a fresh left-button release in the same window lies more than
    // `slop` outside the button (a menu opened from a row's click, say).
    std::optional<Origin> menuOrigin(const std::optional<MouseRelease>& current, double now) const;
    // With the application's last release and clock.
    std::optional<Origin> menuOrigin() const;

    // The rule itself, in window coordinates.
    static QPointF originFor(QRectF button, const QWindow* buttonWindow, const std::optional<MouseRelease>& current,
                             double now);

private:
    QPointer<QQuickItem> m_sourceView;
};

} // namespace qv
