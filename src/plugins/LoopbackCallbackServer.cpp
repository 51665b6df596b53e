/*
 * Answers the browser's redirect on a loopback address and decides which request ends the wait.
 * The listener passes each request to answer(), which checks path, origin, nonce and state in that
 * order. A refusal returns a page and no query; a request that passes returns its query, which
 * goes to the waiting caller. isLoopbackHTTPURL is a separate check on URLs.
 */
#include "LoopbackCallbackServer.h"

#include "base/ConstantTimeEquals.h"
#include "net/LoopbackRequestCheck.h"

#include <QUrlQuery>

namespace qv {

// The handler captures copies and not `this`, as it runs on the listener's thread. It copies
// m_nonce, which must therefore stay declared before m_listener.
LoopbackCallbackServer::LoopbackCallbackServer(QString nonce, QString expectedState, Render render,
                                               ContinuousSleep sleep)
    : m_nonce(std::move(nonce)),
      m_listener(kQueueLabel,
                 [nonce = m_nonce, state = std::move(expectedState), render = std::move(render)](
                     const PluginHTTPRequest& request, quint16 port) {
                     return answer(request, port, nonce, state, render);
                 },
                 std::move(sleep))
{
}

Expected<quint16, PluginHTTPServerError> LoopbackCallbackServer::start()
{
    return m_listener.start();
}

QString LoopbackCallbackServer::callbackURL() const
{
    return QStringLiteral("http://127.0.0.1:%1/callback?%2=%3").arg(port()).arg(kNonceKey, m_nonce);
}

void LoopbackCallbackServer::waitForCallback(double timeoutSeconds, std::function<void(std::optional<Query>)> done)
{
    m_listener.waitForCallback(timeoutSeconds, std::move(done));
}

OneShotLoopbackListener<LoopbackCallbackServer::Query>::Decision
LoopbackCallbackServer::answer(const PluginHTTPRequest& request, quint16 port, const QString& nonce,
                               const QString& expectedState, const Render& render)
{
    // Without a renderer the status still goes out, with an empty body.
    const auto reply = [&render](qint64 status, SignInCallbackPage page) {
        return PluginHTTPResponse{status,
                                  {{QStringLiteral("Content-Type"), QStringLiteral("text/html; charset=utf-8")}},
                                  render ? render(page).toUtf8() : QByteArray()};
    };
    const QString& target = request.path;
    // The "?" in the prefix matters: "/callback?x=1" passes, while "/callbacks" gets 404.
    if (request.method != u"GET" || !(target == u"/callback" || target.startsWith(u"/callback?")))
        return {reply(404, SignInCallbackPage::invalid), std::nullopt};
    if (!loopbackHostAndOriginAllowed(request, port))
        return {reply(403, SignInCallbackPage::invalid), std::nullopt};

    Query query;
    const QUrl url(QStringLiteral("http://127.0.0.1") + target);
    if (url.isValid()) {
        // A repeated name keeps its last value.
        for (const auto& [name, value] : QUrlQuery(url).queryItems(QUrl::FullyDecoded))
            query.insert(name, value);
    }
    // Both secrets compared in constant time, so that neither can be found by timing refusals.
    const auto holds = [&query](QStringView key, const QString& expected) {
        const auto found = query.constFind(key.toString());
        return found != query.cend() && constantTimeEquals(found->toUtf8(), expected.toUtf8());
    };
    // The nonce comes first, so the "stale" page is shown only to a request that already holds the
    // right nonce.
    if (!holds(kNonceKey, nonce))
        return {reply(403, SignInCallbackPage::invalid), std::nullopt};
    if (!holds(u"state", expectedState))
        return {reply(400, SignInCallbackPage::stale), std::nullopt};
    // `holds` refers to `query`, so the move has to come after the last check.
    return {reply(200, SignInCallbackPage::success), std::move(query)};
}

bool isLoopbackHTTPURL(const QUrl& url)
{
    if (url.scheme().compare(u"http", Qt::CaseInsensitive) != 0)
        return false;
    if (!url.userName().isEmpty() || !url.password().isEmpty())
        return false;
    const QString host = url.host().toLower();
    return host == u"127.0.0.1" || host == u"localhost" || host == u"::1";
}

} // namespace qv
