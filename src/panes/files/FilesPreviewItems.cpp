/*
 * Two painted Qt Quick items draw preview content: one fits a still picture into its padded area,
 * the other shows a single PDF page at device resolution. The picture item recomputes its
 * rectangle in relayout, and paint only reads the result. The page item works asynchronously:
 * request asks the page store for a render, the pageRendered signal leads to take, and release
 * hands the page back before the page number or the store changes.
 */
#include "panes/files/FilesPreviewItems.h"

#include "panes/files/FilesPreviewCaptionText.h"

#include <QPainter>
#include <QQuickWindow>

namespace qv {

FilesPictureItem::FilesPictureItem(QQuickItem* parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void FilesPictureItem::setSource(FilesPictureSource* source)
{
    if (m_source == source)
        return;
    if (m_source)
        disconnect(m_source, nullptr, this, nullptr);
    m_source = source;
    if (m_source)
        connect(m_source, &FilesPictureSource::statusChanged, this, &FilesPictureItem::relayout);
    relayout();
    emit sourceChanged();
}

void FilesPictureItem::setPadding(qreal padding)
{
    if (qFuzzyCompare(m_padding, padding))
        return;
    m_padding = padding;
    relayout();
    emit paddingChanged();
}

void FilesPictureItem::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size())
        relayout();
}

void FilesPictureItem::relayout()
{
    const QImage* image = m_source ? &m_source->image() : nullptr;
    const QRectF rect = image && !image->isNull()
        ? fittedPictureRect(QSizeF(image->size()), QRectF(0, 0, width(), height()), m_padding)
        : QRectF();
    if (rect != m_pictureRect) {
        m_pictureRect = rect;
        emit pictureRectChanged();
    }
    // Repaints even when the rectangle stayed the same, since a new picture of equal size would
    // otherwise leave the old one on screen.
    update();
}

void FilesPictureItem::paint(QPainter* painter)
{
    if (!m_source || m_source->image().isNull() || m_pictureRect.isEmpty())
        return;
    painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter->drawImage(m_pictureRect, m_source->image());
}

FilesPdfPageItem::FilesPdfPageItem(QQuickItem* parent)
    : QQuickPaintedItem(parent)
{
}

FilesPdfPageItem::~FilesPdfPageItem()
{
    release();
}

void FilesPdfPageItem::setPages(FilesPdfPages* pages)
{
    if (m_pages == pages)
        return;
    // Must run while m_pages still points to the old store, or the page would be released on the
    // new one.
    release();
    if (m_pages)
        disconnect(m_pages, nullptr, this, nullptr);
    m_pages = pages;
    if (m_pages) {
        connect(m_pages, &FilesPdfPages::pageRendered, this, &FilesPdfPageItem::take);
        connect(m_pages, &QAbstractItemModel::modelReset, this, [this] {
            m_image = QImage();
            emit renderedChanged();
            update();
            request();
        });
    }
    request();
    emit pagesChanged();
}

void FilesPdfPageItem::setPage(int page)
{
    if (m_page == page)
        return;
    // Releases the old number, so it has to come before m_page is overwritten.
    release();
    m_page = page;
    request();
    emit pageChanged();
}

void FilesPdfPageItem::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size())
        request();
}

void FilesPdfPageItem::itemChange(ItemChange change, const ItemChangeData& value)
{
    QQuickPaintedItem::itemChange(change, value);
    // A change of pixel ratio leaves the item's size alone, so geometryChange would not notice
    // that a sharper or coarser render is needed.
    if (change == ItemDevicePixelRatioHasChanged || change == ItemSceneChange)
        request();
}

void FilesPdfPageItem::request()
{
    if (!m_pages || m_page < 0 || width() <= 0 || height() <= 0)
        return;
    const qreal ratio = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    // An item of 300 by 400 on a display with ratio 2 asks for 600 by 800 pixels.
    m_pages->requestPage(m_page, (size() * ratio).toSize());
}

void FilesPdfPageItem::release()
{
    if (m_pages && m_page >= 0)
        m_pages->releasePage(m_page);
    if (!m_image.isNull()) {
        m_image = QImage();
        emit renderedChanged();
    }
}

void FilesPdfPageItem::take(int page)
{
    // The signal goes to each item connected to the store, so renders of other pages are ignored
    // here.
    if (page != m_page || !m_pages)
        return;
    const bool was = rendered();
    m_image = m_pages->pageImage(page);
    if (was != rendered())
        emit renderedChanged();
    update();
}

void FilesPdfPageItem::paint(QPainter* painter)
{
    // A page is paper: what the PDF leaves unpainted is white, in either palette, and the
    // sheet is there before its render lands so the column does not flash.
    painter->fillRect(QRectF(0, 0, width(), height()), Qt::white);
    if (m_image.isNull())
        return;
    painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
    // Stretches the image over the whole item, so after a resize the previous render fills in
    // until the new one arrives.
    painter->drawImage(QRectF(0, 0, width(), height()), m_image);
}

} // namespace qv
