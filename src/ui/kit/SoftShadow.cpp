/*
 * Draws a blurred rounded rectangle on the CPU and shows it as one textured image or as a grid of
 * stretched slices. The setters store a value and emit lookChanged, whose handler marks the
 * texture dirty and schedules a repaint; the real work waits for updatePaintNode. That method sums
 * up the image it needs in a key, takes it from a cache shared between items or has makeTemplate
 * draw it, then lays out the slices. Both methods must derive the corner size and template length
 * the same way, because the slice positions are computed again and not read from the template.
 */
#include "ui/kit/SoftShadow.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGTexture>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace qv {

namespace {

// Holds the one texture its nine image nodes share.
class ShadowNode : public QSGNode {
public:
    std::unique_ptr<QSGTexture> texture;
    // The key of the template now in the texture; a different key calls for a new texture.
    QString key;
};

QPainterPath roundedPath(const QRectF& rect, double radius)
{
    QPainterPath path;
    // A radius above half the shorter side is cut to that half: a 40 × 10 rectangle asking for 16
    // gets 5.
    const double r = std::clamp(radius, 0.0, std::min(rect.width(), rect.height()) / 2);
    path.addRoundedRect(rect, r, r);
    return path;
}

// One pass of a box blur of radius r along rows (step 1) or columns (step w), zero outside.
void boxPass(const std::vector<float>& in, std::vector<float>& out, int w, int h, int r, bool rows)
{
    const int lines = rows ? h : w;
    const int length = rows ? w : h;
    const int stride = rows ? 1 : w;
    // The divisor stays the full window width at the borders too, so values fade there: 0, 3, 0
    // with r = 1 becomes 1, 1, 1.
    const float scale = 1.f / float(2 * r + 1);
    for (int line = 0; line < lines; ++line) {
        const int base = rows ? line * w : line;
        float sum = 0;
        // The window at index 0 covers 0 to r. After that each step adds the value entering at i +
        // r + 1 and drops the one leaving at i - r. The leaving value is read after its place in
        // the output was written, so in and out must be different buffers.
        for (int i = 0; i <= std::min(r, length - 1); ++i)
            sum += in[base + i * stride];
        for (int i = 0; i < length; ++i) {
            out[base + i * stride] = sum * scale;
            if (i + r + 1 < length)
                sum += in[base + (i + r + 1) * stride];
            if (i - r >= 0)
                sum -= in[base + (i - r) * stride];
        }
    }
}

// A Gaussian of standard deviation sigma over one channel of floats, in place, as three
// box blurs in each direction: linear in the image size whatever the blur, so a pane-sized
// glow at twice the pixel ratio is made in well under a frame.
void gaussianBlur(std::vector<float>& a, int w, int h, double sigma)
{
    if (sigma < 0.3)
        return;
    constexpr int passes = 3;
    // Picks two neighbouring odd widths, and how many passes use the smaller one, so that the
    // variances of the boxes add up to about sigma². For sigma 4, the root of 65 is floored to 8
    // and made odd as 7, upper is 9 and useLower is 1.5 rounded to 2: widths 7, 7, 9, radii 3, 3,
    // 4.
    int lower = int(std::floor(std::sqrt(12 * sigma * sigma / passes + 1)));
    if (lower % 2 == 0)
        --lower;
    const int upper = lower + 2;
    const int useLower = int(std::lround((12 * sigma * sigma - passes * lower * lower - 4 * passes * lower - 3 * passes)
                                         / (-4.0 * lower - 4)));
    std::vector<float> tmp(a.size());
    for (int pass = 0; pass < passes; ++pass) {
        const int radius = ((pass < useLower ? lower : upper) - 1) / 2;
        // Rows go into tmp and columns back into a, so each pass ends with its result in a.
        boxPass(a, tmp, w, h, radius, true);
        boxPass(tmp, a, w, h, radius, false);
    }
}

// The image must have 32-bit ARGB pixels, as each is read as a QRgb. Premultiplied colour does not
// matter here, since the alpha is stored unchanged.
std::vector<float> alphaOf(const QImage& image)
{
    std::vector<float> a(size_t(image.width()) * image.height());
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            a[size_t(y) * image.width() + x] = qAlpha(line[x]) / 255.f;
    }
    return a;
}

// Along one axis: the shape's length in the template, and whether the item stretches its middle.
std::pair<double, bool> templateLength(double length, double corner)
{
    // Each end needs its corner, and the extra point is the uniform strip that can be stretched.
    // With corner 26 the limit is 53: a length of 200 gives {53, true}, one of 40 gives {40,
    // false}.
    const double shortest = 2 * corner + 1;
    if (length > shortest)
        return {shortest, true};
    return {std::max(length, 0.0), false};
}

} // namespace

