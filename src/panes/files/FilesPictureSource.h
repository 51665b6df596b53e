#pragma once

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QSize>

namespace qv {

// The picture of one previewed file: its bytes decoded off the GUI thread by the installed
// image readers, then held for as long as the preview shows it, so redrawing never decodes
// again. New bytes drop the held picture at once; a decode of earlier bytes that lands late
// is dropped.
//
// Decoding keeps the readers' allocation limit: a file whose header declares a picture
// larger than that (a few bytes can claim gigabytes) fails like any undecodable file.
class FilesPictureSource : public QObject {
    Q_OBJECT
    Q_PROPERTY(QByteArray bytes READ bytes WRITE setBytes NOTIFY bytesChanged)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(Status status READ status NOTIFY statusChanged)
    Q_PROPERTY(QSize pictureSize READ pictureSize NOTIFY statusChanged)
    Q_PROPERTY(QString caption READ caption NOTIFY captionChanged)
public:
    enum class Status { Empty, Decoding, Decoded, Failed };
    Q_ENUM(Status)

    explicit FilesPictureSource(QObject* parent = nullptr);

    const QByteArray& bytes() const { return m_data; }
    void setBytes(const QByteArray& data);
    const QString& name() const { return m_name; }
    void setName(const QString& name);

    Status status() const { return m_status; }
    // The decoded picture; null unless decoded.
    const QImage& image() const { return m_image; }
    // Its size in points (one point per pixel); empty unless decoded.
    QSize pictureSize() const { return m_image.size(); }
    QString caption() const;

    // The picture in `bytes`, as the preview decodes it; null when no reader takes them.
    static QImage decode(const QByteArray& bytes);

signals:
    void bytesChanged();
    void nameChanged();
    void statusChanged();
    void captionChanged();

private:
    void apply(quint64 generation, QImage image);
    void setStatus(Status status);

    QByteArray m_data;
    QString m_name;
    QImage m_image;
    Status m_status = Status::Empty;
    quint64 m_generation = 0;
};

} // namespace qv
