#pragma once

#include <QColor>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace qv {

// Paints the four corners a rounded rectangle cuts off its bounds, in `color`.
//
// A box that must clip its content to rounded corners lays this over the content, painted
// in the colour it sits on. Qt Quick clips only to rectangles, and the software renderer
// (offscreen tests, machines without usable OpenGL) has no shaped clip at all, so covering
// the corners is what keeps a row's own background from showing past them in every renderer.
class RoundedCornerCover : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double radius READ radius WRITE setRadius NOTIFY radiusChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
public:
    explicit RoundedCornerCover(QQuickItem* parent = nullptr);

    double radius() const { return m_radius; }
    void setRadius(double radius);
    QColor color() const { return m_color; }
    void setColor(const QColor& color);

    void paint(QPainter* painter) override;

signals:
    void radiusChanged();
    void colorChanged();

private:
    double m_radius = 0;
    QColor m_color = Qt::transparent;
};

} // namespace qv
