#pragma once

#include "chat/LocalFileAttachment.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

class QImage;
class QMimeData;

namespace qv {

class LocalFileManager;

// Drags and pastes into the composer or onto a terminal pane: the files they carry, and
// the PNG files written for pasted images that are not files. The only part of the
// attachments that needs image decoding, so it stays out of the core records.
struct AttachmentPasteboard {
    // image/png, image/tiff, image/jpeg, image/gif, image/heic, image/heif, image/webp.
    static const QStringList& pasteboardImageTypes();
    // text/uri-list, then the image types.
    static const QStringList& dropTypes();

    static QList<LocalFileAttachment> fromPasteboard(const QMimeData& pasteboard);
    static bool hasFileURLs(const QMimeData& pasteboard);
    static bool pastePrefersText(const QMimeData& pasteboard);
    // Writes the pasteboard's image into the pasted-image folder of the private runtime
    // folder, removing pasted images older than a day first. Zero or one file URL.
    static QList<QUrl> stagePastedImage(const QMimeData& pasteboard);
    static QList<QUrl> stagePastedImage(const QMimeData& pasteboard, const QString& folder, const QDateTime& now);
    // "dropped-image-2025-01-31T09-05-07Z.png" for that moment (UTC).
    static QString pastedImageFileName(const QDateTime& now);
    // Encodes the image as PNG (1 byte to 25 MiB) and writes it, 0600 from creation, under
    // a name no other file has in `folder`, which must be a private folder of this user.
    static QList<QUrl> writePastedImage(const std::optional<QImage>& image, const QString& fileName,
                                        const QString& folder, LocalFileManager& files);
    // The first of name, name-2, name-3 (before the extension) that nothing occupies.
    static QUrl uniqueDestination(const QString& folder, const QString& fileName, LocalFileManager& files);
};

// A trimmed text without inner whitespace that parses as an http or https URL.
bool isWebURLText(const QString& text);

} // namespace qv
