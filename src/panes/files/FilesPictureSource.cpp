#include "panes/files/FilesPictureSource.h"

#include "panes/files/FilesOffGuiThread.h"
#include "panes/files/FilesPreviewCaptionText.h"

#include <QBuffer>
#include <QImageReader>

namespace qv {

FilesPictureSource::FilesPictureSource(QObject* parent)
    : QObject(parent)
{
}

QImage FilesPictureSource::decode(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return {};
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    // A reader that cannot tell the size first, or claims more than the limit, reads
    // nothing: QImageReader checks its allocation limit against the declared size.
    return reader.read();
}

void FilesPictureSource::setBytes(const QByteArray& data)
{
    if (m_status != Status::Empty && data.constData() == m_data.constData() && data.size() == m_data.size())
        return;
    m_data = data;
    const quint64 generation = ++m_generation;
    m_image = QImage();
    emit bytesChanged();
    if (m_data.isEmpty()) {
        setStatus(Status::Empty);
    } else {
        setStatus(Status::Decoding);
        offGuiThread(
            this, [bytes = m_data] { return decode(bytes); },
            [generation](FilesPictureSource& self, QImage image) { self.apply(generation, std::move(image)); });
    }
    emit captionChanged();
}

void FilesPictureSource::setName(const QString& name)
{
    if (m_name == name)
        return;
    m_name = name;
    emit nameChanged();
    emit captionChanged();
}

void FilesPictureSource::apply(quint64 generation, QImage image)
{
    if (generation != m_generation)
        return;
    m_image = std::move(image);
    setStatus(m_image.isNull() ? Status::Failed : Status::Decoded);
    emit captionChanged();
}

void FilesPictureSource::setStatus(Status status)
{
    // The picture changes with every new decode, so views redraw even when the status stays.
    m_status = status;
    emit statusChanged();
}

QString FilesPictureSource::caption() const
{
    return filesPreviewCaption(m_name, pictureSize(), m_data.size());
}

} // namespace qv
