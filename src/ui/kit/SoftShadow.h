#pragma once

#include <QColor>
#include <QImage>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace qv {

// A blurred rounded rectangle: the drop shadow of a shape the size of the item, or, with
// `inside`, only the part of it that falls inside the shape (an inner glow along its edge).
//
// The casting shape has corner radius `radius`, its interior at `fillOpacity` and a border
// of `strokeWidth` along the inside of its edge at full opacity; it is blurred with a
// Gaussian of standard deviation `blur` / 2 and drawn in `color`. A drop shadow spills
// 1.5 × `blur` beyond the item on every side; offset it by positioning the item.
//
// The blur is worked out once per look and size class on the CPU and drawn as a nine-slice
// image, so resizing or gliding the item costs no new blur, and it draws the same under
// every scene graph backend, the software one included.
class SoftShadow : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double radius READ radius WRITE setRadius NOTIFY lookChanged)
    Q_PROPERTY(double blur READ blur WRITE setBlur NOTIFY lookChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY lookChanged)
    Q_PROPERTY(double fillOpacity READ fillOpacity WRITE setFillOpacity NOTIFY lookChanged)
    Q_PROPERTY(double strokeWidth READ strokeWidth WRITE setStrokeWidth NOTIFY lookChanged)
    Q_PROPERTY(bool inside READ inside WRITE setInside NOTIFY lookChanged)
public:
    explicit SoftShadow(QQuickItem* parent = nullptr);

    double radius() const { return m_radius; }
    void setRadius(double radius);
    double blur() const { return m_blur; }
    void setBlur(double blur);
    QColor color() const { return m_color; }
    void setColor(const QColor& color);
    double fillOpacity() const { return m_fillOpacity; }
    void setFillOpacity(double opacity);
    double strokeWidth() const { return m_strokeWidth; }
    void setStrokeWidth(double width);
    bool inside() const { return m_inside; }
    void setInside(bool inside);

    // How far the blur reaches beyond the shape's edge, in points.
    double spread() const { return 1.5 * m_blur; }

    struct Template {
        QImage image;        // at the device pixel ratio
        QSizeF shape;        // the casting shape's size in the image, points
        double spread = 0;   // points of image around the shape
        double dpr = 1;
    };
    // The image for a shape of `size`: along an axis longer than the corners need, the shape
    // is drawn at the shortest length that keeps its middle uniform, and stretched.
    static Template makeTemplate(QSizeF size, double radius, double blur, QColor color, double fillOpacity,
                                 double strokeWidth, bool inside, double dpr);

signals:
    void lookChanged();

protected:
    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData*) override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

private:
    double m_radius = 0;
    double m_blur = 0;
    QColor m_color = Qt::black;
    double m_fillOpacity = 1;
    double m_strokeWidth = 0;
    bool m_inside = false;
    bool m_dirtyTexture = true;
    QString m_key;
};

} // namespace qv
