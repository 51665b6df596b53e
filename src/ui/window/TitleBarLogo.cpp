/*
 * Draws the title bar's mark as a small painted item. The mark is loaded into one process-wide
 * value, and each item copies it at construction, so replacing an item's picture leaves the others
 * alone. Painting centres the picture in the item and draws it from a reduced copy, which is
 * rebuilt when the number of device pixels it covers changes.
 */
#include "ui/window/TitleBarLogo.h"

#include "resources/AppResources.h"

#include <QFile>
#include <QPainter>
#include <QQuickWindow>
#include <QSvgRenderer>

namespace qv {

namespace {
// Drawn once, large enough to be scaled down crisply to 17 points at three device pixels each.
constexpr int kLogoPixels = 64;
} // namespace

TitleBarLogo::TitleBarLogo(QQuickItem* parent)
    : QQuickPaintedItem(parent)
    , m_image(titleBarLogoImage())
{
    setAntialiasing(true);
    setImplicitSize(17, 17);
}

const std::optional<QImage>& TitleBarLogo::titleBarLogoImage()
{
    // A function-local static also remembers a failed load, and the returned reference stays valid
    // for later items.
    static const std::optional<QImage> image = load(AppResources::logoSymbolPath(), kLogoPixels);
    return image;
}

std::optional<QImage> TitleBarLogo::load(const QString& path, int pixels)
{
    if (!QFile::exists(path))
        return std::nullopt;
    // Only the SVG branch uses `pixels`; other pictures keep their stored size.
    if (path.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive)) {
        QSvgRenderer renderer(path);
        if (!renderer.isValid())
            return std::nullopt;
        QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds uninitialised memory, so it is cleared before the drawing's
        // transparent parts are left unpainted.
        image.fill(Qt::transparent);
        QPainter painter(&image);
        renderer.setAspectRatioMode(Qt::KeepAspectRatio);
        renderer.render(&painter);
        return image;
    }
    QImage image(path);
    if (image.isNull())
        return std::nullopt;
    return image;
}

void TitleBarLogo::setImage(std::optional<QImage> image)
{
    const bool wasPresent = present();
    m_image = std::move(image);
    // paint() compares only sizes, so without this reset a new picture of the same size would keep
    // showing the old pixels.
    m_scaled = QImage();
    update();
    if (present() != wasPresent)
        emit presentChanged();
}

void TitleBarLogo::paint(QPainter* painter)
{
    if (!m_image)
        return;
    // A 64 by 32 picture in a 17 by 17 item fits as 17 by 8.5 and starts 4.25 below the top.
    const QSizeF fitted = QSizeF(m_image->size()).scaled(size(), Qt::KeepAspectRatio);
    const QRectF target((width() - fitted.width()) / 2, (height() - fitted.height()) / 2, fitted.width(),
                        fitted.height());
    // Scaled down in one smoothing step to the pixels it covers: the painter's own filtering
    // samples too coarsely for a large reduction.
    const double dpr = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    // Device pixels, not points: 17 points at a ratio of 2 need a 34 pixel copy.
    const QSize pixels = (fitted * dpr).toSize();
    if (m_scaled.size() != pixels)
        m_scaled = m_image->scaled(pixels, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    painter->drawImage(target, m_scaled);
}

} // namespace qv
