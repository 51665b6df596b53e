#pragma once

#include "PluginGatewayError.h"
#include "base/ContinuousTimer.h"
#include "base/Expected.h"
#include "net/OneShotLoopbackListener.h"

#include <QString>
#include <QUrl>

#include <memory>

namespace qv {

// Catches the browser's return from one plugin's OAuth sign-in. Started, it listens on
// 127.0.0.1 and gives the redirect URI "http://127.0.0.1:<port>/oauth/callback/<nonce>",
// whose last segment is a secret; the first GET of that path, addressed to this listener,
// ends the wait with the full callback URL, query included. It does not read the query: the
// caller checks state, code and error. Every request gets a small page; refused ones
// ("403 Forbidden") leave it listening.
//
// Built, started, waited on and destroyed on one thread whose event loop runs (the main
// thread); finish() may come from any thread.
class PluginOAuthCallbackReceiver {
public:
    static constexpr const char* kQueueLabel = "ai.quorvantel.one.plugin-oauth";
    static constexpr QStringView kPathPrefix = u"/oauth/callback/";

    // `sleep` runs the wait's time-out and the release of the listener after it ends.
    explicit PluginOAuthCallbackReceiver(QString displayName, ContinuousSleep sleep = continuousSleep());

    // Binds a free port and returns the redirect URI.
    Expected<QUrl, PluginGatewayError> start();
    // Calls `done` with the callback URL, or nothing on time-out or stop.
    void waitForCallback(double timeoutSeconds, std::function<void(std::optional<QUrl>)> done);
    // Ends the receiver once; callers pass nothing to stop it.
    void finish(std::optional<QUrl> url) { m_listener.finish(std::move(url)); }

    quint16 port() const { return m_listener.port(); }
    bool isListening() const { return m_listener.isListening(); }

    // How a request is answered and whether it ends the wait, for the listener at `port`
    // whose path secret is `nonce`.
    static OneShotLoopbackListener<QUrl>::Decision answer(const PluginHTTPRequest& request, quint16 port,
                                                          QStringView nonce, const QString& displayName);
    // The page's full HTML: the success page when `heading` names the plugin, the refusal
    // page otherwise.
    static QByteArray page(const QString& heading, const QString& paragraph);

private:
    const QString m_displayName;
    const QString m_pathNonce;
    OneShotLoopbackListener<QUrl> m_listener;
};

// Drops a flow's receiver once its listener is done with it: never from inside the
// receiver's own callback, and only after the last page had time to reach the browser.
void releaseWhenDone(std::shared_ptr<PluginOAuthCallbackReceiver> receiver);

} // namespace qv
