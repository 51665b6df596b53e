// Pasteboards: drags and pastes into the composer or onto a terminal pane, and the PNG
// files written for pasted images.
#include "AttachmentPasteboard.h"

#include "app/store/JSONCodec.h"
#include "base/AtomicFile.h"
#include "chat/LocalFileManager.h"
#include "chat/LocalFilePath.h"
#include "chat/PastedImageFolder.h"
#include "telemetry/log/PerfCategory.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QMimeData>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace qv {

namespace {

QList<QUrl> localFileURLs(const QMimeData& pasteboard)
{
    QList<QUrl> out;
    if (!pasteboard.hasUrls())
        return out;
    for (const QUrl& url : pasteboard.urls()) {
        if (LocalFilePath::fromURL(url))
            out.append(url);
    }
    return out;
}

// The image formats QImage reads each pasteboard image type with.
const char* imageFormatOf(const QString& mimeType)
{
    static const QHash<QString, const char*> formats{
        {QStringLiteral("image/png"), "png"},   {QStringLiteral("image/tiff"), "tiff"},
        {QStringLiteral("image/jpeg"), "jpeg"}, {QStringLiteral("image/gif"), "gif"},
        {QStringLiteral("image/heic"), "heic"}, {QStringLiteral("image/heif"), "heif"},
        {QStringLiteral("image/webp"), "webp"}};
    return formats.value(mimeType, nullptr);
}

// Any of the listed image types, or an image this process put on the clipboard itself.
bool hasImage(const QMimeData& pasteboard)
{
    const QStringList& types = AttachmentPasteboard::pasteboardImageTypes();
    return pasteboard.hasImage()
        || std::any_of(types.begin(), types.end(), [&](const QString& t) { return pasteboard.hasFormat(t); });
}

// The first type that decodes, in the listed order; a type without an image plugin on this
// system simply does not.
std::optional<QImage> readImage(const QMimeData& pasteboard)
{
    for (const QString& type : AttachmentPasteboard::pasteboardImageTypes()) {
        if (!pasteboard.hasFormat(type))
            continue;
        const QImage image = QImage::fromData(pasteboard.data(type), imageFormatOf(type));
        if (!image.isNull())
            return image;
    }
    if (pasteboard.hasImage()) {
        const QImage image = qvariant_cast<QImage>(pasteboard.imageData());
        if (!image.isNull())
            return image;
    }
    return std::nullopt;
}

} // namespace

const QStringList& AttachmentPasteboard::pasteboardImageTypes()
{
    static const QStringList types{
        QStringLiteral("image/png"),  QStringLiteral("image/tiff"), QStringLiteral("image/jpeg"),
        QStringLiteral("image/gif"),  QStringLiteral("image/heic"), QStringLiteral("image/heif"),
        QStringLiteral("image/webp")};
    return types;
}

const QStringList& AttachmentPasteboard::dropTypes()
{
    static const QStringList types = QStringList{QStringLiteral("text/uri-list")} + pasteboardImageTypes();
    return types;
}

bool AttachmentPasteboard::hasFileURLs(const QMimeData& pasteboard)
{
    return !localFileURLs(pasteboard).isEmpty();
}

bool isWebURLText(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return false;
    if (std::any_of(trimmed.begin(), trimmed.end(), [](QChar c) { return c.isSpace(); }))
        return false;
    const QUrl url(trimmed, QUrl::StrictMode);
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

bool AttachmentPasteboard::pastePrefersText(const QMimeData& pasteboard)
{
    if (hasFileURLs(pasteboard))
        return false;
    if (!hasImage(pasteboard))
        return true;
    if (!pasteboard.hasText())
        return false;
    const QString text = pasteboard.text().trimmed();
    if (text.isEmpty())
        return false;
    // A browser that copies an image also puts the image's address beside it: the image wins.
    if (isWebURLText(text))
        return false;
    return true;
}

QList<LocalFileAttachment> AttachmentPasteboard::fromPasteboard(const QMimeData& pasteboard)
{
    const QList<QUrl> files = localFileURLs(pasteboard);
    if (!files.isEmpty())
        return LocalFileAttachment::fromFileURLs(files); // unusable files are no reason to write an image
    if (pastePrefersText(pasteboard))
        return {};
    return LocalFileAttachment::fromFileURLs(stagePastedImage(pasteboard));
}

QString AttachmentPasteboard::pastedImageFileName(const QDateTime& now)
{
    return QStringLiteral("dropped-image-") + iso8601DateText(now).replace(QLatin1Char(':'), QLatin1Char('-'))
        + QStringLiteral(".png");
}

QList<QUrl> AttachmentPasteboard::stagePastedImage(const QMimeData& pasteboard)
{
    const auto folder = PastedImageFolder::prepare();
    if (!folder) {
        qCWarning(Perf::logger(PerfCategory::chat), "pasted image not written: %s", qUtf8Printable(folder.error()));
        return {};
    }
    return stagePastedImage(pasteboard, *folder, QDateTime::currentDateTimeUtc());
}

QList<QUrl> AttachmentPasteboard::stagePastedImage(const QMimeData& pasteboard, const QString& folder, const QDateTime& now)
{
    if (const auto ready = PastedImageFolder::prepare(folder); !ready) {
        qCWarning(Perf::logger(PerfCategory::chat), "pasted image not written: %s", qUtf8Printable(ready.error()));
        return {};
    }
    PastedImageFolder::removeStale(folder, now);
    return writePastedImage(readImage(pasteboard), pastedImageFileName(now), folder, LocalFileManager::defaultManager());
}

QList<QUrl> AttachmentPasteboard::writePastedImage(const std::optional<QImage>& image, const QString& fileName,
                                                  const QString& folder, LocalFileManager& files)
{
    if (!image || image->width() <= 0 || image->height() <= 0)
        return {};
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "png");
        if (!writer.write(*image))
            return {};
    }
    if (png.isEmpty() || png.size() > LocalFileAttachment::kMaxFileBytes)
        return {};
    if (const auto ready = PastedImageFolder::prepare(folder); !ready) {
        qCWarning(Perf::logger(PerfCategory::chat), "pasted image not written: %s", qUtf8Printable(ready.error()));
        return {};
    }

    // The name is claimed with O_EXCL before the atomic save renames the PNG onto it, so two
    // pastes at the same moment never write over each other, and a link planted under
    // that name is never followed.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString destination = uniqueDestination(folder, fileName, files).toLocalFile();
        const QByteArray encoded = QFile::encodeName(destination);
        const int fd = ::open(encoded.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return {};
        }
        ::close(fd);
        if (!saveFileAtomically(destination, png, FileMode::OwnerOnly)) {
            ::unlink(encoded.constData());
            return {};
        }
        return {QUrl::fromLocalFile(destination)};
    }
    return {};
}

QUrl AttachmentPasteboard::uniqueDestination(const QString& folder, const QString& fileName, LocalFileManager& files)
{
    const QString name = LocalFileAttachment::cleanedFileName(fileName);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const bool hasExtension = dot > 0 && dot < name.size() - 1;
    const QString base = hasExtension ? name.left(dot) : name;
    const QString extension = hasExtension ? name.mid(dot + 1) : QString();
    for (int n = 1;; ++n) {
        QString candidate = n >= 2 ? base + QLatin1Char('-') + QString::number(n) : base;
        if (hasExtension)
            candidate += QLatin1Char('.') + extension;
        const QString path = LocalFilePath::standardized(folder + QLatin1Char('/') + candidate);
        if (!files.linkStatus(path))
            return QUrl::fromLocalFile(path);
    }
}

} // namespace qv
