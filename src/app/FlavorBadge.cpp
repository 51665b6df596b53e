/*
 * Renders the application icon from SVG resources and paints a "DEV" band across it for the dev
 * flavor. applicationIcon tries its resources in turn and sends the first that renders through
 * badgedDockIcon; a null image means failure throughout.
 */
#include "FlavorBadge.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>

#include "resources/AppResources.h"

namespace qv {

QImage badgedDockIcon(const QImage& icon, AppFlavor flavor)
{
    if (flavor != AppFlavor::dev || icon.isNull())
        return icon;

    QImage out(icon.size(), QImage::Format_ARGB32_Premultiplied);
    out.setDevicePixelRatio(icon.devicePixelRatio());
    out.fill(Qt::transparent);
    // The painter works in device-independent units, so pixels are divided by the ratio: 512
    // pixels at ratio 2 make 256.
    const qreal W = icon.width() / icon.devicePixelRatio();
    const qreal H = icon.height() / icon.devicePixelRatio();

    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.drawImage(QRectF(0, 0, W, H), icon);

    // Geometry is given from the bottom edge; Qt's y grows downwards.
    const qreal h = 0.22 * H;
    const qreal x = 0.08 * W;
    const qreal yFromBottom = 0.10 * H;
    const qreal w = W - 2 * x;
    // On a 100 by 100 icon the band is 22 high and 84 wide, starting at x 8 and running from y 68
    // to 90.
    const QRectF band(x, H - yFromBottom - h, w, h);
    QPainterPath path;
    path.addRoundedRect(band, 0.35 * h, 0.35 * h);
    p.fillPath(path, QColor(251, 191, 36));

    QFont font(QStringLiteral("Inter"));
    // A band 22 high gives 13.64, rounded to 14. The floor of 1 is for tiny icons, as Qt needs a
    // pixel size above zero.
    font.setPixelSize(qMax(1, qRound(0.62 * h)));
    font.setWeight(QFont::Black);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.06 * h);
    p.setFont(font);
    p.setPen(Qt::black);
    const qreal t = QFontMetricsF(font).height();
    const QRectF textRect(x, band.center().y() - t / 2, w, t);
    p.drawText(textRect, Qt::AlignCenter, QStringLiteral("DEV"));
    p.end();
    return out;
}

QImage renderedIcon(const QString& resource, int pixels)
{
    QSvgRenderer renderer(resource);
    // The null image returned here is what makes applicationIcon move on to its next resource.
    if (!renderer.isValid() || pixels <= 0)
        return {};
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter, QRectF(0, 0, pixels, pixels));
    return image;
}

QImage applicationIcon(AppFlavor flavor, int pixels)
{
    // Order matters: the logo symbol is used only when the app icon cannot be rendered.
    for (const QString& resource : {AppResources::appIconPath(), AppResources::logoSymbolPath()}) {
        const QImage image = renderedIcon(resource, pixels);
        if (!image.isNull())
            return badgedDockIcon(image, flavor);
    }
    return {};
}

} // namespace qv
