#include "PluginConnectionStore.h"

#include "base/AppFlavor.h"
#include "plugins/PluginSealedRecord.h"
#include "plugins/apollo/ApolloIntegrationStore.h"
#include "plugins/vendors/BlenderPlugin.h"
#include "plugins/vendors/EngineConnectors.h"
#include "plugins/vendors/GoogleAdsConnect.h"
#include "plugins/vendors/GoogleAdsTokenStore.h"
#include "plugins/vendors/HostedKeyChecks.h"
#include "plugins/vendors/ShopifyPlugin.h"
#include "plugins/vendors/SlackPlugin.h"
#include "telemetry/analytics/Analytics.h"

#include <QMetaObject>
#include <QPointer>

namespace qv {

namespace {

QUrl defaultFolder()
{
    // A flavour without a data folder gets an empty one: every load finds nothing and
    // every write fails quietly, as the store's writes may.
    const auto folder = AppFlavor::current().supportDirectory();
    return folder ? QUrl::fromLocalFile(*folder) : QUrl();
}

// The catalogue card of an id; a text outside the catalogue gets a card named after itself.
Plugin cardOf(const QString& pluginID)
{
    for (const Plugin& plugin : Plugin::catalog()) {
        if (plugin.id == pluginID)
            return plugin;
    }
    return Plugin{pluginID, pluginID, QString(), QString()};
}

// The "method" of the connect usage events.
constexpr const char* kAPIKey = "api_key";
constexpr const char* kOAuth = "oauth";
constexpr const char* kLocal = "local";

bool inCatalog(const QString& pluginID)
{
    return Plugin::displayName(pluginID).has_value();
}

QString trimmedKey(const QString& secret)
{
    return secret.trimmed();
}

const QString& kGoogleAdsNotConfigured = kGoogleAdsNotConfiguredText;

std::mutex& openerLock()
{
    static std::mutex lock;
    return lock;
}

std::function<bool(const QUrl&)>& browserOpener()
{
    static std::function<bool(const QUrl&)> opener;
    return opener;
}

// The application's Google Ads connect: the Google sign-in with the build's scope, shown by
// the browser opener, and the account listing over the Google Ads API's pinned transport.
PluginConnectionStore::GoogleAdsSignIn googleAdsSignIn()
{
    return [](std::shared_ptr<GoogleAdsGrantReading> tokens, PluginConnectionStore::GoogleAdsClient client, PluginConnectReply reply) {
        // The answer and the opener come back to this thread through a context of its own.
        auto* context = new QObject;
        std::function<bool(const QUrl&)> opener;
        {
            std::lock_guard guard(openerLock());
            opener = browserOpener();
        }
        GoogleOAuth::SignIn base;
        base.openBrowser = openerOnThreadOf(context, std::move(opener));
        const GoogleAdsAPI& api = googleAdsAPI();
        GoogleAdsConnectRequest request;
        request.tokens = std::dynamic_pointer_cast<GoogleAdsTokenStore>(tokens);
        request.clientID = std::move(client.clientID);
        request.clientSecret = std::move(client.clientSecret);
        request.developerToken = std::move(client.developerToken);
        request.steps = {googleAdsSignInStep(std::move(base), googleAdsOAuthScope()),
                         listAccessibleCustomers(api, std::make_shared<PinnedPluginTransport>(api.policy))};
        connectGoogleAds(std::move(request), context,
                         [context, reply = std::move(reply)](Expected<PluginAccount, GoogleAdsConnectFailure> result) {
                             context->deleteLater();
                             if (!result)
                                 return reply(unexpected(connectionError(result.error())));
                             reply(*result);
                         });
    };
}

void captureConnect(AnalyticsEvent event, const QString& pluginID, const char* method)
{
    Analytics::capture(event, {{QStringLiteral("plugin_id"), AnalyticsValue::string(pluginID)},
                               {QStringLiteral("method"), AnalyticsValue::string(QString::fromLatin1(method))}});
}

std::optional<QString> bundleText(const BundleSettings& bundle, const char* key)
{
    auto value = bundle.text(QString::fromLatin1(key));
    if (!value || value->isEmpty())
        return std::nullopt;
    return value;
}

} // namespace

PluginConnectionStore::GoogleAdsConnect PluginConnectionStore::defaultGoogleAdsConnect(std::shared_ptr<GoogleAdsGrantReading> tokens,
                                                                                      GoogleAdsSignIn signIn,
                                                                                      const BundleSettings& bundle)
{
    if (!tokens) {
        return [](PluginConnectReply reply) { reply(unexpected(PluginConnectionError::rejected(kGoogleAdsNotConfigured))); };
    }
    GoogleAdsClient client{bundleText(bundle, "QVOneGoogleAdsClientID"), bundleText(bundle, "QVOneGoogleAdsClientSecret"),
                           bundleText(bundle, "QVOneGoogleAdsDeveloperToken")};
    if (!signIn)
        signIn = googleAdsSignIn();
    return [tokens = std::move(tokens), signIn = std::move(signIn), client = std::move(client)](PluginConnectReply reply) {
        signIn(tokens, client, std::move(reply));
    };
}

void PluginConnectionStore::setBrowserOpener(std::function<bool(const QUrl&)> opener)
{
    std::lock_guard guard(openerLock());
    browserOpener() = std::move(opener);
}

PluginConnectionStore::PluginConnectionStore(Options options, QObject* parent)
    : QObject(parent)
    , m_options(std::move(options))
    , m_file{m_options.directory.value_or(defaultFolder()), QString::fromLatin1(fileName)}
{
    if (!m_options.googleadsConnect)
        m_options.googleadsConnect = defaultGoogleAdsConnect(m_options.googleadsTokens);
    if (m_options.googleadsTokens) {
        // The token store changes on the threads of the calls that renew its grant.
        m_options.googleadsTokens->setChangeObserver([store = QPointer<PluginConnectionStore>(this)] {
            QMetaObject::invokeMethod(store, [store] {
                if (store)
                    store->followGrant(QStringLiteral("googleads"));
            }, Qt::QueuedConnection);
        });
    }
    restore();
}

PluginConnectionStore::~PluginConnectionStore() = default;

PluginConnectionStore& PluginConnectionStore::shared()
{
    static PluginConnectionStore* store = [] {
        Options options;
        options.connectors = hostedKeyCheckConnectors();
        options.connectors.insert(QStringLiteral("slack"), std::make_shared<SlackConnector>());
        options.connectors.insert(QStringLiteral("shopify"), std::make_shared<ShopifyConnector>());
        options.localProbers = {{QStringLiteral("unity"), std::make_shared<UnityConnector>(QDir::homePath())},
                                {QStringLiteral("unreal"), std::make_shared<UnrealConnector>()},
                                {QStringLiteral("blender"),
                                 std::make_shared<BlenderConnector>(std::make_shared<BlenderTCPTransport>(
                                     QStringLiteral("127.0.0.1"), quint16(9876), 8))}};
        options.googleadsTokens = GoogleAdsTokenStore::shared();
        options.apolloMigration = [](std::function<void()> done) { ApolloIntegrationStore::shared().migrateToGateway(std::move(done)); };
        return new PluginConnectionStore(std::move(options));
    }();
    return *store;
}

void PluginConnectionStore::restore()
{
    auto loaded = loadPluginSealedRecord(m_file);
    m_stored = loaded.document.value_or(QMap<QString, StoredPluginConnection>());
    m_readOnly = loaded.readOnly;
    if (loaded.damaged)
        noteDamage();
    for (auto it = m_stored.cbegin(); it != m_stored.cend(); ++it)
        m_connections.insert(it.key(), PluginConnection::connected(it.value().account));
    publishIdentities();
    for (const Plugin& plugin : Plugin::catalog()) {
        if (!m_connections.contains(plugin.id))
            restoreOAuthState(plugin);
    }
}

void PluginConnectionStore::restoreOAuthState(const Plugin& plugin)
{
    switch (pluginConnectKind(plugin.id)) {
    case PluginConnectKind::hostedSignIn: {
        const auto tokens = m_options.tokenStores ? m_options.tokenStores(plugin.id) : nullptr;
        if (!tokens)
            return;
        if (tokens->load())
            m_connections.insert(plugin.id, PluginConnection::connected(defaultAccount(plugin)));
        else if (tokens->loadWasDamaged()) {
            m_connections.insert(plugin.id, PluginConnection::needsReauth(defaultAccount(plugin)));
            noteDamage();
        }
        return;
    }
    case PluginConnectKind::google:
    case PluginConnectKind::intuit:
        if (const PluginGrantReading* reader = grantReader(plugin.id)) {
            if (const auto grant = reader->grantStatus()) {
                m_connections.insert(plugin.id, grant->needsReauthorization ? PluginConnection::needsReauth(grant->account)
                                                                            : PluginConnection::connected(grant->account));
            } else if (reader->loadWasDamaged()) {
                m_connections.insert(plugin.id, PluginConnection::needsReauth(defaultAccount(plugin)));
                noteDamage();
            }
        }
        return;
    case PluginConnectKind::apiKey:
    case PluginConnectKind::meta:
    case PluginConnectKind::local:
    case PluginConnectKind::none:
        return;
    }
}

const PluginGrantReading* PluginConnectionStore::grantReader(const QString& pluginID) const
{
    const auto id = pluginIDFromRawValue(pluginID);
    return id ? grants(*id).get() : nullptr;
}

void PluginConnectionStore::noteDamage()
{
    const QString notice = QString::fromUtf8(damagedNotice);
    if (m_loadNotice == notice)
        return;
    m_loadNotice = notice;
    emit loadNoticeChanged();
}

std::optional<PluginConnection> PluginConnectionStore::connection(const QString& pluginID) const
{
    const auto it = m_connections.constFind(pluginID);
    if (it == m_connections.cend())
        return std::nullopt;
    return *it;
}

QVariantMap PluginConnectionStore::connectionsForQML() const
{
    QVariantMap out;
    for (auto it = m_connections.cbegin(); it != m_connections.cend(); ++it) {
        QVariantMap entry{{QStringLiteral("state"), PluginConnection::stateName(it->state())}};
        if (const PluginAccount* account = it->account()) {
            entry.insert(QStringLiteral("label"), account->label);
            entry.insert(QStringLiteral("detail"), account->detail.value_or(QString()));
        }
        if (const QString* message = it->message())
            entry.insert(QStringLiteral("message"), *message);
        if (const auto notice = m_identityNotices.constFind(it.key()); notice != m_identityNotices.cend())
            entry.insert(QStringLiteral("notice"), *notice);
        else if (const PluginGrantReading* reader = grantReader(it.key()))
            if (const auto grant = reader->grantStatus(); grant && grant->problem)
                entry.insert(QStringLiteral("notice"), *grant->problem);
        out.insert(it.key(), entry);
    }
    return out;
}

void PluginConnectionStore::setConnection(const QString& pluginID, const PluginConnection& connection)
{
    const auto it = m_connections.constFind(pluginID);
    if (it != m_connections.cend() && *it == connection)
        return;
    m_connections.insert(pluginID, connection);
    emit connectionsChanged();
}

void PluginConnectionStore::followGrant(const QString& pluginID)
{
    // A grant Google refused while connected asks for a new sign-in; attempts and
    // disconnects keep their own states.
    const auto current = connection(pluginID);
    const PluginGrantReading* reader = grantReader(pluginID);
    const auto grant = reader ? reader->grantStatus() : std::nullopt;
    const bool settled = current && (current->state() == PluginConnection::State::connected
                                     || current->state() == PluginConnection::State::needsReauth);
    if (settled && grant && !hasRunningAttempt(pluginID)) {
        setConnection(pluginID, grant->needsReauthorization ? PluginConnection::needsReauth(grant->account)
                                                            : PluginConnection::connected(grant->account));
    }
    // The card's notice (a grant that could not be saved) is read afresh.
    emit connectionsChanged();
}

void PluginConnectionStore::setConnectionForTesting(const QString& pluginID, const PluginConnection& connection)
{
    setConnection(pluginID, connection);
}

void PluginConnectionStore::refuse(const QString& pluginID, const QString& message)
{
    // A refusal leaves a running attempt alone: its result still replaces this state.
    setConnection(pluginID, PluginConnection::failed(message));
}

void PluginConnectionStore::refuseWithEvent(const QString& pluginID, const QString& message, const char* method)
{
    refuse(pluginID, message);
    captureConnect(AnalyticsEvent::pluginConnectFailed, pluginID, method);
}

void PluginConnectionStore::startAttempt(const Plugin& plugin, const char* method, std::function<void(PluginConnectReply)> call,
                                         std::function<void(const PluginAccount&)> succeeded,
                                         std::function<void(std::function<void()>)> afterSuccess)
{
    const QString id = plugin.id;
    const quint64 attempt = ++m_lastAttempt;
    m_inflight.insert(id, attempt); // supersedes any earlier attempt of the plugin
    setConnection(id, PluginConnection::connecting());
    QPointer<PluginConnectionStore> self(this);
    call([self, id, attempt, method, succeeded = std::move(succeeded),
          afterSuccess = std::move(afterSuccess)](Expected<PluginAccount, PluginConnectionError> result) {
        // A superseded or disconnected attempt changes nothing, and neither does one whose
        // store is gone.
        if (!self || self->m_inflight.value(id) != attempt)
            return;
        const auto finish = [self, id, attempt] {
            if (self && self->m_inflight.value(id) == attempt)
                self->m_inflight.remove(id);
        };
        if (!result) {
            self->setConnection(id, PluginConnection::failed(result.error().description()));
            captureConnect(AnalyticsEvent::pluginConnectFailed, id, method);
            return finish();
        }
        succeeded(*result);
        captureConnect(AnalyticsEvent::pluginConnectCompleted, id, method);
        if (afterSuccess)
            return afterSuccess(finish);
        finish();
    });
}

void PluginConnectionStore::remember(const QString& pluginID, StoredPluginConnection connection)
{
    m_stored.insert(pluginID, std::move(connection));
    // Connected again: whoever answered this time is the plugin now.
    m_identityNotices.remove(pluginID);
    persist();
}

void PluginConnectionStore::publishIdentities()
{
    QHash<QString, QString> identities;
    for (auto it = m_stored.cbegin(); it != m_stored.cend(); ++it) {
        if (it->account.serverIdentity)
            identities.insert(it.key(), *it->account.serverIdentity);
    }
    m_identities->replace(std::move(identities));
}

void PluginConnectionStore::noteServerIdentityChanged(const QString& pluginID, const QString& notice)
{
    if (!m_stored.contains(pluginID) || m_identityNotices.value(pluginID) == notice)
        return;
    m_identityNotices.insert(pluginID, notice);
    emit connectionsChanged();
}

void PluginConnectionStore::persist()
{
    publishIdentities();
    // A disconnected plugin has no server left to warn about.
    m_identityNotices.removeIf([this](const auto& entry) { return !m_stored.contains(entry.key()); });
    if (m_readOnly) {
        if (!pluginSealedRecordWritableAgain(m_file))
            return;
        m_readOnly = false;
    }
    // A failed write is not published: the next change writes the whole map again.
    if (m_stored.isEmpty())
        (void)m_file.remove();
    else
        (void)m_file.save(m_stored);
}

void PluginConnectionStore::connect(const Plugin& plugin, const QString& secret)
{
    switch (pluginConnectKind(plugin.id)) {
    case PluginConnectKind::apiKey: {
        const QString key = trimmedKey(secret);
        const auto connector = m_options.connectors.value(plugin.id);
        if (!connector)
            return refuseWithEvent(plugin.id, PluginConnectionError::notConnectable(plugin.name).description(), kAPIKey);
        if (key.isEmpty())
            return refuseWithEvent(plugin.id, PluginConnectionError::emptySecret().description(), kAPIKey);
        const QString id = plugin.id;
        startAttempt(
            plugin, kAPIKey, [connector, key](PluginConnectReply reply) { connector->check(key, std::move(reply)); },
            [this, id, key](const PluginAccount& account) {
                remember(id, StoredPluginConnection{key, account, m_options.clock()});
                setConnection(id, PluginConnection::connected(account));
            });
        return;
    }
    case PluginConnectKind::hostedSignIn:
        return connectOAuth(plugin);
    case PluginConnectKind::google:
        // No environment variable names an OAuth client in this build, so the refusals name none.
        if (plugin.id == QLatin1String("gmail"))
            return refuseWithEvent(plugin.id, QStringLiteral("Gmail isn't configured in this build."), kOAuth);
        if (plugin.id == QLatin1String("youtube"))
            return refuseWithEvent(plugin.id, QStringLiteral("YouTube isn't configured in this build."), kOAuth);
        startAttempt(
            plugin, kOAuth, [connect = m_options.googleadsConnect](PluginConnectReply reply) { connect(std::move(reply)); },
            [this, id = plugin.id](const PluginAccount& account) { setConnection(id, PluginConnection::connected(account)); });
        return;
    case PluginConnectKind::intuit:
        return refuseWithEvent(plugin.id, QStringLiteral("QuickBooks isn't configured in this build."), kOAuth);
    case PluginConnectKind::meta:
        return refuse(plugin.id, QStringLiteral("Meta Ads isn't configured in this build."));
    case PluginConnectKind::local: {
        const auto prober = m_options.localProbers.value(plugin.id);
        if (!prober)
            return refuse(plugin.id, PluginConnectionError::notConnectable(plugin.name).description());
        const QString id = plugin.id;
        startAttempt(
            plugin, kLocal, [prober](PluginConnectReply reply) { prober->probe(std::move(reply)); },
            [this, id](const PluginAccount& account) {
                remember(id, StoredPluginConnection{QString::fromLatin1(StoredPluginConnection::loopbackSecret), account, m_options.clock()});
                setConnection(id, PluginConnection::connected(account));
            });
        return;
    }
    case PluginConnectKind::none:
        return refuse(plugin.id, PluginConnectionError::notConnectable(plugin.name).description());
    }
}

void PluginConnectionStore::connectOAuth(const Plugin& plugin)
{
    if (pluginConnectKind(plugin.id) != PluginConnectKind::hostedSignIn || !m_options.hostedSignIn)
        return refuse(plugin.id, PluginConnectionError::notConnectable(plugin.name).description());
    QPointer<PluginConnectionStore> self(this);
    // Apollo's own settings entries go only once the gateway serves it; the attempt runs on
    // until they are gone, so a second attempt cannot overlap the migration.
    std::function<void(std::function<void()>)> afterSuccess;
    if (plugin.id == QLatin1String("apollo") && m_options.apolloMigration)
        afterSuccess = m_options.apolloMigration;
    startAttempt(
        plugin, kOAuth,
        [signIn = m_options.hostedSignIn, plugin, self](PluginConnectReply reply) {
            signIn(plugin, [self, id = plugin.id, reply = std::move(reply)](Expected<PluginAccount, PluginConnectionError> result) {
                // A sign-in keeps its token before it answers. When the plugin was disconnected
                // meanwhile and nothing newer is signing in, that token is one the user asked to
                // be rid of: left on disk, it would connect the plugin again at the next start.
                if (result && self && !self->m_inflight.contains(id)
                    && self->connection(id).value_or(PluginConnection::disconnected()).state() == PluginConnection::State::disconnected
                    && self->m_options.tokenStores) {
                    if (const auto tokens = self->m_options.tokenStores(id))
                        (void)tokens->remove();
                }
                reply(std::move(result));
            });
        },
        [this, id = plugin.id](const PluginAccount& account) { setConnection(id, PluginConnection::connected(account)); },
        std::move(afterSuccess));
}

void PluginConnectionStore::disconnect(const Plugin& plugin)
{
    const QString id = plugin.id;
    m_inflight.remove(id);
    m_stored.remove(id);

    std::optional<QString> failure;
    if (pluginConnectKind(id) == PluginConnectKind::hostedSignIn && m_options.tokenStores) {
        if (const auto tokens = m_options.tokenStores(id)) {
            // A sign-in file left behind would connect the plugin again at the next start,
            // so the user must learn that it is still there.
            auto removed = tokens->remove();
            if (!removed)
                failure = QStringLiteral("Couldn't remove the saved sign-in for %1: %2").arg(plugin.name, removed.error().message);
        }
    }
    if (id == QLatin1String("googleads") && m_options.googleadsTokens)
        m_options.googleadsTokens->clearGrant();

    if (m_options.revokePlugin) {
        QMetaObject::invokeMethod(
            this, [revoke = m_options.revokePlugin, id] { revoke(id); }, Qt::QueuedConnection);
    }
    persist();
    setConnection(id, failure ? PluginConnection::failed(*failure) : PluginConnection::disconnected());
}

void PluginConnectionStore::dismissFailure(const Plugin& plugin)
{
    const auto current = connection(plugin.id);
    if (!current || current->state() != PluginConnection::State::failed)
        return;
    const auto stored = m_stored.constFind(plugin.id);
    setConnection(plugin.id, stored != m_stored.cend() ? PluginConnection::connected(stored->account) : PluginConnection::disconnected());
}

void PluginConnectionStore::connect(const QString& pluginID, const QString& secret)
{
    connect(cardOf(pluginID), secret);
}

void PluginConnectionStore::connectOAuth(const QString& pluginID)
{
    connectOAuth(cardOf(pluginID));
}

void PluginConnectionStore::disconnect(const QString& pluginID)
{
    disconnect(cardOf(pluginID));
}

void PluginConnectionStore::dismissFailure(const QString& pluginID)
{
    dismissFailure(cardOf(pluginID));
}

QStringList PluginConnectionStore::connectedPluginIDs() const
{
    QStringList ids;
    for (auto it = m_connections.cbegin(); it != m_connections.cend(); ++it) {
        if (it->state() == PluginConnection::State::connected)
            ids.append(it.key());
    }
    ids.sort(); // QMap keys are ordered already; sorting keeps the promise explicit
    return ids;
}

std::optional<PluginGatewayCredential> PluginConnectionStore::gatewayCredential(const QString& pluginID) const
{
    if (!inCatalog(pluginID))
        return std::nullopt;
    const auto current = connection(pluginID);
    const bool connected = current && current->state() == PluginConnection::State::connected;
    switch (pluginConnectKind(pluginID)) {
    case PluginConnectKind::apiKey: {
        // The key is what the upstream needs; a failed reconnect with another key keeps
        // the earlier one usable.
        const auto stored = m_stored.constFind(pluginID);
        if (stored == m_stored.cend() || stored->secret.isEmpty())
            return std::nullopt;
        return PluginGatewayCredential::bearer(stored->secret);
    }
    case PluginConnectKind::hostedSignIn: {
        if (!connected || !m_options.tokenStores)
            return std::nullopt;
        const auto tokens = m_options.tokenStores(pluginID);
        if (!tokens || !tokens->load())
            return std::nullopt;
        return PluginGatewayCredential::oauthMCP();
    }
    case PluginConnectKind::google:
    case PluginConnectKind::intuit: {
        const PluginGrantReading* reader = grantReader(pluginID);
        if (!connected || !reader)
            return std::nullopt;
        const auto grant = reader->grantStatus();
        if (!grant || grant->needsReauthorization)
            return std::nullopt;
        return pluginConnectKind(pluginID) == PluginConnectKind::intuit ? PluginGatewayCredential::oauthIntuit()
                                                                         : PluginGatewayCredential::oauthGoogle();
    }
    case PluginConnectKind::local:
        if (!connected)
            return std::nullopt;
        return PluginGatewayCredential::loopback();
    case PluginConnectKind::meta:
    case PluginConnectKind::none:
        return std::nullopt;
    }
    return std::nullopt;
}

std::shared_ptr<const PluginGrantReading> PluginConnectionStore::grants(PluginID id) const
{
    switch (id) {
    case PluginID::youtube:
        return m_options.youtubeTokens;
    case PluginID::gmail:
        return m_options.gmailTokens;
    case PluginID::googleads:
        return m_options.googleadsTokens;
    case PluginID::quickbooks:
        return m_options.quickbooksTokens;
    default:
        return nullptr;
    }
}

void PluginConnectionStore::setPluginRevoker(PluginRevoker revoker)
{
    m_options.revokePlugin = std::move(revoker);
}

} // namespace qv
