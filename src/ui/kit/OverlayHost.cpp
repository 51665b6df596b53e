/*
 * Keeps one layer per window and stacks panels in it, each over a painted shadow of its own. The
 * shadow is a sibling item that copies its panel's frame, opacity and visibility whenever one of
 * them signals a change, and removePanel finds it again by the panel it points to. The host may be
 * scaled, so its size is worked out again after each change of scale or content size. A view built
 * by createPanelView is handed to addPanel to be shown.
 */
#include "ui/kit/OverlayHost.h"

#include <QLoggingCategory>
#include <QPainter>
#include <QPainterPath>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickPaintedItem>
#include <QQuickWindow>

#include <limits>

namespace qv {

Q_LOGGING_CATEGORY(lcOverlay, "qv.kit.overlay")

namespace {

// A soft shadow under a rounded panel: rings of falling opacity drawn outward from the
// panel's edge, a little lower than the panel, as a window manager's drop shadow looks.
class OverlayShadow : public QQuickPaintedItem {
public:
    static constexpr double kSpread = 14;
    static constexpr double kDrop = 4;

    OverlayShadow(QQuickItem* panel, double radius, QQuickItem* parent)
        : QQuickPaintedItem(parent), m_panel(panel), m_radius(radius)
    {
        setAntialiasing(true);
        for (auto signal : {&QQuickItem::xChanged, &QQuickItem::yChanged, &QQuickItem::widthChanged,
                            &QQuickItem::heightChanged, &QQuickItem::opacityChanged, &QQuickItem::visibleChanged})
            connect(panel, signal, this, &OverlayShadow::follow);
        connect(panel, &QQuickItem::scaleChanged, this, &OverlayShadow::follow);
        follow();
    }

    QQuickItem* panel() const { return m_panel; }

    void paint(QPainter* painter) override
    {
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        // The panel's rectangle in the shadow's coordinates: the item starts 14 left of the panel
        // but only 10 above it, because follow() lowers it by kDrop.
        const QRectF panelRect(kSpread, kSpread - kDrop, width() - 2 * kSpread, height() - 2 * kSpread);
        constexpr int kRings = 10;
        // Outermost first: ring 10 grows by 14 at opacity 0.0035, ring 1 by 1.4 at 0.035. The
        // rings overlap, so the shade adds up towards the panel. The largest one, lowered by
        // kDrop, fills the item exactly, so a wider spread must also widen follow()'s size.
        for (int i = kRings; i >= 1; --i) {
            const double grow = kSpread * i / kRings;
            const double alpha = 0.035 * (1.0 - double(i - 1) / kRings);
            painter->setBrush(QColor::fromRgbF(0, 0, 0, float(alpha)));
            QPainterPath path;
            path.addRoundedRect(panelRect.adjusted(-grow, -grow + kDrop, grow, grow + kDrop), m_radius + grow,
                                m_radius + grow);
            painter->drawPath(path);
        }
    }

private:
    void follow()
    {
        if (!m_panel)
            return;
        // Panel and shadow share the host as parent item, so the panel's position can be used
        // without mapping.
        setPosition(QPointF(m_panel->x() - kSpread, m_panel->y() - kSpread + kDrop));
        setSize(QSizeF(m_panel->width() + 2 * kSpread, m_panel->height() + 2 * kSpread));
        setOpacity(m_panel->opacity());
        setVisible(m_panel->isVisible());
        update();
    }

    QPointer<QQuickItem> m_panel;
    double m_radius;
};

} // namespace

OverlayHost::OverlayHost(QQuickItem* content)
    : QQuickItem(content)
{
    setObjectName(QStringLiteral("overlayHost"));
    setZ(std::numeric_limits<float>::max());
    // Scaling about the default centre would pull the host away from the content's corner.
    setTransformOrigin(QQuickItem::TopLeft);
    fit();
    connect(content, &QQuickItem::widthChanged, this, &OverlayHost::fit);
    connect(content, &QQuickItem::heightChanged, this, &OverlayHost::fit);
}

void OverlayHost::fit()
{
    const QQuickItem* content = parentItem();
    // Dividing undoes the scale: at scale 2 over content 1000 wide the host is 500 wide and is
    // drawn 1000 wide again.
    const double s = scale() > 0 ? scale() : 1;
    setSize(QSizeF(content->width() / s, content->height() / s));
}

void OverlayHost::followScaleOf(QQuickItem* item)
{
    if (!item)
        return;
    // The item's scale as the window draws it: the width of one of its units in the scene.
    const double s = item->mapRectToScene(QRectF(0, 0, 1, 1)).width();
    if (s > 0 && !qFuzzyCompare(s, double(scale()))) {
        setScale(s);
        fit();
    }
}

OverlayHost* OverlayHost::forWindow(QQuickWindow* window)
{
    if (!window)
        return nullptr;
    QQuickItem* content = window->contentItem();
    for (QQuickItem* child : content->childItems()) {
        if (auto* host = qobject_cast<OverlayHost*>(child))
            return host;
    }
    return new OverlayHost(content);
}

void OverlayHost::addPanel(QQuickItem* panel, double radius)
{
    auto* shadow = new OverlayShadow(panel, radius, this);
    // The first pair gets layers 0 and 1, the next 2 and 3, so a later shadow falls over the
    // earlier panel.
    shadow->setZ(m_nextLayer++);
    panel->setParentItem(this);
    // The parent item only decides where the panel is drawn; the QObject parent is what deletes it
    // with the host.
    panel->setParent(this);
    panel->setZ(m_nextLayer++);
}

void OverlayHost::removePanel(QQuickItem* panel)
{
    if (!panel)
        return;
    for (QQuickItem* child : childItems()) {
        // OverlayShadow has no Q_OBJECT, so qobject_cast cannot tell it apart.
        if (auto* shadow = dynamic_cast<OverlayShadow*>(child); shadow && shadow->panel() == panel) {
            shadow->setParentItem(nullptr);
            shadow->deleteLater();
        }
    }
    panel->setVisible(false);
    panel->setParentItem(nullptr);
    // Deferred, so a handler of the panel itself may ask for its removal.
    panel->deleteLater();
}

} // namespace qv

namespace qv {

QQuickItem* OverlayHost::createPanelView(QQmlEngine* engine, const QUrl& view, const QVariantMap& properties,
                                         QQmlContext* context)
{
    if (!engine) {
        qCWarning(lcOverlay) << "a floating panel needs a window with QML content";
        return nullptr;
    }
    QQmlComponent component(engine, view);
    QObject* object = component.createWithInitialProperties(properties, context);
    // Null both when building failed and when the root is not an item; in the second case the
    // object is deleted below.
    auto* panel = qobject_cast<QQuickItem*>(object);
    if (!panel) {
        qCWarning(lcOverlay).noquote() << view.fileName() << "could not be built:" << component.errorString();
        delete object;
    }
    // The view has no parent yet: the caller owns it until addPanel takes it.
    return panel;
}

} // namespace qv