SoftShadow::SoftShadow(QQuickItem* parent)
    : QQuickItem(parent)
{
    // Without this flag the scene graph does not call updatePaintNode.
    setFlag(ItemHasContents, true);
    setAcceptedMouseButtons(Qt::NoButton);
    connect(this, &SoftShadow::lookChanged, this, [this] {
        m_dirtyTexture = true;
        update();
    });
}

void SoftShadow::setRadius(double radius)
{
    if (qFuzzyCompare(m_radius, radius))
        return;
    m_radius = radius;
    emit lookChanged();
}

void SoftShadow::setBlur(double blur)
{
    // Clamped before the comparison, so a negative value on a blur of 0 counts as no change.
    blur = std::max(blur, 0.0);
    if (qFuzzyCompare(m_blur, blur))
        return;
    m_blur = blur;
    emit lookChanged();
}

void SoftShadow::setColor(const QColor& color)
{
    if (m_color == color)
        return;
    m_color = color;
    emit lookChanged();
}

void SoftShadow::setFillOpacity(double opacity)
{
    if (qFuzzyCompare(m_fillOpacity, opacity))
        return;
    m_fillOpacity = opacity;
    emit lookChanged();
}

void SoftShadow::setStrokeWidth(double width)
{
    if (qFuzzyCompare(m_strokeWidth, width))
        return;
    m_strokeWidth = width;
    emit lookChanged();
}

void SoftShadow::setInside(bool inside)
{
    if (m_inside == inside)
        return;
    m_inside = inside;
    emit lookChanged();
}

void SoftShadow::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // A pure move needs no repaint, because the item's transform carries the node along.
    if (newGeometry.size() != oldGeometry.size())
        update();
}

SoftShadow::Template SoftShadow::makeTemplate(QSizeF size, double radius, double blur, QColor color,
                                              double fillOpacity, double strokeWidth, bool inside, double dpr)
{
    Template t;
    // Three standard deviations, as sigma is blur / 2; a Gaussian is close to zero beyond that.
    t.spread = 1.5 * blur;
    t.dpr = dpr;
    const double corner = radius + t.spread;
    t.shape = QSizeF(templateLength(size.width(), corner).first, templateLength(size.height(), corner).first);
    const QSize pixels(std::max(1, int(std::ceil((t.shape.width() + 2 * t.spread) * dpr))),
                       std::max(1, int(std::ceil((t.shape.height() + 2 * t.spread) * dpr))));
    const QRectF shape(t.spread * dpr, t.spread * dpr, t.shape.width() * dpr, t.shape.height() * dpr);

    QImage caster(pixels, QImage::Format_ARGB32_Premultiplied);
    caster.fill(Qt::transparent);
    {
        QPainter p(&caster);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        const double stroke = std::clamp(strokeWidth * dpr, 0.0, std::min(shape.width(), shape.height()) / 2);
        // With a stroke the whole shape is first filled opaque, and the interior is then
        // overwritten, which leaves the border as a ring.
        p.fillPath(roundedPath(shape, radius * dpr), QColor(0, 0, 0, stroke > 0 ? 255 : int(255 * fillOpacity)));
        if (stroke > 0) {
            // Source replaces the opaque pixels; the default mode would blend over them and leave
            // the interior opaque.
            p.setCompositionMode(QPainter::CompositionMode_Source);
            const QRectF inner = shape.adjusted(stroke, stroke, -stroke, -stroke);
            // Taking the stroke off the radius keeps the border equally wide around the corners.
            p.fillPath(roundedPath(inner, std::max(radius * dpr - stroke, 0.0)),
                       QColor(0, 0, 0, int(255 * std::clamp(fillOpacity, 0.0, 1.0))));
        }
    }
    std::vector<float> alpha = alphaOf(caster);
    // The blur runs on pixels, so sigma is scaled from points by the pixel ratio.
    gaussianBlur(alpha, pixels.width(), pixels.height(), blur / 2 * dpr);
    if (inside) {
        QImage mask(pixels, QImage::Format_ARGB32_Premultiplied);
        mask.fill(Qt::transparent);
        QPainter p(&mask);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(roundedPath(shape, radius * dpr), Qt::black);
        p.end();
        // The sharp shape's coverage multiplies the blurred alpha, which removes the spill outside
        // and keeps the edge antialiased.
        const std::vector<float> keep = alphaOf(mask);
        for (size_t i = 0; i < alpha.size(); ++i)
            alpha[i] *= keep[i];
    }
    t.image = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    const float ca = float(color.alphaF());
    for (int y = 0; y < pixels.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(t.image.scanLine(y));
        for (int x = 0; x < pixels.width(); ++x) {
            // The format is premultiplied, so the colour channels are scaled by the same alpha:
            // shape alpha 0.5 under a colour alpha of 0.5 gives 0.25, and a full red is stored as
            // 64 with alpha 64.
            const float a = std::clamp(alpha[size_t(y) * pixels.width() + x] * ca, 0.f, 1.f);
            line[x] = qRgba(int(std::lround(color.redF() * a * 255)), int(std::lround(color.greenF() * a * 255)),
                            int(std::lround(color.blueF() * a * 255)), int(std::lround(a * 255)));
        }
    }
    t.image.setDevicePixelRatio(dpr);
    return t;
}

