#pragma once

#include <QObject>
#include <QPointF>
#include <QSizeF>
#include <QtQml/qqmlregistration.h>

namespace qv {

// Whether `point` lies inside a rectangle of `size` at the origin whose corners are rounded
// with `radius` (clamped to half the shorter side). Points in the cut-off corners are out.
bool roundedRectContains(QSizeF size, double radius, QPointF point);

// The hit shape of a rounded control, for a MouseArea's containmentMask: a click anywhere
// inside the rounded rectangle counts, transparent gaps between the content included, while
// a click in a cut corner goes to whatever lies beneath. Bind width and height to the area's.
class RoundedRectMask : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double width READ width WRITE setWidth NOTIFY changed)
    Q_PROPERTY(double height READ height WRITE setHeight NOTIFY changed)
    Q_PROPERTY(double radius READ radius WRITE setRadius NOTIFY changed)
public:
    explicit RoundedRectMask(QObject* parent = nullptr);

    double width() const { return m_size.width(); }
    void setWidth(double width);
    double height() const { return m_size.height(); }
    void setHeight(double height);
    double radius() const { return m_radius; }
    void setRadius(double radius);

    Q_INVOKABLE bool contains(const QPointF& point) const;

signals:
    void changed();

private:
    QSizeF m_size;
    double m_radius = 0;
};

} // namespace qv
