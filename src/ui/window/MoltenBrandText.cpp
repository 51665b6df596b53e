/*
 * Draws a word as a sliding gradient clipped to its glyphs, over a blurred glow, and runs the
 * timer that slides it. Visibility, window and input-rest changes all reach appearanceChanged,
 * which starts or stops the timer; a tick calls step, which sets the phase and so requests a
 * repaint. paint then asks frame for an image, and frame rebuilds the cached mask and glow only
 * when their key differs. measure has to run after a text change, since the item size, gradient
 * and step interval use its results.
 */
#include "ui/window/MoltenBrandText.h"

#include "ui/kit/AssignIfChanged.h"
#include "ui/kit/BrandColors.h"
#include "ui/kit/Fonts.h"
#include "ui/kit/InputRest.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QQuickWindow>

#include <cmath>
#include <vector>

namespace qv {

namespace {

constexpr double kShadowRadius = 3;

// One pass of a symmetric kernel along `lines` lines of `length` samples: sample i of line l
// is at l * lineStep + i * step. Samples past the ends count as clear.
void convolve(const std::vector<float>& in, std::vector<float>& out, int lines, int length, int lineStep, int step,
              const std::vector<float>& kernel)
{
    // The kernel has an odd length, with its centre at index reach. The bounds of k skip samples
    // past either end: at i = 0 the sum starts at k = 0. Results go to a separate buffer because
    // later samples still need their unblurred neighbours.
    const int reach = int(kernel.size() / 2);
    for (int l = 0; l < lines; ++l)
        for (int i = 0; i < length; ++i) {
            float v = 0;
            for (int k = std::max(-reach, -i); k <= std::min(reach, length - 1 - i); ++k)
                v += in[size_t(l * lineStep + (i + k) * step)] * kernel[size_t(k + reach)];
            out[size_t(l * lineStep + i * step)] = v;
        }
}

// A Gaussian blur of an image's alpha channel, in place, with the given standard deviation
// in pixels: rows, then columns.
void blurAlpha(std::vector<float>& alpha, int width, int height, double sigma)
{
    // Three standard deviations hold nearly all of a Gaussian's weight. At a scale of 2, glow
    // passes sigma 3, so reach is 9 and the kernel has 19 entries.
    const int reach = std::max(1, int(std::ceil(3 * sigma)));
    std::vector<float> kernel(size_t(2 * reach + 1));
    float sum = 0;
    for (int i = -reach; i <= reach; ++i)
        sum += kernel[size_t(i + reach)] = float(std::exp(-(i * i) / (2 * sigma * sigma)));
    // Weights that add up to 1 keep a fully covered area at its alpha instead of brightening or
    // dimming it.
    for (float& k : kernel)
        k /= sum;
    std::vector<float> rows(alpha.size());
    convolve(alpha, rows, height, width, width, 1, kernel);
    convolve(rows, alpha, width, height, 1, width, kernel);
}

} // namespace

MoltenBrandText::MoltenBrandText(QQuickItem* parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    m_tick.setTimerType(Qt::PreciseTimer);
    connect(&m_tick, &QTimer::timeout, this, &MoltenBrandText::step);
    if (InputRest* rest = InputRest::shared())
        connect(rest, &InputRest::restingChanged, this, &MoltenBrandText::appearanceChanged);
    measure();
}

QFont MoltenBrandText::font()
{
    return interfaceFont(systemFontFamily(), 13, QFont::DemiBold);
}

void MoltenBrandText::setText(const QString& text)
{
    if (!assignIfChanged(m_text, text))
        return;
    // textWidth and textHeight notify through textChanged, so they must be current before it is
    // emitted.
    measure();
    emit textChanged();
    update();
}

void MoltenBrandText::setTheme(ThemePalette* theme)
{
    if (!assignIfChanged(m_theme, theme))
        return;
    emit themeChanged();
    update();
}

void MoltenBrandText::setReduceMotion(bool reduce)
{
    if (assignIfChanged(m_reduceMotion, reduce))
        emit reduceMotionChanged();
}

void MoltenBrandText::setPhase(double phase)
{
    if (!assignIfChanged(m_phase, phase))
        return;
    emit phaseChanged();
    update();
}

bool MoltenBrandText::isDark() const
{
    return !m_theme || m_theme->isDark();
}

void MoltenBrandText::measure()
{
    const QFontMetricsF metrics(font());
    m_textWidth = metrics.horizontalAdvance(m_text);
    m_textHeight = metrics.height();
    m_ascent = metrics.ascent();
    setImplicitSize(m_textWidth + 2 * kMargin, m_textHeight + 2 * kMargin);
    setBaselineOffset(kMargin + m_ascent);
}

void MoltenBrandText::componentComplete()
{
    // The base call comes first: onScreen is false until the component is complete, so an item
    // that is already visible starts its loop here.
    QQuickPaintedItem::componentComplete();
    appearanceChanged();
}

void MoltenBrandText::itemChange(ItemChange change, const ItemChangeData& value)
{
    QQuickPaintedItem::itemChange(change, value);
    if (change == ItemVisibleHasChanged || change == ItemSceneChange)
        appearanceChanged();
}

bool MoltenBrandText::onScreen() const
{
    const InputRest* rest = InputRest::shared();
    return isComponentComplete() && window() && isVisible() && !(rest && rest->resting());
}

// Appearing starts the loop, or resumes it where it paused, unless reduce motion is on at
// that moment; going off screen pauses it, so a hidden title bar costs no frames. A window
// the user has left alone counts as off screen: the word stands still until the next input.
void MoltenBrandText::appearanceChanged()
{
    const bool shown = onScreen();
    if (shown == m_shown)
        return;
    m_shown = shown;
    if (!shown) {
        if (m_tick.isActive()) {
            // A last step brings the phase up to the moment of pausing; the next start continues
            // from it through m_phaseAtStart.
            step();
            m_tick.stop();
            emit runningChanged();
        }
        return;
    }
    if (m_reduceMotion || m_tick.isActive())
        return;
    m_phaseAtStart = m_phase;
    m_clock.start();
    m_tick.start(stepInterval());
    emit runningChanged();
}

int MoltenBrandText::stepInterval() const
{
    const double dpr = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    // One cycle, two text widths, per loop.
    const double pixelsPerSecond = 2 * m_textWidth * dpr * 1000.0 / kLoopMs;
    // Empty text has no width, so there is no speed to divide by.
    if (pixelsPerSecond <= 0)
        return 100;
    // Half a pixel takes 500 / speed milliseconds. A word 70 wide at scale 1 moves 20 pixels a
    // second and steps every 25 ms; at scale 2 the result of 12 is raised to 16.
    return std::clamp(int(500.0 / pixelsPerSecond), 16, 100);
}

void MoltenBrandText::step()
{
    // Time comes from the clock, not from counted ticks, so late ticks don't slow the loop.
    // Starting at 0.9, 1400 ms later the sum is 1.1 and the phase wraps to 0.1.
    const double phase = m_phaseAtStart + double(m_clock.elapsed()) / kLoopMs;
    setPhase(phase - std::floor(phase));
    m_tick.setInterval(stepInterval());
}

QImage MoltenBrandText::glyphMask(double dpr) const
{
    const QSize size(int(std::ceil(width() * dpr)), int(std::ceil(height() * dpr)));
    QImage mask(size, QImage::Format_ARGB32_Premultiplied);
    mask.fill(Qt::transparent);
    QPainter p(&mask);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.scale(dpr, dpr);
    p.setFont(font());
    p.setPen(Qt::white);
    // The point given is the text's baseline, at the same offset that measure sets as the item's
    // baseline.
    p.drawText(QPointF(kMargin, kMargin + m_ascent), m_text);
    return mask;
}

QImage MoltenBrandText::glow(const QImage& mask, double dpr) const
{
    const int w = mask.width();
    const int h = mask.height();
    std::vector<float> alpha(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(mask.constScanLine(y));
        for (int x = 0; x < w; ++x)
            alpha[size_t(y * w + x)] = float(qAlpha(line[x])) / 255.0f;
    }
    // A shadow's radius is about two standard deviations of its blur.
    blurAlpha(alpha, w, h, kShadowRadius / 2 * dpr);
    QColor tint = brandBlue();
    const double opacity = isDark() ? 0.5 : 0.25;
    QImage out(mask.size(), QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const float a = std::clamp(alpha[size_t(y * w + x)] * float(opacity), 0.0f, 1.0f);
            tint.setAlphaF(a);
            line[x] = qPremultiply(tint.rgba());
        }
    }
    return out;
}

