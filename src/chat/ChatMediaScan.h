#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QUrl>

#include <optional>

namespace qv {

// What a media reference points at. Audio files are plain files: there is no audio kind.
enum class ChatMediaKind { image, video, file };

QString rawValue(ChatMediaKind kind);

// The lower-case path extensions of each kind.
const QStringList& chatMediaImageExtensions();
const QStringList& chatMediaVideoExtensions();
const QStringList& chatMediaFileExtensions();

// The kind of a URL by its lower-cased path extension (query and fragment aside), or none.
std::optional<ChatMediaKind> chatMediaKindForURL(const QUrl& url);

// The last component of the URL's decoded path, trailing slashes aside: "" for an empty
// path, "/" for a path of slashes only.
QString urlLastPathComponent(const QUrl& url);

// One image, video or file an agent's answer links to: a web address (http or https) or a
// file URL.
struct ChatMediaRef {
    QUrl url;
    ChatMediaKind kind = ChatMediaKind::file;
    // The name shown on the card.
    QString title;

    // The scheme is exactly "http" or "https".
    bool isRemote() const;
    // The URL's last path component, or by kind "image.png", "video.mp4" or "download" when
    // that is empty or "/".
    QString suggestedFileName() const;
    // What tells references apart in a list of views.
    QString identity() const { return url.toString(QUrl::FullyEncoded); }

    bool operator==(const ChatMediaRef&) const = default;
};

// Finds media references in chat text: markdown images, bare web and file addresses, and
// absolute or home-relative paths, with addresses that a terminal wrapped over lines joined
// back together. Pure and thread-safe: it reads its argument and constant tables, and
// touches no file and no network.
class ChatMediaScan {
public:
    // A run of text between references, or one reference.
    struct Piece {
        QString text;
        std::optional<ChatMediaRef> media;

        static Piece fromText(QString text) { return Piece{std::move(text), std::nullopt}; }
        static Piece fromMedia(ChatMediaRef ref) { return Piece{QString(), std::move(ref)}; }
        bool isMedia() const { return media.has_value(); }

        bool operator==(const Piece&) const = default;
    };

    // The cheap test: false means the text certainly holds no reference.
    static bool mightContainMedia(QStringView text);

    // The text cut into text and media pieces, in order. Text pieces around references are
    // trimmed and never empty; a text without references comes back whole, untrimmed.
    static QList<Piece> pieces(const QString& text);

    // Each extension of the three kinds, with a leading ".".
    static const QStringList& dottedExtensions();
    // The characters that end an address or a path.
    static const QString& urlStopCharacters();

    // An address may join at most this many wrapped words and grow to at most this many
    // UTF-16 units, which keeps the repair linear on a pasted log.
    static constexpr int kMaxJoinedWords = 16;
    static constexpr qsizetype kMaxJoinedLength = 8192;

    ChatMediaScan() = delete;
};

} // namespace qv
