#include "ChatMediaSaver.h"

#include "base/AtomicFile.h"

#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv {

QString ChatMediaError::description() const
{
    switch (kind) {
    case Kind::writeFailed: return QStringLiteral("Couldn't write %1.").arg(detail);
    case Kind::unsupported: return QStringLiteral("That file cannot be saved from the chat.");
    case Kind::downloadFailed: return QStringLiteral("The download failed. The link may have expired.");
    case Kind::tooLarge: return QStringLiteral("That file is larger than the 100 MB save limit.");
    case Kind::transport: return detail;
    }
    return detail;
}

namespace {

using Result = std::optional<ChatMediaError>;

ChatMediaError writeFailed(const QString& destination)
{
    return ChatMediaError{ChatMediaError::Kind::writeFailed, QFileInfo(destination).fileName()};
}

// Copies from a regular file only: the source is opened without blocking (a pipe named like
// an image must not hang the save) and checked on the descriptor it was opened as.
Result copyLocal(const QString& source, const QString& destination)
{
    const int fd = ::open(QFile::encodeName(source).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        // A file that is gone or unreadable is a failed copy; what exists but is no
        // regular file is never one to copy.
        struct stat st {};
        if (::stat(QFile::encodeName(source).constData(), &st) == 0 && !S_ISREG(st.st_mode))
            return ChatMediaError{ChatMediaError::Kind::unsupported, {}};
        return writeFailed(destination);
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return ChatMediaError{ChatMediaError::Kind::unsupported, {}};
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);

    AtomicFileWriter writer(destination);
    if (!writer.open())
        return writeFailed(destination);
    QByteArray buffer(1 << 16, Qt::Uninitialized);
    for (;;) {
        const ssize_t n = ::read(fd, buffer.data(), size_t(buffer.size()));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return writeFailed(destination);
        if (n == 0)
            break;
        if (!writer.write(buffer.constData(), n))
            return writeFailed(destination);
    }
    if (!writer.commit())
        return writeFailed(destination);
    return std::nullopt;
}

// One download, living on the saver's thread.
class Download : public QObject {
public:
    Download(QNetworkAccessManager* network, const QUrl& source, const QString& destination,
             std::function<void(Result)> finish)
        : QObject(network)
        , m_network(network)
        , m_destination(destination)
        , m_writer(destination)
        , m_finish(std::move(finish))
    {
        request(source);
    }

private:
    bool headAccepted()
    {
        if (m_opened)
            return true;
        const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!status.isValid())
            return false;
        const int code = status.toInt();
        const QByteArray location = m_reply->rawHeader("Location");
        if (code >= 300 && code < 400 && !location.isEmpty()) {
            // Followed here rather than by the network, so a redirect from https to plain
            // http is refused and the count is ours.
            const QUrl next = m_url.resolved(QUrl::fromEncoded(location));
            const bool downgrade = m_url.scheme() == QLatin1String("https") && next.scheme() != QLatin1String("https");
            const bool web = next.scheme() == QLatin1String("https") || next.scheme() == QLatin1String("http");
            if (!web || downgrade || ++m_redirects > kMaxRedirects)
                return fail(ChatMediaError{ChatMediaError::Kind::downloadFailed, {}});
            QNetworkReply* old = std::exchange(m_reply, nullptr);
            old->disconnect(this);
            old->abort();
            old->deleteLater();
            request(next);
            return false;
        }
        if (code < 200 || code > 299)
            return fail(ChatMediaError{ChatMediaError::Kind::downloadFailed, {}});
        const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > ChatMediaSaver::kDownloadLimit)
            return fail(ChatMediaError{ChatMediaError::Kind::tooLarge, {}});
        if (!m_writer.open())
            return fail(writeFailed(m_destination));
        m_opened = true;
        return true;
    }

    void request(const QUrl& url)
    {
        m_url = url;
        QNetworkRequest request(url);
        request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
        request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
        request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        m_reply = m_network->get(request);
        // Backpressure: the network reads no further ahead than this, so the body streams to
        // disk rather than piling up in memory while a write catches up.
        m_reply->setReadBufferSize(kReadAhead);
        connect(m_reply, &QNetworkReply::metaDataChanged, this, [this] { onHead(); });
        connect(m_reply, &QNetworkReply::readyRead, this, [this] { onBody(); });
        connect(m_reply, &QNetworkReply::finished, this, [this] { onFinished(); });
    }

    void onHead() { headAccepted(); }

    void onBody()
    {
        if (m_done || !headAccepted())
            return;
        const QByteArray piece = m_reply->readAll();
        m_received += piece.size();
        if (m_received > ChatMediaSaver::kDownloadLimit) {
            fail(ChatMediaError{ChatMediaError::Kind::tooLarge, {}});
            return;
        }
        if (!m_writer.write(piece.constData(), piece.size()))
            fail(writeFailed(m_destination));
    }

    void onFinished()
    {
        if (m_done)
            return;
        if (m_reply->error() != QNetworkReply::NoError) {
            const int code = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            if (code != 0 && (code < 200 || code > 299))
                fail(ChatMediaError{ChatMediaError::Kind::downloadFailed, {}});
            else
                fail(ChatMediaError{ChatMediaError::Kind::transport, m_reply->errorString()});
            return;
        }
        onBody();
        if (m_done || !headAccepted())
            return fail(ChatMediaError{ChatMediaError::Kind::downloadFailed, {}}), void();
        m_done = true;
        const bool written = bool(m_writer.commit());
        end(written ? Result{} : Result{writeFailed(m_destination)});
    }

    bool fail(ChatMediaError error)
    {
        if (m_done)
            return false;
        m_done = true;
        m_writer.abandon();
        m_reply->abort();
        end(std::move(error));
        return false;
    }

    void end(Result result)
    {
        m_reply->deleteLater();
        auto finish = std::move(m_finish);
        deleteLater();
        finish(std::move(result));
    }

    static constexpr int kMaxRedirects = 10;
    static constexpr qint64 kReadAhead = 1 << 20;

    QNetworkAccessManager* m_network;
    QNetworkReply* m_reply = nullptr;
    QUrl m_url;
    int m_redirects = 0;
    QString m_destination;
    AtomicFileWriter m_writer;
    std::function<void(Result)> m_finish;
    qint64 m_received = 0;
    bool m_opened = false;
    bool m_done = false;
};

} // namespace

ChatMediaSaver::ChatMediaSaver(QObject* parent)
    : QObject(parent)
{
}

ChatMediaSaver::~ChatMediaSaver() = default;

void ChatMediaSaver::save(const QUrl& source, const QString& destination, QObject* context, Completion done)
{
    auto deliver = deliverTo<Result>(context, std::move(done));
    m_thread.run([this, source, destination, deliver = std::move(deliver)]() mutable {
        if (source.isLocalFile()) {
            deliver(copyLocal(source.toLocalFile(), destination));
            return;
        }
        if (source.scheme() != QLatin1String("https") && source.scheme() != QLatin1String("http")) {
            deliver(ChatMediaError{ChatMediaError::Kind::unsupported, {}});
            return;
        }
        new Download(m_thread.network(), source, destination, std::move(deliver));
    });
}

} // namespace qv
