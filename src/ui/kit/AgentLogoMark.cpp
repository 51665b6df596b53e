#include "ui/kit/AgentLogoMark.h"

#include "ui/kit/LogoPictureCache.h"
#include "ui/kit/SymbolTable.h"
#include "ui/kit/ThemePalette.h"

#include <QPainter>
#include <QSvgRenderer>

namespace qv {

AgentLogoMark::AgentLogoMark(QQuickItem* parent)
    : QQuickPaintedItem(parent)
    , m_cache(&LogoPictureCache::shared())
{
    setAntialiasing(true);
    connect(this, &AgentLogoMark::agentChanged, this, &AgentLogoMark::drawingChanged);
    connect(this, &AgentLogoMark::themeChanged, this, &AgentLogoMark::drawingChanged);
    connect(this, &AgentLogoMark::drawingChanged, this, [this] { update(); });
}

QString AgentLogoMark::agent() const
{
    return m_agent ? m_agent->rawValue() : QString();
}

void AgentLogoMark::setAgent(const QString& raw)
{
    const auto agent = CodingAgent::fromRawValue(raw);
    if (agent == m_agent)
        return;
    m_agent = agent;
    emit agentChanged();
}

void AgentLogoMark::setTheme(ThemePalette* theme)
{
    if (theme == m_theme)
        return;
    m_theme = theme;
    emit themeChanged();
}

void AgentLogoMark::setPictureCache(LogoPictureCache* cache)
{
    m_cache = cache ? cache : &LogoPictureCache::shared();
    emit drawingChanged();
}

QImage AgentLogoMark::bundledImage(const QString& name)
{
    return LogoPictureCache::shared().image(name);
}

QString AgentLogoMark::displayName() const
{
    return m_agent ? m_agent->displayName() : QString();
}

bool AgentLogoMark::isDark() const
{
    return m_theme ? m_theme->isDark() : true;
}

QImage AgentLogoMark::picture() const
{
    if (!m_agent)
        return {};
    const auto name = m_agent->logoAssetName(isDark());
    return name ? m_cache->image(*name) : QImage();
}

QString AgentLogoMark::pictureName() const
{
    if (!m_agent || picture().isNull())
        return {};
    return m_agent->logoAssetName(isDark()).value_or(QString());
}

QString AgentLogoMark::symbolName() const
{
    return m_agent ? m_agent->symbolName() : QString();
}

QColor AgentLogoMark::symbolColor() const
{
    if (!m_agent)
        return {};
    if (*m_agent == CodingAgent::shell)
        return m_theme ? m_theme->textSecondary() : QColor(Qt::gray);
    const AgentTint tint = m_agent->tint();
    return QColor::fromRgbF(float(tint.red), float(tint.green), float(tint.blue));
}

void AgentLogoMark::paint(QPainter* painter)
{
    if (!m_agent)
        return;
    const double side = std::min(width(), height());
    const QRectF square((width() - side) / 2, (height() - side) / 2, side, side);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->setRenderHint(QPainter::Antialiasing);
    if (const QImage image = picture(); !image.isNull()) {
        QSizeF fitted = QSizeF(image.size()).scaled(square.size(), Qt::KeepAspectRatio);
        const QRectF target(square.center().x() - fitted.width() / 2, square.center().y() - fitted.height() / 2,
                            fitted.width(), fitted.height());
        painter->drawImage(target, image);
        return;
    }
    const double glyph = side * 0.92;
    const QRectF box(square.center().x() - glyph / 2, square.center().y() - glyph / 2, glyph, glyph);
    QSvgRenderer renderer(SymbolTable::tintedSvg(symbolName(), symbolColor().name(QColor::HexRgb)));
    if (renderer.isValid())
        renderer.render(painter, box);
}

} // namespace qv