QImage MoltenBrandText::frame(double dpr) const
{
    if (width() <= 0 || height() <= 0 || m_text.isEmpty())
        return {};
    const GlyphKey key{m_text, dpr, isDark(), size()};
    if (!(key == m_glyphKey)) {
        m_mask = glyphMask(dpr);
        m_glow = glow(m_mask, dpr);
        m_glyphKey = key;
    }

    QImage layer(m_mask.size(), QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    {
        QPainter p(&layer);
        p.scale(dpr, dpr);
        const QRectF textFrame(kMargin, kMargin, m_textWidth, m_textHeight);
        // Two cycles over four text widths, slid left by two text widths per unit of phase:
        // only the fraction of the phase matters, as a whole cycle looks the same.
        const double shift = (m_phase - std::floor(m_phase)) * 2 * m_textWidth;
        // With a width of 70 and phase 0.25 the shift is 35, so the gradient runs from 35 before
        // the text's left edge to 245 after it. Even at a shift near 140 it still covers the whole
        // word.
        QLinearGradient brand(textFrame.left() - shift, 0, textFrame.left() - shift + 4 * m_textWidth, 0);
        for (const BrandGradientStop& stop : brandGradientStops(2))
            brand.setColorAt(stop.location, stop.color);
        p.fillRect(textFrame, brand);
        QLinearGradient gloss(0, textFrame.top(), 0, textFrame.bottom());
        gloss.setColorAt(0, QColor::fromRgbF(1, 1, 1, 0.55f));
        gloss.setColorAt(0.38, QColor::fromRgbF(1, 1, 1, 0.10f));
        gloss.setColorAt(0.58, QColor::fromRgbF(1, 1, 1, 0));
        gloss.setColorAt(1, QColor::fromRgbF(0, 0, 0, 0.18f));
        p.fillRect(textFrame, gloss);
        // The mask is already in device pixels, so the scale is dropped first. DestinationIn then
        // multiplies the layer by the mask's alpha, which leaves the fills only inside the glyphs.
        p.resetTransform();
        p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        p.drawImage(0, 0, m_mask);
    }

    // Painting on this copy detaches it, so the cached glow stays without the word.
    QImage out = m_glow;
    {
        QPainter p(&out);
        p.drawImage(0, 0, layer);
    }
    // Set last, because the drawing above works in raw pixels; paint then gets an image that maps
    // back to item size.
    out.setDevicePixelRatio(dpr);
    return out;
}

void MoltenBrandText::paint(QPainter* painter)
{
    const double dpr = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    const QImage image = frame(dpr);
    if (!image.isNull())
        painter->drawImage(QPointF(0, 0), image);
}

} // namespace qv
