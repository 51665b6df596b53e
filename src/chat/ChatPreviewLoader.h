#pragma once

#include "chat/ChatWorkerThread.h"

#include <QHostAddress>
#include <QImage>
#include <QList>
#include <QObject>
#include <QSize>
#include <QUrl>

#include <functional>

namespace qv {

// What a preview shows: the decoded image, or why there is none.
struct ChatPreview {
    enum class Status {
        ready,
        placeholder, // missing, unreadable, too large, not an image, or the fetch failed
        blocked, // a remote image that is not fetched unless the user asks
    };
    Status status = Status::placeholder;
    QImage image;
};

// Loads the images media cards preview, never on the main thread. Local files are read only
// when regular (opened without blocking and checked on the descriptor), up to 64 MiB, and
// decoded only up to 64 megapixels, scaled down to the size shown. A remote image loads by
// itself only over https from a host whose addresses are all public, connecting to the
// address that was checked (and so for every redirect); any other one waits for the user,
// who may load it over http or https from any address. Bodies stop at 20 MiB.
class ChatPreviewLoader : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kLocalFileLimit = 64ll * 1024 * 1024;
    static constexpr qint64 kPixelLimit = 64ll * 1024 * 1024;
    static constexpr qint64 kRemoteLimit = 20ll * 1024 * 1024;
    static constexpr int kMaxRedirects = 5;

    // The addresses of a host name; called on the loader's network thread.
    using Resolver = std::function<QList<QHostAddress>(const QString& host)>;
    using Completion = std::function<void(ChatPreview)>;

    explicit ChatPreviewLoader(Resolver resolver = {}, QObject* parent = nullptr);
    ~ChatPreviewLoader() override;

    // `bound` is the largest size, in device pixels, the image is drawn at.
    void loadLocal(const QString& path, QSize bound, QObject* context, Completion done);
    // `asked`: the user clicked "Load preview".
    void loadRemote(const QUrl& url, bool asked, QSize bound, QObject* context, Completion done);

    // Decoders, usable on any thread.
    static ChatPreview decodeLocalFile(const QString& path, QSize bound);
    static ChatPreview decode(const QByteArray& data, QSize bound);

private:
    Resolver m_resolver;
    ChatWorkerThread m_thread{QStringLiteral("chat-preview-loader")};
};

} // namespace qv
