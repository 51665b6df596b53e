#pragma once

#include <QPointer>
#include <QQuickItem>

class QQmlContext;
class QQmlEngine;
class QQuickWindow;

namespace qv {

// The layer of one window where floating panels go (select menus, context menus, the
// composer's pickers): an item above all of the window's content, as large as the content.
// It takes no input itself, so everything outside its panels reaches the content beneath.
// It draws each panel's shadow, which follows the panel's frame and fade.
//
// There is one per window, made on first use and owned by the window's content item.
class OverlayHost : public QQuickItem {
    Q_OBJECT
public:
    static OverlayHost* forWindow(QQuickWindow* window);

    // The content rectangle panels are placed in, in the host's own coordinates: window
    // coordinates divided by the content scale.
    QRectF contentRect() const { return QRectF(0, 0, width(), height()); }

    // Panels are drawn at the scale the content they open from is drawn at (the window's
    // zoom): the host takes the scale of `item` and still covers the whole window.
    void followScaleOf(QQuickItem* item);

    // Shows `panel` (reparented into the host) with a shadow under a rounded rectangle of
    // `radius`; the panel is deleted with the host unless taken back first.
    void addPanel(QQuickItem* panel, double radius);
    // Takes the panel and its shadow out of the host; deletes the panel later.
    void removePanel(QQuickItem* panel);

    // Builds a panel's view from a QML file of the kit, or logs why it could not.
    static QQuickItem* createPanelView(QQmlEngine* engine, const QUrl& view, const QVariantMap& properties,
                                       QQmlContext* context = nullptr);

private:
    explicit OverlayHost(QQuickItem* content);
    void fit();

    // Each panel and its shadow sit above the panels shown before it.
    double m_nextLayer = 0;
};

} // namespace qv
