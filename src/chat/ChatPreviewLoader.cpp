#include "ChatPreviewLoader.h"

#include "net/PublicAddress.h"

#include <QBuffer>
#include <QFile>
#include <QHostInfo>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QThreadPool>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv {

namespace {

ChatPreview placeholder()
{
    return ChatPreview{ChatPreview::Status::placeholder, {}};
}

// One remote fetch with its redirects, on the loader's thread.
class RemoteFetch : public QObject {
public:
    RemoteFetch(QNetworkAccessManager* network, ChatPreviewLoader::Resolver resolver, bool asked, QSize bound,
                std::function<void(ChatPreview)> finish)
        : QObject(network)
        , m_network(network)
        , m_resolver(std::move(resolver))
        , m_asked(asked)
        , m_bound(bound)
        , m_finish(std::move(finish))
    {
    }

    void start(const QUrl& url)
    {
        m_url = url;
        const QString scheme = url.scheme();
        const bool https = scheme == QLatin1String("https");
        if (!https && !(m_asked && scheme == QLatin1String("http")))
            return end(ChatPreview{m_asked ? ChatPreview::Status::placeholder : ChatPreview::Status::blocked, {}});
        const QString host = url.host();
        if (host.isEmpty())
            return end(placeholder());
        QHostAddress literal;
        const QList<QHostAddress> addresses = literal.setAddress(host) ? QList<QHostAddress>{literal} : m_resolver(host);
        if (addresses.isEmpty())
            return end(placeholder());
        if (!m_asked && !allAddressesPublic(addresses))
            return end(ChatPreview{ChatPreview::Status::blocked, {}});

        // The request goes to the address just checked, never to a second lookup of the name,
        // which could answer differently; the name still travels as Host and for the
        // certificate check.
        QUrl target = url;
        target.setHost(addresses.first().toString());
        QNetworkRequest request(target);
        QByteArray hostHeader = QUrl::toAce(host);
        if (url.port() != -1)
            hostHeader += ':' + QByteArray::number(url.port());
        request.setRawHeader("Host", hostHeader);
        if (https)
            request.setPeerVerifyName(host);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
        request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
        request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
        m_body.clear();
        m_reply = m_network->get(request);
        connect(m_reply, &QNetworkReply::metaDataChanged, this, [this] { onHead(); });
        connect(m_reply, &QNetworkReply::readyRead, this, [this] { onBody(); });
        connect(m_reply, &QNetworkReply::finished, this, [this] { onFinished(); });
    }

private:
    void onHead()
    {
        if (m_handled)
            return;
        const int code = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QByteArray location = m_reply->rawHeader("Location");
        if (code >= 300 && code < 400 && !location.isEmpty()) {
            m_handled = true;
            const QUrl next = m_url.resolved(QUrl::fromEncoded(location));
            stopReply();
            if (++m_redirects > ChatPreviewLoader::kMaxRedirects)
                return end(placeholder());
            m_handled = false;
            start(next);
            return;
        }
        const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
        if (code < 200 || code > 299 || (length.isValid() && length.toLongLong() > ChatPreviewLoader::kRemoteLimit))
            fail();
    }

    void onBody()
    {
        if (m_handled)
            return;
        m_body += m_reply->readAll();
        if (m_body.size() > ChatPreviewLoader::kRemoteLimit)
            fail();
    }

    void onFinished()
    {
        if (m_handled)
            return;
        onBody();
        if (m_handled)
            return;
        m_handled = true;
        const bool ok = m_reply->error() == QNetworkReply::NoError;
        const QByteArray body = std::exchange(m_body, {});
        stopReply();
        end(ok ? ChatPreviewLoader::decode(body, m_bound) : placeholder());
    }

    void fail()
    {
        m_handled = true;
        stopReply();
        end(placeholder());
    }

    void stopReply()
    {
        QNetworkReply* reply = std::exchange(m_reply, nullptr);
        if (!reply)
            return;
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }

    void end(ChatPreview preview)
    {
        m_handled = true;
        auto finish = std::move(m_finish);
        deleteLater();
        if (finish)
            finish(std::move(preview));
    }

    QNetworkAccessManager* m_network;
    ChatPreviewLoader::Resolver m_resolver;
    bool m_asked;
    QSize m_bound;
    std::function<void(ChatPreview)> m_finish;
    QUrl m_url;
    QNetworkReply* m_reply = nullptr;
    QByteArray m_body;
    int m_redirects = 0;
    bool m_handled = false;
};

QList<QHostAddress> systemResolver(const QString& host)
{
    return QHostInfo::fromName(host).addresses();
}

} // namespace

ChatPreviewLoader::ChatPreviewLoader(Resolver resolver, QObject* parent)
    : QObject(parent)
    , m_resolver(resolver ? std::move(resolver) : Resolver(systemResolver))
{
}

ChatPreviewLoader::~ChatPreviewLoader() = default;

ChatPreview ChatPreviewLoader::decode(const QByteArray& data, QSize bound)
{
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (!size.isValid() || qint64(size.width()) * size.height() > kPixelLimit)
        return placeholder();
    if (bound.isValid() && (size.width() > bound.width() || size.height() > bound.height()))
        reader.setScaledSize(size.scaled(bound, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    QImage image = reader.read();
    if (image.isNull())
        return placeholder();
    return ChatPreview{ChatPreview::Status::ready, std::move(image)};
}

ChatPreview ChatPreviewLoader::decodeLocalFile(const QString& path, QSize bound)
{
    // Without O_NONBLOCK a pipe named like an image would wait here for a writer forever.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return placeholder();
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kLocalFileLimit)
        return placeholder();
    QByteArray data(qsizetype(st.st_size), Qt::Uninitialized);
    qsizetype got = 0;
    while (got < data.size()) {
        const ssize_t n = ::read(fd, data.data() + got, size_t(data.size() - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += n;
    }
    data.truncate(got);
    return decode(data, bound);
}

void ChatPreviewLoader::loadLocal(const QString& path, QSize bound, QObject* context, Completion done)
{
    auto deliver = deliverTo<ChatPreview>(context, std::move(done));
    QThreadPool::globalInstance()->start([path, bound, deliver = std::move(deliver)] {
        deliver(decodeLocalFile(path, bound));
    });
}

void ChatPreviewLoader::loadRemote(const QUrl& url, bool asked, QSize bound, QObject* context, Completion done)
{
    auto deliver = deliverTo<ChatPreview>(context, std::move(done));
    m_thread.run([this, url, asked, bound, deliver = std::move(deliver)]() mutable {
        auto* fetch = new RemoteFetch(m_thread.network(), m_resolver, asked, bound, std::move(deliver));
        fetch->start(url);
    });
}

} // namespace qv
