/*
 * Loads a bundled logo by name and paints it as large as fits, centred in the item.
 */
#include "plugins/screen/PluginLogoPicture.h"

#include "ui/kit/AgentLogoMark.h"

#include <QPainter>

namespace qv {

PluginLogoPicture::PluginLogoPicture(QQuickItem* parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void PluginLogoPicture::setName(const QString& name)
{
    if (name == m_name)
        return;
    m_name = name;
    // The picture is replaced before the signal because hasPicture shares nameChanged and is read
    // from it.
    m_picture = name.isEmpty() ? QImage() : AgentLogoMark::bundledImage(name);
    emit nameChanged();
    update();
}

void PluginLogoPicture::paint(QPainter* painter)
{
    if (m_picture.isNull() || width() <= 0 || height() <= 0)
        return;
    // A 200 by 100 picture in a 50 by 50 item becomes 50 by 25 and starts 12.5 down.
    const QSizeF fitted = QSizeF(m_picture.size()).scaled(QSizeF(width(), height()), Qt::KeepAspectRatio);
    const QRectF target(QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawImage(target, m_picture);
}

} // namespace qv
