#pragma once

#include "SignInCallbackPage.h"
#include "base/ContinuousTimer.h"
#include "net/OneShotLoopbackListener.h"

#include <QMap>
#include <QString>
#include <QUrl>

namespace qv {

// Receives one browser redirect on 127.0.0.1: the first GET of "/callback" that carries the
// caller's nonce (query key "marrowlake_nonce") and the expected "state" ends the wait with
// every query parameter of that request. Refused requests get a page and leave it listening;
// a time-out or finish() ends it with nothing. The HTML of each page comes from the caller's
// renderer, which is called on the listener's own thread and must be safe there.
//
// Built, started, waited on and destroyed on one thread whose event loop runs (the main
// thread); finish() may come from any thread.
class LoopbackCallbackServer {
public:
    using Query = QMap<QString, QString>;
    using Render = std::function<QString(SignInCallbackPage)>;

    static constexpr const char* kQueueLabel = "ai.quorvantel.one.loopback";
    static constexpr QStringView kNonceKey = u"marrowlake_nonce";

    // `nonce` should be URL-safe: it goes into callbackURL() unescaped.
    LoopbackCallbackServer(QString nonce, QString expectedState, Render render,
                           ContinuousSleep sleep = continuousSleep());

    Expected<quint16, PluginHTTPServerError> start();
    // "http://127.0.0.1:<port>/callback?marrowlake_nonce=<nonce>"; the port is 0 before start().
    QString callbackURL() const;
    // Calls `done` with the callback's query, or nothing on time-out or stop.
    void waitForCallback(double timeoutSeconds, std::function<void(std::optional<Query>)> done);
    void finish(std::optional<Query> query) { m_listener.finish(std::move(query)); }

    quint16 port() const { return m_listener.port(); }
    bool isListening() const { return m_listener.isListening(); }

    static OneShotLoopbackListener<Query>::Decision answer(const PluginHTTPRequest& request, quint16 port,
                                                           const QString& nonce, const QString& expectedState,
                                                           const Render& render);

private:
    const QString m_nonce;
    OneShotLoopbackListener<Query> m_listener;
};

// Whether plain http may go to `url`: scheme http, host 127.0.0.1, localhost or ::1 (any
// case), and no user name or password. Port and path are not looked at.
bool isLoopbackHTTPURL(const QUrl& url);

} // namespace qv
