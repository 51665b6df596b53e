#include "ChatPreviewImage.h"

#include "chat/ChatMediaScan.h"

#include <QPainter>
#include <QQuickWindow>

namespace qv {

namespace {

// The widest a preview is ever drawn; wider images are decoded down to this.
constexpr int kMaxLogicalWidth = 1600;

} // namespace

ChatPreviewImage::ChatPreviewImage(QQuickItem* parent)
    : QQuickPaintedItem(parent)
{
}

void ChatPreviewImage::setSource(const QUrl& source)
{
    if (source == m_source)
        return;
    m_source = source;
    emit sourceChanged();
    if (isComponentComplete())
        load(false);
}

void ChatPreviewImage::setLoader(ChatPreviewLoader* loader)
{
    if (loader == m_loader)
        return;
    m_loader = loader;
    emit sourceChanged();
    if (isComponentComplete())
        load(false);
}

QSize ChatPreviewImage::imageSize() const
{
    if (m_image.isNull())
        return {};
    return (QSizeF(m_image.size()) / m_ratio).toSize();
}

void ChatPreviewImage::componentComplete()
{
    QQuickPaintedItem::componentComplete();
    load(false);
}

void ChatPreviewImage::loadPreview()
{
    load(true);
}

void ChatPreviewImage::setStatus(const QString& status)
{
    if (status == m_status)
        return;
    m_status = status;
    emit statusChanged();
}

void ChatPreviewImage::load(bool asked)
{
    const quint64 generation = ++m_generation;
    m_image = QImage();
    update();
    const bool remote = m_source.scheme() == QLatin1String("https") || m_source.scheme() == QLatin1String("http");
    if (!m_loader || (!m_source.isLocalFile() && !remote)) {
        setStatus(QStringLiteral("placeholder"));
        return;
    }
    m_ratio = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    const QSize bound = (QSizeF(kMaxLogicalWidth, m_maxHeight) * m_ratio).toSize();
    setStatus(QStringLiteral("loading"));
    QPointer<ChatPreviewImage> self(this);
    auto done = [self, generation](ChatPreview preview) {
        if (!self || self->m_generation != generation)
            return;
        self->m_image = std::move(preview.image);
        self->update();
        self->setStatus(preview.status == ChatPreview::Status::ready     ? QStringLiteral("ready")
                        : preview.status == ChatPreview::Status::blocked ? QStringLiteral("blocked")
                                                                         : QStringLiteral("placeholder"));
    };
    if (m_source.isLocalFile())
        m_loader->loadLocal(m_source.toLocalFile(), bound, this, std::move(done));
    else
        m_loader->loadRemote(m_source, asked, bound, this, std::move(done));
}

void ChatPreviewImage::paint(QPainter* painter)
{
    if (m_image.isNull())
        return;
    const QSizeF fitted = QSizeF(imageSize()).scaled(QSizeF(width(), std::min(height(), m_maxHeight)), Qt::KeepAspectRatio);
    const QRectF target(QPointF((width() - fitted.width()) / 2, 0), fitted);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawImage(target, m_image);
}

} // namespace qv