QSGNode* SoftShadow::updatePaintNode(QSGNode* old, UpdatePaintNodeData*)
{
    auto* node = static_cast<ShadowNode*>(old);
    // The old node belongs to this method, so it is deleted before null is returned.
    if (!window() || width() <= 0 || height() <= 0 || m_color.alpha() == 0) {
        delete node;
        return nullptr;
    }
    if (!node)
        node = new ShadowNode;

    const double dpr = window()->effectiveDevicePixelRatio();
    const double spread = this->spread();
    const double corner = m_radius + spread;
    const auto [tw, stretchX] = templateLength(width(), corner);
    const auto [th, stretchY] = templateLength(height(), corner);
    // Holds the template lengths, not the item's size: along a stretched axis every length gives
    // the same key, and resizing keeps the texture.
    const QString key = QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8 %9")
                            .arg(tw).arg(th).arg(m_radius).arg(m_blur).arg(m_color.name(QColor::HexArgb))
                            .arg(m_fillOpacity).arg(m_strokeWidth).arg(m_inside).arg(dpr);
    if (m_dirtyTexture || node->key != key || !node->texture) {
        static QHash<QString, QImage> cache;
        auto it = cache.find(key);
        if (it == cache.end()) {
            // Bounds the cache by emptying it whole; images still in use live on as textures in
            // their nodes.
            if (cache.size() > 64)
                cache.clear();
            it = cache.insert(key, makeTemplate(size(), m_radius, m_blur, m_color, m_fillOpacity, m_strokeWidth,
                                                m_inside, dpr).image);
        }
        node->texture.reset(window()->createTextureFromImage(*it, QQuickWindow::TextureHasAlphaChannel));
        node->key = key;
        m_dirtyTexture = false;
        node->removeAllChildNodes();
    }
    if (!node->texture) {
        delete node;
        return nullptr;
    }

    // Slices along one axis: destination in item points, source in template pixels.
    struct Slice { double from, to, srcFrom, srcTo; };
    // With width 200, radius 8, blur 12 and pixel ratio 2, spread is 18, corner 26 and the image
    // 178 pixels wide. The slices map pixels 0–88 to points -18–26, 88–90 to 26–174 and 90–178 to
    // 174–218, so only the middle is stretched.
    auto slices = [&](double length, double templateShape, bool stretch, int pixels) {
        QList<Slice> out;
        if (!stretch) {
            out.append({-spread, length + spread, 0, double(pixels)});
            return out;
        }
        const double edge = (spread + corner) * dpr;
        out.append({-spread, corner, 0, edge});
        out.append({corner, length - corner, edge, edge + dpr});
        out.append({length - corner, length + spread, edge + dpr, double(pixels)});
        (void)templateShape;
        return out;
    };
    const QSize texSize = node->texture->textureSize();
    const QList<Slice> xs = slices(width(), tw, stretchX, texSize.width());
    const QList<Slice> ys = slices(height(), th, stretchY, texSize.height());
    // There are 1, 3 or 9 slices, depending on how many axes stretch. Equal counts can reuse the
    // nodes, as the loop below rewrites every rectangle.
    if (node->childCount() != xs.size() * ys.size()) {
        node->removeAllChildNodes();
        for (qsizetype i = 0; i < xs.size() * ys.size(); ++i) {
            QSGImageNode* image = window()->createImageNode();
            image->setTexture(node->texture.get());
            // ShadowNode owns the shared texture; an image node that owned it too would free it a
            // second time.
            image->setOwnsTexture(false);
            image->setFiltering(QSGTexture::Linear);
            node->appendChildNode(image);
        }
    }
    auto* child = static_cast<QSGImageNode*>(node->firstChild());
    for (const Slice& y : ys)
        for (const Slice& x : xs) {
            child->setTexture(node->texture.get());
            child->setRect(QRectF(x.from, y.from, x.to - x.from, y.to - y.from));
            child->setSourceRect(QRectF(x.srcFrom, y.srcFrom, x.srcTo - x.srcFrom, y.srcTo - y.srcFrom));
            child = static_cast<QSGImageNode*>(child->nextSibling());
        }
    return node;
}

} // namespace qv
