#include "PluginOAuthCallbackReceiver.h"

#include "base/ConstantTimeEquals.h"
#include "base/SecureRandom.h"
#include "net/LoopbackRequestCheck.h"

#include <QCoreApplication>
#include <QTimer>
#include <QUuid>

namespace qv {

namespace {

QString drawPathNonce()
{
    auto bytes = secureRandomBytes(24);
    // Without the generator a fresh random UUID is still unguessable enough for one sign-in.
    const QByteArray seed = bytes ? *bytes : QUuid::createUuid().toString(QUuid::WithoutBraces).toUtf8();
    return QString::fromLatin1(seed.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

PluginHTTPResponse htmlResponse(qint64 status, QByteArray body)
{
    return PluginHTTPResponse{status, {{QStringLiteral("Content-Type"), QStringLiteral("text/html; charset=utf-8")}},
                              std::move(body)};
}

} // namespace

PluginOAuthCallbackReceiver::PluginOAuthCallbackReceiver(QString displayName, ContinuousSleep sleep)
    : m_displayName(std::move(displayName)), m_pathNonce(drawPathNonce()),
      m_listener(kQueueLabel,
                 [nonce = m_pathNonce, name = m_displayName](const PluginHTTPRequest& request, quint16 port) {
                     return answer(request, port, nonce, name);
                 },
                 std::move(sleep))
{
}

Expected<QUrl, PluginGatewayError> PluginOAuthCallbackReceiver::start()
{
    const auto port = m_listener.start();
    if (!port)
        return unexpected(PluginGatewayError::unavailable(port.error().message));
    const QUrl redirect(QStringLiteral("http://127.0.0.1:%1%2%3").arg(*port).arg(kPathPrefix, m_pathNonce), QUrl::StrictMode);
    if (!redirect.isValid()) {
        finish(std::nullopt);
        return unexpected(PluginGatewayError::unavailable(
            QStringLiteral("Quorvantel couldn't create a safe %1 callback address.").arg(m_displayName)));
    }
    return redirect;
}

void PluginOAuthCallbackReceiver::waitForCallback(double timeoutSeconds, std::function<void(std::optional<QUrl>)> done)
{
    m_listener.waitForCallback(timeoutSeconds, std::move(done));
}

OneShotLoopbackListener<QUrl>::Decision PluginOAuthCallbackReceiver::answer(const PluginHTTPRequest& request,
                                                                            quint16 port, QStringView nonce,
                                                                            const QString& displayName)
{
    const auto refuse = [] {
        return OneShotLoopbackListener<QUrl>::Decision{
            htmlResponse(403, page(QStringLiteral("This sign-in link is not valid"),
                                   QStringLiteral("Start a new connection from Quorvantel One."))),
            std::nullopt};
    };
    if (request.method != u"GET")
        return refuse();
    // The path is the prefix and the secret, alone or before a query. The secret is compared
    // in constant time so that no one can find it by timing the refusals.
    const QStringView target(request.path);
    if (!target.startsWith(kPathPrefix))
        return refuse();
    QStringView offered = target.sliced(kPathPrefix.size());
    if (const qsizetype query = offered.indexOf(u'?'); query >= 0)
        offered = offered.first(query);
    if (!constantTimeEquals(offered.toUtf8(), nonce.toUtf8()))
        return refuse();
    if (!loopbackHostAndOriginAllowed(request, port))
        return refuse();
    QUrl callback(QStringLiteral("http://127.0.0.1:%1").arg(port) + request.path, QUrl::StrictMode);
    if (!callback.isValid())
        return refuse();
    return {htmlResponse(200, page(displayName + QStringLiteral(" is connected"),
                                   QStringLiteral("Return to Quorvantel One. You can close this tab."))),
            std::move(callback)};
}

QByteArray PluginOAuthCallbackReceiver::page(const QString& heading, const QString& paragraph)
{
    return (QStringLiteral("<!doctype html><meta charset=\"utf-8\">"
                           "<meta name=\"viewport\" content=\"width=device-width,initial-scale=1\">\n"
                           "<title>Quorvantel One — %1</title>\n"
                           "<style>body{margin:0;background:#0a0a0b;color:#fafafa;font:15px -apple-system,"
                           "BlinkMacSystemFont,sans-serif;min-height:100vh;display:grid;place-items:center}"
                           ".c{padding:34px 38px;border:1px solid #27272a;border-radius:16px;background:#18181b;"
                           "text-align:center}h1{font-size:20px;margin:0 0 8px}p{color:#a1a1aa;margin:0}</style>\n"
                           "<div class=\"c\"><h1>%1</h1><p>%2</p></div>")
                .arg(heading, paragraph))
        .toUtf8();
}

void releaseWhenDone(std::shared_ptr<PluginOAuthCallbackReceiver> receiver)
{
    if (!receiver)
        return;
    receiver->finish(std::nullopt);
    // A child of the application, so a release still pending at quit is freed with it.
    auto* timer = new QTimer(QCoreApplication::instance());
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, receiver = std::move(receiver)] { timer->deleteLater(); });
    timer->start(OneShotLoopbackListener<QUrl>::kReleaseDelay + std::chrono::milliseconds(100));
}

} // namespace qv
