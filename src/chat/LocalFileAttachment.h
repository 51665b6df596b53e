#pragma once

#include "app/store/JSONDecodeError.h"
#include "base/Expected.h"
#include "chat/LocalFileDropError.h"

#include <QJsonValue>
#include <QList>
#include <QMetaType>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>

#include <optional>

namespace qv {

class LocalFileManager;

// One local file or folder attached to a chat message. The same record is a chip in the
// composer, an entry of a draft, part of a stored transcript item and a line of the
// attachment block the agent tool reads.
//
// Staging (stage) checks a drop against the limits and copies files that lie outside the
// conversation's working directory into <data>/chat-attachments/<CONVERSATION-UUID>/, so
// the agent tool can read them and later turns still find them after the dropped file
// moves. Pasted images that are not files are first written as PNG files into the private
// runtime folder (AttachmentPasteboard::stagePastedImage) and then attached like any other
// file.
struct LocalFileAttachment {
    // Absolute, standardised: the staged copy, or the item itself (links resolved once it
    // passed through staging).
    QString path;
    // The last path component of the item as the user dropped it.
    QString displayName;
    bool isDirectory = false;
    // Bytes of a file; none for folders and when the size could not be read.
    std::optional<qint64> byteSize;

    // Limits of one attach operation.
    static constexpr int kMaxItems = 20;
    static constexpr qint64 kMaxFileBytes = 26'214'400;   // 25 MiB, inclusive
    static constexpr qint64 kMaxTotalBytes = 104'857'600; // 100 MiB, inclusive
    static constexpr int kMaxCleanNameCharacters = 180;    // grapheme clusters
    static constexpr qsizetype kMaxShellBytes = 65'536;

    const QString& id() const { return path; }
    bool operator==(const LocalFileAttachment&) const = default;

    // Stored form: {"path", "displayName", "isDirectory", "byteSize"}; "byteSize" is left
    // out when absent and must be integral. An empty path or one holding a control
    // character fails on "path" with "Attachment path contains a control character.".
    QJsonValue toJSON() const;
    static Expected<LocalFileAttachment, JSONDecodeError> fromJSON(const QJsonValue& value);

    // png, jpg, jpeg, gif, webp, heic, heif, tif, tiff, bmp.
    static const QSet<QString>& imageExtensions();

    // --- Files and folders -------------------------------------------------------------

    // None for a URL that is not a local file, a path that is empty or holds a control
    // character, and an item that is missing or unreadable.
    static std::optional<LocalFileAttachment> fromFileURL(const QUrl& url, LocalFileManager& files);
    // The first 20 usable items, each path once, in input order.
    static QList<LocalFileAttachment> fromFileURLs(const QList<QUrl>& urls);
    static QList<LocalFileAttachment> fromFileURLs(const QList<QUrl>& urls, LocalFileManager& files);
    // `existing` then `incoming`, each path once, at most 20.
    static QList<LocalFileAttachment> merge(const QList<LocalFileAttachment>& incoming,
                                            const QList<LocalFileAttachment>& existing);

    // Checks one drop for one conversation and copies what must be copied. The first
    // failing item decides the error; copies that earlier items made stay in the folder.
    // `reserved` holds the paths that sent messages still refer to: those copies are never
    // replaced, a new name with a counter is taken instead.
    static Expected<QList<LocalFileAttachment>, LocalFileDropError>
    stage(const QList<QUrl>& urls, const QUuid& conversationId, const QString& workingDirectory,
          const QSet<QString>& reserved, const QString& baseFolder, LocalFileManager& files);
    // <base>/chat-attachments/<CONVERSATION-UUID>, the upper-case form of the id.
    static QString stagingFolder(const QUuid& conversationId, const QString& baseFolder);
    // Removes the conversation's staging folder with everything in it; failures are ignored.
    static void removeStagedCopies(const QUuid& conversationId, const QString& baseFolder, LocalFileManager& files);

    // --- What the agent tool is given --------------------------------------------------

    // The trimmed text, else "Review <name>" or "Review <n> attached items".
    static QString effectivePrompt(const QString& text, const QList<LocalFileAttachment>& attachments);
    // The folders (of folders, or holding files) that lie outside the working directory,
    // each once, in first-seen order.
    static QStringList outsideDirectories(const QList<LocalFileAttachment>& attachments, const QString& workingDirectory);
    // The effective prompt followed by the <zelvar_local_attachments> block.
    static QString promptBlock(const QString& text, const QList<LocalFileAttachment>& attachments);
    // Each path as one single-quoted shell word, joined by spaces, with a trailing space;
    // none when empty or longer than 65,536 UTF-8 bytes.
    static std::optional<QString> shellQuotedPaths(const QList<LocalFileAttachment>& attachments);
    // 64-bit FNV-1a of the path's UTF-8 bytes in lower-case hex without leading zeros.
    static QString pathHash(const QString& path);

    // A display name made fit to be part of a file name: "/" becomes "-", whitespace is
    // trimmed, "", "." and ".." become "attachment", and the rest is cut to 180 grapheme
    // clusters and to what still fits a file name of 255 bytes next to a staging prefix.
    static QString cleanedFileName(const QString& name);
};

size_t qHash(const LocalFileAttachment& attachment, size_t seed = 0);

// Whether `path` is `root` or lies below it, after "~" expansion and standardising both;
// "/" holds every absolute path, and /a/bc is not inside /a/b. An empty root holds nothing.
bool pathIsInside(const QString& path, const QString& root);

} // namespace qv

Q_DECLARE_METATYPE(qv::LocalFileAttachment)
