#pragma once

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QSize>
#include <QString>
#include <QVariantMap>

#include <memory>

#include <gtest/gtest.h>

class QQmlEngine;
class QQuickItem;
class QQuickWindow;

namespace qv::test {

// Renders a piece of QML offscreen so a test can drive it with synthetic pointer events,
// read its state and look at it.
//
// Rendering uses Qt Quick's software scene graph on the platform the test main picked
// (offscreen by default), which works without a GPU or display. The QML is loaded with
// qrc:/qt/qml on the import path, so every module linked into the test binary (Qv.Kit, ...)
// can be imported; the test must name their plugins with Q_IMPORT_QML_PLUGIN.
//
//     ViewHarness h(QSize(200, 60), Qt::black);
//     ASSERT_TRUE(h.load("import Qv.Kit\nActionButton { title: \"OK\" }")) << h.errors();
//     h.moveMouse({20, 20});
//     h.saveShot("button-hovered");   // build/view-shots/button-hovered.png
class ViewHarness {
public:
    explicit ViewHarness(QSize size, QColor background = Qt::black);
    ~ViewHarness();

    // Creates the QML as the window's only content, at (0, 0) with its own size, or filling
    // the window when `fill` is true. False with errors() on a load or creation failure.
    bool load(const QByteArray& qml, const QVariantMap& initialProperties = {}, bool fill = false);
    QString errors() const { return m_errors; }

    QQuickWindow* window() const;
    QQmlEngine* engine() const;
    QQuickItem* root() const { return m_root; }
    // The first object below the root (or the root itself) with this objectName, among its
    // child objects or, failing that, anywhere in its item tree (repeater delegates).
    QObject* find(const QString& objectName) const;
    // The first item with this objectName anywhere in the window, beside the root too
    // (an overlay laid over the whole window).
    QQuickItem* findInWindow(const QString& objectName) const;
    // The item with this objectName anywhere in the window, else below the root.
    QQuickItem* item(const char* objectName) const;

    // Mouse input as the platform would deliver it.
    void moveMouse(QPoint pos);
    void press(QPoint pos);
    void release(QPoint pos);
    void click(QPoint pos);
    // Moves the pointer out of the window.
    void leave();

    // Lets pending animations and deferred updates run for `ms` milliseconds.
    void settle(int ms = 0);

    QImage grab();
    // Grabs and writes <build>/view-shots/<name>.png; returns the path (empty on failure).
    QString saveShot(const QString& name);
    static QString saveImage(const QImage& image, const QString& name);
    static QString shotsFolder();

private:
    struct Private;
    std::unique_ptr<Private> d;
    QQuickItem* m_root = nullptr;
    QString m_errors;
};

// "" at scale 1 and "@2x" under QT_SCALE_FACTOR=2, so each scale's shots keep their own files.
QString scaleSuffix();
// An item's centre in the window, where a click on it lands.
QPoint centre(QQuickItem* item);

// Within two steps per channel: smoothing and the software rasteriser round colours a little.
inline void expectPixelNear(const QImage& image, QPoint at, const QColor& expected, const char* what)
{
    const QColor actual = image.pixelColor(at);
    EXPECT_NEAR(actual.red(), expected.red(), 2) << what;
    EXPECT_NEAR(actual.green(), expected.green(), 2) << what;
    EXPECT_NEAR(actual.blue(), expected.blue(), 2) << what;
}

// A point in the window's logical coordinates as a pixel of a grab, which holds device
// pixels (twice as many each way under QT_SCALE_FACTOR=2).
inline QPoint devicePoint(const QImage& grab, QPointF logical)
{
    return (logical * grab.devicePixelRatio()).toPoint();
}

// `top` composited over an opaque `bottom` (at `opacity` on top of its own alpha), as the
// renderer blends a translucent fill.
inline QColor over(const QColor& top, const QColor& bottom, double opacity = 1.0)
{
    const double a = top.alphaF() * opacity;
    return QColor::fromRgbF(top.redF() * a + bottom.redF() * (1 - a), top.greenF() * a + bottom.greenF() * (1 - a),
                            top.blueF() * a + bottom.blueF() * (1 - a));
}

} // namespace qv::test
