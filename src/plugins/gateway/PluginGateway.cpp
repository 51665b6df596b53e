/*
 * Leases local HTTP sessions through which an agent reaches its plugins' tools. A lease runs from
 * discovery through prepared to open, which starts the session and answers with its endpoint and
 * token. HTTP requests come from the listener over the link to the front, and serve finds the
 * session by the token's digest. The public calls that change sessions queue their work on the
 * gateway's event loop, where m_sessions and m_leases are changed together. Providers opened for a
 * lease that fails are shut down.
 */
#include "PluginGateway.h"

#include "base/SecureRandom.h"
#include "plugins/PluginToolDiscovery.h"

#include <QJsonObject>
#include <QUrl>

#include <algorithm>

namespace qv {

// One lease between its request and its answer.
struct PluginGateway::Pending {
    PluginGatewayLeaseRequest request;
    LeaseCompletion done;
    // True once the caller wanted plugins and named at least one, known or not. It tells a request
    // whose plugins all fell away, which is an error, from one that needs only the agent's own
    // tools.
    bool pluginsAsked = false;
};

namespace {

// Plugin ids as discovery wants them: known ones only, each once, in raw-value order.
QList<PluginID> knownPluginIDs(const QStringList& raw)
{
    QList<PluginID> ids;
    for (const QString& string : raw)
        if (const auto id = pluginIDFromRawValue(string); id && !ids.contains(*id))
            ids.append(*id);
    // The sorting makes the result independent of the order asked for: with a and b known and x
    // not, the input b, x, a, b gives a, b.
    std::sort(ids.begin(), ids.end(),
              [](PluginID a, PluginID b) { return pluginIDRawValue(a) < pluginIDRawValue(b); });
    return ids;
}

QList<std::shared_ptr<PluginToolProviding>> providersOf(const QList<PluginGatewayDiscoveryResult>& results)
{
    QList<std::shared_ptr<PluginToolProviding>> providers;
    for (const auto& result : results)
        providers.append(result.provider);
    return providers;
}

// The session's whole catalogue: at most 250 tools, at most 2 MiB of JSON.
std::optional<PluginGatewayError> vetSessionCatalogue(const QMap<QString, GatewayToolRoute>& routes)
{
    // The returned value is the error, so none means that the catalogue passes. The count is
    // tested first, which spares encoding an oversized list.
    if (routes.size() > kPluginToolLimit)
        return PluginGatewayError::unavailable(kTooManyPluginToolsText);
    QList<QJsonObject> tools;
    tools.reserve(routes.size());
    for (const GatewayToolRoute& route : routes)
        tools.append(route.exposed.toJson());
    return encodePluginPayload(tools, kPluginCatalogueTooLargeText);
}

// 32 secure random bytes as URL-safe Base64 without padding: 43 characters.
std::optional<QString> freshToken()
{
    const auto bytes = secureRandomBytes(32);
    // There is no fallback to a weaker source: without secure bytes there is no token and the
    // lease fails.
    if (!bytes)
        return std::nullopt;
    return QString::fromLatin1(bytes->toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

} // namespace

// The listener's callback holds the shared link instead of the gateway itself, and the destructor
// clears that link. The port is read for each request, since it is known only after ensure() has
// run.
PluginGateway::PluginGateway(Options options)
    : m_options(std::move(options))
    , m_link(std::make_shared<Link>(this))
    , m_front(*this, m_options.time)
    , m_leases(m_options.time, [this](const QUuid& id) { expire(id); })
    , m_listener(
          [link = m_link](PluginHTTPRequest request, PluginHTTPResponder respond) {
              link->post([request = std::move(request), respond = std::move(respond)](PluginGateway& gateway) mutable {
                  gateway.m_front.handle(std::move(request), std::move(respond), gateway.m_listener.port());
              });
          },
          m_options.limits)
{
}

PluginGateway::~PluginGateway()
{
    // The link goes first, so that no new request is passed on while the sessions close; then the
    // lease clocks stop. sessionEnded is not emitted on this path.
    m_link->clear();
    m_leases.cancelAll();
    for (const SessionPointer& session : m_sessions.removeAll())
        closeSession(session);
}

void PluginGateway::post(std::function<void()> work)
{
    // Queued even when the caller is on the gateway's own thread, so the work never runs inside
    // the call that posts it. Qt drops queued work when the gateway is destroyed, and a callback
    // waiting in it is then not called.
    QMetaObject::invokeMethod(this, std::move(work), Qt::QueuedConnection);
}

void PluginGateway::lease(PluginGatewayLeaseRequest request, LeaseCompletion done)
{
    post([this, request = std::move(request), done = std::move(done)]() mutable {
        auto pending = std::make_shared<Pending>(Pending{std::move(request), std::move(done)});
        const QList<PluginID> ids
            = pending->request.includePluginTools ? knownPluginIDs(pending->request.enabledPluginIDs) : QList<PluginID>();
        // Looks at the raw list, not at ids. A request naming only an unknown plugin is therefore
        // refused below, while an empty list goes on to a session without plugins.
        pending->pluginsAsked = pending->request.includePluginTools && !pending->request.enabledPluginIDs.isEmpty();
        if (pending->pluginsAsked && ids.isEmpty())
            return pending->done(unexpected(PluginGatewayError::noConnectedPlugins()));
        if (ids.isEmpty())
            return prepared(pending, {});
        // A gateway built without a way to open upstreams can still serve the agent's own tools.
        if (!m_options.upstreams)
            return pending->done(unexpected(PluginGatewayError::unavailable(kPluginsNotPreparedText)));
        // Discovery may finish after the gateway is gone, so its callback holds this pointer and
        // not the gateway.
        QPointer<PluginGateway> self(this);
        discoverUpstreams(
            ids, pending->request.credentials, m_options.upstreams, pending->request.workspacePath,
            [self, pending](Expected<QList<PluginGatewayDiscoveryResult>, PluginGatewayError> results) {
                if (!results) {
                    // The cause stays inside: the turn only learns its plugins could not be prepared.
                    pending->done(unexpected(PluginGatewayError::unavailable(kPluginsNotPreparedText)));
                    return;
                }
                // The providers were opened for a gateway that no longer exists and nobody else
                // would close them, so they are shut down before the caller gets its answer.
                if (!self) {
                    shutDownPluginProviders(providersOf(*results), [pending] {
                        pending->done(unexpected(PluginGatewayError::unavailable(kPluginSessionNotStartedText)));
                    });
                    return;
                }
                self->prepared(pending, std::move(*results));
            },
            m_options.catalogue);
    });
}

void PluginGateway::prepared(const std::shared_ptr<Pending>& pending, QList<PluginGatewayDiscoveryResult> results)
{
    // Answers only once the providers are shut down. results is read by reference during the call,
    // while the later callback keeps its own copies of pending and error.
    auto fail = [&](PluginGatewayError error) {
        shutDownPluginProviders(providersOf(results), [pending, error] { pending->done(unexpected(error)); });
    };
    auto routes = buildGatewayToolRoutes(results);
    if (!routes)
        return fail(PluginGatewayError::unavailable(kPluginsNotPreparedText));
    // A value here means the catalogue was refused. Its own text is replaced by the general one,
    // as with a failed discovery.
    if (vetSessionCatalogue(*routes))
        return fail(PluginGatewayError::unavailable(kPluginsNotPreparedText));
    // With no results there is no provider to shut down, so this answers directly.
    if (pending->pluginsAsked && results.isEmpty())
        return pending->done(unexpected(PluginGatewayError::noConnectedPlugins()));
    // Asked for after the catalogue has passed, so a refused catalogue never gets as far as the
    // listener.
    const auto port = m_listener.ensure();
    if (!port)
        return fail(PluginGatewayError::unavailable(kPluginSessionNotStartedText));

    QMap<PluginID, std::shared_ptr<PluginToolProviding>> plugins;
    for (const auto& result : results)
        plugins.insert(result.pluginID, result.provider);
    open(pending, std::move(*routes), std::move(plugins));
}

void PluginGateway::open(const std::shared_ptr<Pending>& pending, QMap<QString, GatewayToolRoute> routes,
                         QMap<PluginID, std::shared_ptr<PluginToolProviding>> plugins)
{
    const std::optional<QString> token = freshToken();
    // No session holds the providers yet, so they are shut down here directly.
    if (!token) {
        shutDownPluginProviders(plugins.values(), [pending] {
            pending->done(unexpected(PluginGatewayError::unavailable(kPluginSessionNotStartedText)));
        });
        return;
    }
    // Sessions are looked up by this digest. The token itself goes only into the launch answer and
    // is not kept in the setup.
    const QString digest = PluginGatewayHTTPFront::tokenDigest(*token);
    const QUuid id = QUuid::createUuid();
    const PluginGatewayLeaseRequest& request = pending->request;

    PluginGatewaySessionSetup setup;
    setup.id = id;
    setup.profileID = request.profileID;
    setup.threadID = request.threadID;
    setup.workspacePath = request.workspacePath;
    setup.expiresAt = m_options.time.now().addMSecs(qint64(PluginGatewayLeaseClock::kLeaseSeconds * 1000));
    setup.mode = request.mode;
    setup.approval = request.approval;
    setup.routes = std::move(routes);
    setup.plugins = std::move(plugins);
    setup.agent = request.agent;
    // From here on the session holds the plugins, so later failures close the session instead of
    // shutting the providers down one by one.
    auto* session = new PluginGatewaySession(std::move(setup), this);
    session->start();

    if (!m_sessions.insert(id, digest, SessionPointer(session))) {
        // Only a repeated random id or token lands here; the session never served.
        closeSession(session);
        return pending->done(unexpected(PluginGatewayError::unavailable(kPluginSessionNotStartedText)));
    }
    // Started after the insert, so that an expiry finds a session to remove.
    m_leases.start(id);

    const QUrl endpoint(QStringLiteral("http://127.0.0.1:%1/mcp").arg(m_listener.port()), QUrl::StrictMode);
    if (!endpoint.isValid()) {
        // release only queues its work, so the caller has its error before the session is closed.
        release(id);
        return pending->done(unexpected(PluginGatewayError::unavailable(kPluginEndpointNotCreatedText)));
    }
    pending->done(PluginGatewayLaunch{id, endpoint, *token});
}

void PluginGateway::release(const QUuid& sessionID)
{
    // The lease is cancelled along with the session so that it cannot expire later. No
    // sessionEnded follows, unlike in the revoke calls and on expiry; an unknown id does nothing.
    post([this, sessionID] {
        m_leases.cancel(sessionID);
        if (auto session = m_sessions.remove(sessionID))
            closeSession(*session);
    });
}

void PluginGateway::revokeAll()
{
    post([this] {
        m_leases.cancelAll();
        // The table is emptied before any session closes, so a slot on sessionEnded finds none of
        // them still listed.
        const QList<SessionPointer> sessions = m_sessions.removeAll();
        for (const SessionPointer& session : sessions) {
            if (!session)
                continue;
            // Read before closing, because closing leads to the session's deletion.
            const QUuid id = session->id();
            closeSession(session);
            emit sessionEnded(id);
        }
    });
}

void PluginGateway::revokePlugin(const QString& rawPluginID)
{
    post([this, rawPluginID] {
        const auto plugin = pluginIDFromRawValue(rawPluginID);
        if (!plugin)
            return;
        // A session that holds the plugin ends as a whole, with its other plugins. The test leaves
        // out null sessions, so the loop below can use each pointer unchecked.
        const QList<SessionPointer> sessions = m_sessions.removeIf(
            [&](const QUuid&, const SessionPointer& session) { return session && session->holdsPlugin(*plugin); });
        for (const SessionPointer& session : sessions) {
            const QUuid id = session->id();
            m_leases.cancel(id);
            closeSession(session);
            emit sessionEnded(id);
        }
    });
}

void PluginGateway::renew(const QUuid& sessionID, std::function<void(std::optional<QDateTime>)> done)
{
    post([this, sessionID, done = std::move(done)] {
        // The lease is renewed only while the session is still listed; none tells the caller that
        // it has ended.
        const std::optional<QDateTime> expiresAt = m_sessions.containsID(sessionID) ? m_leases.renew(sessionID) : std::nullopt;
        if (done)
            done(expiresAt);
    });
}

// Called by m_leases when a lease runs out, so there is no lease left to cancel. After a release
// the id is no longer found and nothing is emitted.
void PluginGateway::expire(const QUuid& id)
{
    if (auto session = m_sessions.remove(id)) {
        closeSession(*session);
        emit sessionEnded(id);
    }
}

void PluginGateway::closeSession(const SessionPointer& session)
{
    if (!session)
        return;
    // Closing may finish later, and the session may be gone by then, hence the second check.
    // deleteLater puts the deletion off to the event loop, so the session is not destroyed inside
    // its own callback.
    session->close([session] {
        if (session)
            session->deleteLater();
    });
}

std::optional<QDateTime> PluginGateway::sessionExpiry(const QString& tokenDigest) const
{
    const SessionPointer* session = m_sessions.find(tokenDigest);
    // Two cases give none: a digest that is not listed, and a listed session whose object has
    // already been destroyed.
    if (!session || !*session)
        return std::nullopt;
    return m_leases.expiresAt((*session)->id());
}

void PluginGateway::serve(const QString& tokenDigest, PluginGatewayEndpoint, PluginHTTPRequest request,
                          PluginHTTPResponder respond)
{
    // The lookup is done afresh for each request, so a session released or revoked in the meantime
    // is answered as unauthorized.
    const SessionPointer* session = m_sessions.find(tokenDigest);
    if (!session || !*session)
        return respond(PluginGatewayHTTPFront::unauthorized());
    (*session)->handle(request, std::move(respond));
}

} // namespace qv
