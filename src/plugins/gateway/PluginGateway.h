#pragma once

#include "base/Expected.h"
#include "base/QueuedLink.h"
#include "net/LoopbackConnectionLimits.h"
#include "plugins/PluginGatewayCredential.h"
#include "plugins/PluginGatewayDescriptor.h"
#include "plugins/PluginGatewayError.h"
#include "plugins/PluginGatewayHTTPFront.h"
#include "plugins/PluginGatewayLaunch.h"
#include "plugins/PluginGatewayLeaseClock.h"
#include "plugins/PluginGatewayLeasing.h"
#include "plugins/PluginGatewayListener.h"
#include "plugins/PluginGatewaySessionTable.h"
#include "plugins/PluginGatewayTime.h"
#include "plugins/gateway/PluginGatewaySession.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace qv {

inline const QString kPluginsNotPreparedText = QStringLiteral(
    "Quorvantel couldn't prepare this agent's plugins. Reconnect them on the Plugins screen and try again.");
inline const QString kPluginSessionNotStartedText
    = QStringLiteral("Quorvantel couldn't start the private plugin session. Try the turn again.");
inline const QString kPluginEndpointNotCreatedText
    = QStringLiteral("Quorvantel couldn't create the private plugin endpoint. Try the turn again.");

// The application's one local MCP gateway. Each agent turn leases a private session behind
// a fresh bearer token; the agent's tools reach it on a loopback listener that is started
// on the first lease and kept. A session ends when the turn releases it, when its 900 s
// lease runs out unrenewed, when a plugin it holds is disconnected, or at quit.
//
// The gateway lives on a thread of its own (move it there before the first call); every
// public operation may be called from any thread and runs there, queued. Completions are
// called on the gateway's thread. Requests on the listener hop to that thread too, so the
// sessions, the table and the lease clock are only ever touched there.
class PluginGateway : public QObject, public PluginGatewayLeasing, private PluginGatewaySessionDirectory {
    Q_OBJECT
public:
    struct Options {
        PluginGatewayTime time = PluginGatewayTime::live();
        // Opens plugin upstreams; without one, a lease that asks for plugins fails.
        std::shared_ptr<PluginUpstreamCreating> upstreams;
        QMap<PluginID, PluginGatewayDescriptor> catalogue = PluginGatewayDescriptor::catalogue();
        LoopbackConnectionLimits limits = PluginGatewayListener::kLimits;
    };

    explicit PluginGateway(Options options);
    ~PluginGateway() override;

    void lease(PluginGatewayLeaseRequest request, LeaseCompletion done) override;
    // The turn is over: its session closes and its token stops working. Unknown ids are ignored.
    void release(const QUuid& sessionID) override;
    void releaseAll() override { revokeAll(); }
    // Closes every session (the chat store's shutdown).
    void revokeAll();
    // Closes every session that holds the plugin; a string that names none does nothing.
    void revokePlugin(const QString& rawPluginID);
    // Moves a live session's expiry to 900 s from now; `done` gets the new expiry, or
    // nothing for an id that is not live.
    void renew(const QUuid& sessionID, RenewCompletion done = {}) override;

    // The listener's port; 0 before the first lease started it.
    quint16 port() const { return m_listener.port(); }

signals:
    // A session ended without its turn asking: it expired or was revoked.
    void sessionEnded(const QUuid& sessionID);

private:
    struct Pending;
    // Requests arrive on the listener's threads, possibly while the gateway is being destroyed.
    using Link = QueuedLink<PluginGateway>;
    using SessionPointer = QPointer<PluginGatewaySession>;

    void post(std::function<void()> work);
    void prepared(const std::shared_ptr<Pending>& pending, QList<PluginGatewayDiscoveryResult> results);
    void open(const std::shared_ptr<Pending>& pending, QMap<QString, GatewayToolRoute> routes,
              QMap<PluginID, std::shared_ptr<PluginToolProviding>> plugins);
    void expire(const QUuid& id);
    void closeSession(const SessionPointer& session);

    // The directory the front reads, over the table and the lease clock.
    std::optional<QDateTime> sessionExpiry(const QString& tokenDigest) const override;
    void serve(const QString& tokenDigest, PluginGatewayEndpoint endpoint, PluginHTTPRequest request,
               PluginHTTPResponder respond) override;

    Options m_options;
    std::shared_ptr<Link> m_link;
    PluginGatewayHTTPFront m_front;
    PluginGatewaySessionTable<SessionPointer> m_sessions;
    PluginGatewayLeaseClock m_leases;
    PluginGatewayListener m_listener;
};

} // namespace qv
