#pragma once

#include "panes/files/FilesPdfPages.h"
#include "panes/files/FilesPictureSource.h"

#include <QPointer>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace qv {

// The held picture of a FilesPictureSource, fitted inside the item less `padding` on every
// side, never drawn above its natural size, centred, smoothly scaled when smaller.
class FilesPictureItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* source READ source WRITE setSourceObject NOTIFY sourceChanged)
    Q_PROPERTY(qreal padding READ padding WRITE setPadding NOTIFY paddingChanged)
    // Where the picture is drawn, in the item's coordinates; empty when nothing is.
    Q_PROPERTY(QRectF pictureRect READ pictureRect NOTIFY pictureRectChanged)
public:
    explicit FilesPictureItem(QQuickItem* parent = nullptr);

    FilesPictureSource* source() const { return m_source; }
    void setSource(FilesPictureSource* source);
    void setSourceObject(QObject* source) { setSource(qobject_cast<FilesPictureSource*>(source)); }
    qreal padding() const { return m_padding; }
    void setPadding(qreal padding);
    QRectF pictureRect() const { return m_pictureRect; }

    void paint(QPainter* painter) override;

signals:
    void sourceChanged();
    void paddingChanged();
    void pictureRectChanged();

protected:
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

private:
    void relayout();

    QPointer<FilesPictureSource> m_source;
    qreal m_padding = 16;
    QRectF m_pictureRect;
};

// One page of a FilesPdfPages, rendered at the item's size in device pixels. Asks for its
// page while it exists and lets go of it when it goes, so only pages on screen stay rendered.
class FilesPdfPageItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* pages READ pages WRITE setPagesObject NOTIFY pagesChanged)
    Q_PROPERTY(int page READ page WRITE setPage NOTIFY pageChanged)
    Q_PROPERTY(bool rendered READ rendered NOTIFY renderedChanged)
public:
    explicit FilesPdfPageItem(QQuickItem* parent = nullptr);
    ~FilesPdfPageItem() override;

    FilesPdfPages* pages() const { return m_pages; }
    void setPages(FilesPdfPages* pages);
    void setPagesObject(QObject* pages) { setPages(qobject_cast<FilesPdfPages*>(pages)); }
    int page() const { return m_page; }
    void setPage(int page);
    bool rendered() const { return !m_image.isNull(); }

    void paint(QPainter* painter) override;

signals:
    void pagesChanged();
    void pageChanged();
    void renderedChanged();

protected:
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData& value) override;

private:
    void request();
    void release();
    void take(int page);

    QPointer<FilesPdfPages> m_pages;
    int m_page = -1;
    QImage m_image;
};

} // namespace qv
