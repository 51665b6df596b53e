#include "panes/files/FilesPdfPages.h"

#include "panes/files/FilesOffGuiThread.h"
#include "panes/files/FilesPreviewCaptionText.h"

#include <QPdfDocument>
#include <QPdfPageRenderer>
#include <QPointer>
#include <QThread>

namespace qv {

FilesPdfPages::FilesPdfPages(QObject* parent)
    : QAbstractListModel(parent)
{
}

FilesPdfPages::~FilesPdfPages()
{
    // The renderer's thread may be inside the document: stop it before the document goes.
    m_renderer.reset();
    m_document.reset();
}

void FilesPdfPages::setBytes(const QByteArray& data)
{
    if ((m_document || m_loading) && data.constData() == m_data.constData() && data.size() == m_data.size())
        return;
    m_data = data;
    load();
    emit bytesChanged();
    emit captionChanged();
}

void FilesPdfPages::setName(const QString& name)
{
    if (m_name == name)
        return;
    m_name = name;
    emit nameChanged();
    emit captionChanged();
}

QString FilesPdfPages::caption() const
{
    return filesPreviewCaption(m_name, QSize(), m_data.size());
}

void FilesPdfPages::load()
{
    const int before = count();
    const quint64 generation = ++m_generation;
    beginResetModel();
    m_renderer.reset();
    m_document.reset();
    m_buffer.reset();
    m_pageSizes.clear();
    m_rendered.clear();
    m_requested.clear();
    endResetModel();
    if (before != count())
        emit countChanged();
    if (!m_loading) {
        m_loading = true;
        emit loadingChanged();
    }
    QThread* home = thread();
    filesThreadPool().start([guard = QPointer<FilesPdfPages>(this), data = m_data, generation, home] {
        auto buffer = std::make_shared<QBuffer>();
        buffer->setData(data);
        buffer->open(QIODevice::ReadOnly);
        auto document = std::make_shared<QPdfDocument>();
        // A buffer is read at once: the document is ready (or failed) when load returns.
        document->load(buffer.get());
        QList<QSizeF> sizes;
        if (document->status() == QPdfDocument::Status::Ready)
            for (int page = 0; page < document->pageCount(); ++page)
                sizes.append(document->pagePointSize(page));
        // Handed to the model's thread, where they are used and end.
        buffer->moveToThread(home);
        document->moveToThread(home);
        QCoreApplication* app = QCoreApplication::instance();
        if (!app)
            return;
        QMetaObject::invokeMethod(
            app,
            [guard, generation, buffer = std::move(buffer), document = std::move(document), sizes = std::move(sizes)] {
                if (guard)
                    guard->loaded(generation, buffer, document, sizes);
            },
            Qt::QueuedConnection);
    });
}

void FilesPdfPages::loaded(quint64 generation, std::shared_ptr<QBuffer> buffer, std::shared_ptr<QPdfDocument> document,
                           QList<QSizeF> pageSizes)
{
    if (generation != m_generation)
        return;
    beginResetModel();
    m_buffer = std::move(buffer);
    m_document = std::move(document);
    m_pageSizes = std::move(pageSizes);
    m_loading = false;
    m_renderer = std::make_unique<QPdfPageRenderer>();
    m_renderer->setRenderMode(QPdfPageRenderer::RenderMode::MultiThreaded);
    m_renderer->setDocument(m_document.get());
    connect(m_renderer.get(), &QPdfPageRenderer::pageRendered, this,
            [this](int page, QSize size, const QImage& image) { onRendered(page, size, image); });
    endResetModel();
    emit loadingChanged();
    if (!m_pageSizes.isEmpty())
        emit countChanged();
}

int FilesPdfPages::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : count();
}

QVariant FilesPdfPages::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const QSizeF& size = m_pageSizes.at(index.row());
    switch (role) {
    case PageRole: return index.row();
    case PointWidthRole: return size.width();
    case PointHeightRole: return size.height();
    default: return {};
    }
}

QHash<int, QByteArray> FilesPdfPages::roleNames() const
{
    return {{PageRole, "page"}, {PointWidthRole, "pointWidth"}, {PointHeightRole, "pointHeight"}};
}

void FilesPdfPages::requestPage(int page, QSize pixels)
{
    if (page < 0 || page >= count() || pixels.isEmpty() || !m_renderer)
        return;
    if (m_requested.value(page) == pixels)
        return;
    m_requested.insert(page, pixels);
    m_renderer->requestPage(page, pixels);
}

void FilesPdfPages::releasePage(int page)
{
    m_requested.remove(page);
    m_rendered.remove(page);
}

void FilesPdfPages::onRendered(int page, QSize size, const QImage& image)
{
    // Only the newest size asked for a page still wanted counts; older ones are on their way out.
    if (m_requested.value(page) != size)
        return;
    m_rendered.insert(page, image);
    emit pageRendered(page);
}

} // namespace qv
