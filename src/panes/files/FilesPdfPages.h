#pragma once

#include <QAbstractListModel>
#include <QBuffer>
#include <QHash>
#include <QImage>
#include <QSizeF>

#include <memory>

class QPdfDocument;
class QPdfPageRenderer;

namespace qv {

// The pages of one previewed PDF, one row a page, with their sizes in points, rendered on
// demand off the GUI thread at the size a view asks for. The document is read whole from
// the bytes, off the GUI thread too (a large PDF takes a while to parse); new bytes take the
// old pages away at once, leaving the bare backdrop until the new ones land (late loads and
// renders of the old document are dropped). Bytes that are not a readable PDF give no pages.
//
// A view asks for each page it shows (`requestPage`) and lets go of it when it no longer
// does (`releasePage`), so only the pages on screen are kept rendered.
class FilesPdfPages : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(QByteArray bytes READ bytes WRITE setBytes NOTIFY bytesChanged)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(QString caption READ caption NOTIFY captionChanged)
    Q_PROPERTY(bool loading READ isLoading NOTIFY loadingChanged)
public:
    enum Role {
        PageRole = Qt::UserRole + 1, // page number from 0
        PointWidthRole,              // the page's width in points
        PointHeightRole,             // the page's height in points
    };

    explicit FilesPdfPages(QObject* parent = nullptr);
    ~FilesPdfPages() override;

    const QByteArray& bytes() const { return m_data; }
    void setBytes(const QByteArray& data);
    const QString& name() const { return m_name; }
    void setName(const QString& name);
    int count() const { return int(m_pageSizes.size()); }
    // The bytes are being read; no pages until they are.
    bool isLoading() const { return m_loading; }
    QString caption() const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Renders `page` at `pixels` unless that picture is held or on its way.
    void requestPage(int page, QSize pixels);
    void releasePage(int page);
    // The newest picture of `page`, of whatever size it was asked at; null before it lands.
    QImage pageImage(int page) const { return m_rendered.value(page); }

signals:
    void bytesChanged();
    void nameChanged();
    void countChanged();
    void captionChanged();
    void loadingChanged();
    void pageRendered(int page);

private:
    void load();
    void loaded(quint64 generation, std::shared_ptr<QBuffer> buffer, std::shared_ptr<QPdfDocument> document,
                QList<QSizeF> pageSizes);
    void onRendered(int page, QSize size, const QImage& image);

    QByteArray m_data;
    QString m_name;
    // Declared in this order so the renderer (whose thread reads the document) goes first.
    std::shared_ptr<QBuffer> m_buffer;
    std::shared_ptr<QPdfDocument> m_document;
    std::unique_ptr<QPdfPageRenderer> m_renderer;
    QList<QSizeF> m_pageSizes;
    QHash<int, QImage> m_rendered;
    QHash<int, QSize> m_requested;
    quint64 m_generation = 0;
    bool m_loading = false;
};

} // namespace qv
