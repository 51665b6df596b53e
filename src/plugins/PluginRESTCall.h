#pragma once

#include "plugins/PluginAccessTokens.h"
#include "plugins/PluginRESTFrame.h"
#include "plugins/PluginToolDiscovery.h"

#include <QList>
#include <QPair>

#include <memory>

namespace qv {

// What the token-signed direct-API plugins share on top of the frame: their URLs, the pinned
// policy of one API host, a request signed with the source's token, and the turn of a
// shaped answer into the call's result.

using PluginQueryItems = QList<QPair<QString, QString>>;

// "https://" + host + path, then "?" and the items in their order, each value encoded as a
// URL query value (only letters, digits and "-._~" stay as they are). None when the host is
// empty or the text is no valid URL. The host may carry a port.
std::optional<QString> pluginRESTURL(const QString& host, const QString& path, const PluginQueryItems& query = {});

// Requests may reach only `host`, only below "https://" + host + basePath. A loopback host
// (a local stand-in of the service) is reached only on the port it names.
PluginPinnedHTTP::Policy pluginHostPolicy(const QString& host, const QString& basePath);

// Asks `tokens` for the access token first (its failure is the answer), then sends the
// request as sendPluginRESTRequest does.
void sendSignedPluginRequest(const std::shared_ptr<PluginAccessTokenProviding>& tokens,
                             const std::shared_ptr<PluginHTTPTransport>& transport, PluginPinnedHTTP::Policy policy,
                             PluginHTTPTexts texts, PluginRESTRequest request, QObject* context, PluginRESTReply done);

// True when every scalar of the text is a letter, mark or number of any script, or one of
// `others`; a lone surrogate never is.
bool pluginTextIsWordsOr(QStringView text, QStringView others);

using PluginCallDone = std::function<void(Expected<MCPCallToolResult, PluginCallFailure>)>;

// One call's end: an object becomes the capped result text, a failure the call's failure.
void finishPluginCall(const PluginCallDone& done, Expected<QJsonObject, PluginGatewayError> outcome);

// A context for the answers of one call, made on the caller's thread and let go once the call
// has ended, so that the answers come back on that thread.
class PluginCallContext {
public:
    PluginCallContext();
    QObject* get() const { return m_context.get(); }
    // The call's `done`, letting the context go after it ran.
    PluginCallDone closing(PluginCallDone done) const;

private:
    std::shared_ptr<QObject> m_context;
};

} // namespace qv
