/*
 * Keeps the connection state of each plugin, starts and ends connections, and answers which
 * credential a plugin's calls get. At construction the sealed record, the token stores and the
 * list of noted disconnects are merged into m_connections; later changes go through
 * setConnection(), which signals listeners. A connect runs through startAttempt(), whose numbered
 * attempts let a late answer be recognised and dropped. Pasted keys and local applications live in
 * m_stored and are written by persist(), while OAuth grants stay in their own token stores. A
 * disconnect that can't be saved is noted in a separate tombstone file, which restore() reads at
 * the next start.
 */
#include "PluginConnectionStore.h"

#include "base/AppFlavor.h"
#include "plugins/HostedMCPSignIn.h"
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

#include "base/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMetaObject>
#include <QPointer>
#include <QTemporaryFile>

namespace qv {

namespace {

QUrl defaultFolder()
{
    // A flavour without a data folder gets an empty one: every load finds nothing and
    // every write fails quietly, as the store's writes may.
    const auto folder = AppFlavor::current().supportDirectory();
    // An empty URL makes folderPath() empty, which folderTakesWrites() counts as a folder not made
    // yet, so restore() doesn't turn connections into failures over it.
    return folder ? QUrl::fromLocalFile(*folder) : QUrl();
}

// The catalogue card of an id; a text outside the catalogue gets a card named after itself.
Plugin cardOf(const QString& pluginID)
{
    for (const Plugin& plugin : Plugin::catalog()) {
        if (plugin.id == pluginID)
            return plugin;
    }
    // The id doubles as the name, so a refusal for an unknown id still has something to call the
    // plugin by.
    return Plugin{pluginID, pluginID, QString(), QString()};
}

// The "method" of the connect usage events.
constexpr const char* kAPIKey = "api_key";
constexpr const char* kOAuth = "oauth";
constexpr const char* kLocal = "local";

bool inCatalog(const QString& pluginID)
{
    // Having a display name is the test for being in the catalogue; gatewayCredential() uses it to
    // turn away unknown ids before it looks at any state.
    return Plugin::displayName(pluginID).has_value();
}

QString trimmedKey(const QString& secret)
{
    // Whitespace goes from both ends and stays inside: " abc \n" becomes "abc". A paste of nothing
    // but spaces becomes empty, which connect() refuses before any check runs.
    return secret.trimmed();
}

const QString& kGoogleAdsNotConfigured = kGoogleAdsNotConfiguredText;

Q_LOGGING_CATEGORY(lcPluginConnections, "ai.quorvantel.one.plugins")

std::mutex& openerLock()
{
    // Guards browserOpener(). The sign-ins copy the opener while holding this lock and release it
    // before the browser is opened, so a slow opener doesn't block setBrowserOpener().
    static std::mutex lock;
    return lock;
}

std::function<bool(const QUrl&)>& browserOpener()
{
    // Starts out empty until setBrowserOpener() is called. Read or assign it only with
    // openerLock() held.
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
        // A copy is taken for this one sign-in; an opener set later applies to sign-ins started
        // after that.
        std::function<bool(const QUrl&)> opener;
        {
            std::lock_guard guard(openerLock());
            opener = browserOpener();
        }
        GoogleOAuth::SignIn base;
        base.openBrowser = openerOnThreadOf(context, std::move(opener));
        const GoogleAdsAPI& api = googleAdsAPI();
        GoogleAdsConnectRequest request;
        // The cast gives null when the reader is some other implementation of
        // GoogleAdsGrantReading, so the request carries tokens only for a real
        // GoogleAdsTokenStore.
        request.tokens = std::dynamic_pointer_cast<GoogleAdsTokenStore>(tokens);
        request.clientID = std::move(client.clientID);
        request.clientSecret = std::move(client.clientSecret);
        request.developerToken = std::move(client.developerToken);
        request.steps = {googleAdsSignInStep(std::move(base), googleAdsOAuthScope()),
                         listAccessibleCustomers(api, std::make_shared<PinnedPluginTransport>(api.policy))};
        connectGoogleAds(std::move(request), context,
                         [context, reply = std::move(reply)](Expected<PluginAccount, GoogleAdsConnectFailure> result) {
                             // The context has no parent, so this callback is what frees it. The
                             // deletion is deferred to the event loop because the answer comes
                             // back through this very object, which must outlast the call.
                             context->deleteLater();
                             if (!result)
                                 return reply(unexpected(connectionError(result.error())));
                             reply(*result);
                         });
    };
}

// The application's hosted sign-in: the MCP OAuth authoriser of the plugin's server
// (discovery, client registration, PKCE, the loopback redirect), shown by the browser
// opener. A plugin whose server this build names none for says so.
PluginConnectionStore::HostedSignIn hostedMCPSignIn(HostedMCPSignInOptions base)
{
    return [base = std::move(base)](const Plugin& plugin, PluginConnectReply reply) {
        // A fresh copy for each sign-in, because the options are changed and moved away below
        // while the captured base has to serve the next call.
        HostedMCPSignInOptions options = base;
        // Tested before the context is made, so this early return has nothing to free.
        if (!plugin.remoteMCPURL(options.settings))
            return reply(unexpected(PluginConnectionError::rejected(plugin.name + QStringLiteral(" isn't configured in this build."))));
        auto* context = new QObject;
        std::function<bool(const QUrl&)> opener;
        {
            std::lock_guard guard(openerLock());
            opener = browserOpener();
        }
        options.openBrowser = openerOnThreadOf(context, std::move(opener));
        (void)connectHostedMCPOAuth(plugin, std::move(options), [context, reply = std::move(reply)](auto result) {
            context->deleteLater();
            reply(std::move(result));
        });
    };
}

// One line at start naming what this build cannot connect, so a missing setting is never a
// silent no-op.
void logUnconfiguredPlugins(const PluginEndpointSettings& settings, bool googleAdsClient)
{
    // Hosted plugins come in catalogue order and googleads last. With linear and the Google Ads
    // client both missing, the line reports 2 plugins and lists "linear, googleads"; with nothing
    // missing, no line is written.
    QStringList missing;
    for (const Plugin& plugin : Plugin::catalog()) {
        if (pluginConnectKind(plugin.id) == PluginConnectKind::hostedSignIn && !plugin.remoteMCPURL(settings))
            missing.append(plugin.id);
    }
    if (!googleAdsClient)
        missing.append(QStringLiteral("googleads"));
    if (!missing.isEmpty())
        qCInfo(lcPluginConnections).noquote()
            << QStringLiteral("%1 plugins are not configured in this build: %2").arg(missing.size()).arg(missing.join(QStringLiteral(", ")));
}

// Sends the plugin's id and the connect method and nothing else: neither the key nor the text of a
// failure belongs in a usage event.
void captureConnect(AnalyticsEvent event, const QString& pluginID, const char* method)
{
    Analytics::capture(event, {{QStringLiteral("plugin_id"), AnalyticsValue::string(pluginID)},
                               {QStringLiteral("method"), AnalyticsValue::string(QString::fromLatin1(method))}});
}

std::optional<QString> bundleText(const BundleSettings& bundle, const char* key)
{
    auto value = bundle.text(QString::fromLatin1(key));
    // An entry that is present but empty counts as missing, so callers have one test for "not
    // configured" instead of two.
    if (!value || value->isEmpty())
        return std::nullopt;
    return value;
}

} // namespace

// Returns a callable in every case, so connect() can invoke it without a test. Without a token
// store it answers each attempt with a refusal; otherwise it binds the store, the sign-in and the
// client settings together.
PluginConnectionStore::GoogleAdsConnect PluginConnectionStore::defaultGoogleAdsConnect(std::shared_ptr<GoogleAdsGrantReading> tokens,
                                                                                      GoogleAdsSignIn signIn,
                                                                                      const BundleSettings& bundle)
{
    if (!tokens) {
        return [](PluginConnectReply reply) { reply(unexpected(PluginConnectionError::rejected(kGoogleAdsNotConfigured))); };
    }
    // The settings are read once, when the connect function is built, and each attempt gets a copy
    // of these same values.
    GoogleAdsClient client{bundleText(bundle, "QVOneGoogleAdsClientID"), bundleText(bundle, "QVOneGoogleAdsClientSecret"),
                           bundleText(bundle, "QVOneGoogleAdsDeveloperToken")};
    // A caller may pass its own sign-in; the application's browser sign-in is used when none is
    // given.
    if (!signIn)
        signIn = googleAdsSignIn();
    return [tokens = std::move(tokens), signIn = std::move(signIn), client = std::move(client)](PluginConnectReply reply) {
        signIn(tokens, client, std::move(reply));
    };
}

PluginConnectionStore::HostedSignIn PluginConnectionStore::defaultHostedSignIn()
{
    return hostedMCPSignIn(HostedMCPSignInOptions());
}

PluginConnectionStore::HostedSignIn PluginConnectionStore::defaultHostedSignIn(const HostedMCPSignInOptions& base)
{
    return hostedMCPSignIn(base);
}

void PluginConnectionStore::setBrowserOpener(std::function<bool(const QUrl&)> opener)
{
    // Sign-ins already under way keep the opener they copied at their start.
    std::lock_guard guard(openerLock());
    browserOpener() = std::move(opener);
}

// m_file takes its folder from m_options and not from the moved-from parameter, so m_options has
// to be declared before m_file in the class. folderPath() makes the same choice of folder for the
// tombstone and the write probe; change the two together.
PluginConnectionStore::PluginConnectionStore(Options options, QObject* parent)
    : QObject(parent)
    , m_options(std::move(options))
    , m_file{m_options.directory.value_or(defaultFolder()), QString::fromLatin1(fileName)}
{
    // Filled in before anything can call connect(), which invokes this option without testing it.
    if (!m_options.googleadsConnect)
        m_options.googleadsConnect = defaultGoogleAdsConnect(m_options.googleadsTokens);
    if (m_options.googleadsTokens) {
        // The token store changes on the threads of the calls that renew its grant.
        m_options.googleadsTokens->setChangeObserver([store = QPointer<PluginConnectionStore>(this)] {
            // followGrant() reads and changes the maps without a lock, so it has to run on the
            // store's own thread. Queuing also means that a change reported while the constructor
            // is still running is handled after restore() has filled the maps.
            QMetaObject::invokeMethod(store, [store] {
                if (store)
                    store->followGrant(QStringLiteral("googleads"));
            }, Qt::QueuedConnection);
        });
    }
    // Comes last because it reads the token stores and the file set up above.
    restore();
}

PluginConnectionStore::~PluginConnectionStore() = default;

// Names the function options that hold no function, or gives nothing when each has one. It matters
// most for clock, which the success steps in connect() call without a test; the code tests
// apolloMigration, hostedSignIn, tokenStores and revokePlugin before using them. With only clock
// unset, the sentence lists "clock".
std::optional<QString> PluginConnectionStore::unsetOptions() const
{
    QStringList unset;
    const auto note = [&](bool set, const char* name) {
        if (!set)
            unset << QString::fromLatin1(name);
    };
    note(bool(m_options.googleadsConnect), "googleadsConnect");
    note(bool(m_options.apolloMigration), "apolloMigration");
    note(bool(m_options.hostedSignIn), "hostedSignIn");
    note(bool(m_options.tokenStores), "tokenStores");
    note(bool(m_options.revokePlugin), "revokePlugin");
    note(bool(m_options.clock), "clock");
    if (unset.isEmpty())
        return std::nullopt;
    return QStringLiteral("The plugin connection store was started with these options unset: %1. "
                          "Each one must be given a function where the application builds the store.")
        .arg(unset.join(QStringLiteral(", ")));
}

PluginConnectionStore& PluginConnectionStore::shared()
{
    // Built once, by the first caller, and not deleted at exit. As a QObject it belongs to the
    // thread of that first call, and queued work such as followGrant() runs there.
    static PluginConnectionStore* store = [] {
        Options options;
        options.connectors = hostedKeyCheckConnectors();
        // QMap and QHash inserts replace an existing entry, so these two connectors win over any
        // that hostedKeyCheckConnectors() supplies under the same id.
        options.connectors.insert(QStringLiteral("slack"), std::make_shared<SlackConnector>());
        options.connectors.insert(QStringLiteral("shopify"), std::make_shared<ShopifyConnector>());
        options.localProbers = {{QStringLiteral("unity"), std::make_shared<UnityConnector>(QDir::homePath())},
                                {QStringLiteral("unreal"), std::make_shared<UnrealConnector>()},
                                {QStringLiteral("blender"),
                                 std::make_shared<BlenderConnector>(std::make_shared<BlenderTCPTransport>(
                                     QStringLiteral("127.0.0.1"), quint16(9876), 8))}};
        options.googleadsTokens = GoogleAdsTokenStore::shared();
        // ApolloIntegrationStore::shared() is looked up when the migration runs, so building this
        // store doesn't build that one.
        options.apolloMigration = [](std::function<void()> done) { ApolloIntegrationStore::shared().migrateToGateway(std::move(done)); };
        options.hostedSignIn = defaultHostedSignIn();
        logUnconfiguredPlugins(PluginEndpointSettings::shared(), bundleText(BundleSettings::main(), "QVOneGoogleAdsClientID").has_value());
        return new PluginConnectionStore(std::move(options));
    }();
    return *store;
}

// The order matters. Noted disconnects are taken out of the loaded record before anything is shown
// as connected, OAuth plugins are added after the stored ones, the tombstone is dropped once the
// files agree with it, and the write probe comes last because it may turn what was restored into
// failures.
void PluginConnectionStore::restore()
{
    auto loaded = loadPluginSealedRecord(m_file);
    // With no readable document the store starts from an empty map, the same as on a first run.
    m_stored = loaded.document.value_or(QMap<QString, StoredPluginConnection>());
    // Stays set until persist() finds that the file may be written again, so a file that couldn't
    // be read isn't overwritten unnoticed.
    m_readOnly = loaded.readOnly;
    if (loaded.damaged)
        noteDamage();
    // Disconnected while their files could not be changed: never brought back.
    m_tombstoned = readTombstone();
    // True when the sealed record still held a disconnected plugin. The record must then be
    // rewritten without it before the tombstone may go, or the next start would bring the plugin
    // back.
    bool buried = false;
    for (const QString& id : std::as_const(m_tombstoned))
        buried |= m_stored.remove(id) > 0;
    // Inserted straight into the map: the constructor is still running, so setConnection() and its
    // signal would serve no listener.
    for (auto it = m_stored.cbegin(); it != m_stored.cend(); ++it)
        m_connections.insert(it.key(), PluginConnection::connected(it.value().account));
    // Runs after the disconnected entries are gone, so their server identities aren't published.
    publishIdentities();
    // Says whether the token files of the disconnected plugins are gone. Suppose the tombstone
    // names fal and linear: fal leaves the sealed record, but linear's token can't be removed.
    // Then this is false, the tombstone stays, and the next start tries again.
    bool settled = true;
    for (const Plugin& plugin : Plugin::catalog()) {
        // The burying call stands before "&& settled" on purpose. The other way round, one failure
        // would short-circuit the rest and leave later plugins' tokens on disk.
        if (m_tombstoned.contains(plugin.id))
            settled = buryOAuthState(plugin) && settled;
        else if (!m_connections.contains(plugin.id))
            restoreOAuthState(plugin);
    }
    // Once the files say what the tombstone says, it has done its work.
    if (!m_tombstoned.isEmpty() && settled && (!buried || !persist()) && writeTombstone({}))
        m_tombstoned.clear();

    // A folder that takes no writes could not record a disconnect either; what it restores
    // is shown as needing attention rather than trusted.
    QStringList restored;
    // A failed or disconnected entry has nothing to lend, so the write check below concerns just
    // these two states.
    for (auto it = m_connections.cbegin(); it != m_connections.cend(); ++it) {
        if (it->state() == PluginConnection::State::connected || it->state() == PluginConnection::State::needsReauth)
            restored.append(it.key());
    }
    // The emptiness test comes first, so a start with nothing restored doesn't create a probe
    // file.
    if (restored.isEmpty() || folderTakesWrites())
        return;
    const QString stuck = QStringLiteral("Quorvantel can't write to its data folder (%1), so disconnecting or changing this "
                                         "connection can't be saved. Fix the folder's permissions, then reconnect.")
                              .arg(QDir::toNativeSeparators(folderPath()));
    // The state alone wouldn't stop an API key, because gatewayCredential() takes keys from
    // m_stored even while the plugin shows as failed. That is why the same ids also go into
    // m_heldBack.
    for (const QString& id : std::as_const(restored))
        m_connections.insert(id, PluginConnection::failed(stuck));
    // A disconnect the folder could not record may be among them: none is lent to a turn.
    m_heldBack = QSet<QString>(restored.cbegin(), restored.cend());
}

bool PluginConnectionStore::folderTakesWrites() const
{
    const QString folder = folderPath();
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return true; // nothing there yet: the first write makes it
    // A real file, made as the process's own user: permission bits alone do not say what
    // this user may do.
    QTemporaryFile probe(QDir(folder).filePath(QStringLiteral(".write-probe-XXXXXX")));
    // Opening creates the file under a unique name in the folder, and QTemporaryFile deletes it
    // again when the probe goes out of scope.
    return probe.open();
}

// Removes the OAuth token or grant of a plugin that was disconnected earlier. True means nothing
// is left to remove, which includes plugins that keep no such file; false keeps the tombstone in
// place.
bool PluginConnectionStore::buryOAuthState(const Plugin& plugin)
{
    bool gone = true;
    if (pluginConnectKind(plugin.id) == PluginConnectKind::hostedSignIn && m_options.tokenStores) {
        if (const auto tokens = m_options.tokenStores(plugin.id))
            gone = tokens->remove().has_value();
    }
    // clearGrant() is on the left of "&&" so that it runs whatever the earlier result was.
    if (plugin.id == QLatin1String("googleads") && m_options.googleadsTokens)
        gone = m_options.googleadsTokens->clearGrant().has_value() && gone;
    return gone;
}

// Fills in one plugin that the sealed record doesn't hold, by asking its token store. A plugin
// whose store has no token and reports no damage gets no entry at all, so connection() returns
// nothing for it.
void PluginConnectionStore::restoreOAuthState(const Plugin& plugin)
{
    // Each kind is listed and there is no default, which lets the compiler point here when a kind
    // is added.
    switch (pluginConnectKind(plugin.id)) {
    case PluginConnectKind::hostedSignIn: {
        const auto tokens = m_options.tokenStores ? m_options.tokenStores(plugin.id) : nullptr;
        if (!tokens)
            return;
        if (tokens->load())
            m_connections.insert(plugin.id, PluginConnection::connected(defaultAccount(plugin)));
        else if (tokens->loadWasDamaged()) {
            // The token can't be read, but there was one: asking for a new sign-in tells the user
            // more than a plugin that has silently vanished.
            m_connections.insert(plugin.id, PluginConnection::needsReauth(defaultAccount(plugin)));
            noteDamage();
        }
        return;
    }
    case PluginConnectKind::google:
    case PluginConnectKind::intuit:
        if (const PluginGrantReading* reader = grantReader(plugin.id)) {
            if (const auto grant = reader->grantStatus()) {
                // The grant carries its account, so unlike a hosted plugin the card can show the
                // real label even when a new sign-in is needed.
                m_connections.insert(plugin.id, grant->needsReauthorization ? PluginConnection::needsReauth(grant->account)
                                                                            : PluginConnection::connected(grant->account));
            } else if (reader->loadWasDamaged()) {
                m_connections.insert(plugin.id, PluginConnection::needsReauth(defaultAccount(plugin)));
                noteDamage();
            }
        }
        return;
    // Nothing to do: the apiKey and local kinds have come from m_stored by now, and the meta and
    // none kinds have no saved state here.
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
    // The pointer stays valid after the temporary shared_ptr is gone because m_options holds its
    // own reference. Use it within the call and don't keep it.
    return id ? grants(*id).get() : nullptr;
}

void PluginConnectionStore::noteDamage()
{
    const QString notice = QString::fromUtf8(damagedNotice);
    // Several damaged files in one start lead to one notice and one signal.
    if (m_loadNotice == notice)
        return;
    m_loadNotice = notice;
    emit loadNoticeChanged();
}

std::optional<PluginConnection> PluginConnectionStore::connection(const QString& pluginID) const
{
    // No entry and a disconnected entry are different answers: the first means nothing has
    // happened with the plugin since start-up, the second that it was disconnected or a failure
    // was dismissed.
    const auto it = m_connections.constFind(pluginID);
    if (it == m_connections.cend())
        return std::nullopt;
    return *it;
}

// A card has room for one notice, so they are ranked: a connection that couldn't be saved comes
// first, then a changed server identity, then a problem reported by the grant. A lower one shows
// once those above it are gone.
QMap<QString, PluginCardStatus> PluginConnectionStore::cardStatuses() const
{
    QMap<QString, PluginCardStatus> out;
    for (auto it = m_connections.cbegin(); it != m_connections.cend(); ++it) {
        PluginCardStatus status{*it, QString()};
        if (const std::optional<QString> unsaved = saveProblem(it.key()))
            status.notice = *unsaved;
        else if (const auto notice = m_identityNotices.constFind(it.key()); notice != m_identityNotices.cend())
            status.notice = *notice;
        else if (const PluginGrantReading* reader = grantReader(it.key()))
            if (const auto grant = reader->grantStatus(); grant && grant->problem)
                status.notice = *grant->problem;
        out.insert(it.key(), status);
    }
    return out;
}

QVariantMap PluginConnectionStore::connectionsForQML() const
{
    QVariantMap out;
    const QMap<QString, PluginCardStatus> statuses = cardStatuses();
    for (auto it = statuses.cbegin(); it != statuses.cend(); ++it) {
        // QML gets plain keys. "state" is present in every entry, "label" and "detail" come with
        // an account (detail is empty if there is none), "message" comes with a failure, and
        // "notice" appears when there is one to show.
        QVariantMap entry{{QStringLiteral("state"), PluginConnection::stateName(it->connection.state())}};
        if (const PluginAccount* account = it->connection.account()) {
            entry.insert(QStringLiteral("label"), account->label);
            entry.insert(QStringLiteral("detail"), account->detail.value_or(QString()));
        }
        if (const QString* message = it->connection.message())
            entry.insert(QStringLiteral("message"), *message);
        if (!it->notice.isEmpty())
            entry.insert(QStringLiteral("notice"), it->notice);
        out.insert(it.key(), entry);
    }
    return out;
}

std::optional<QString> PluginConnectionStore::saveProblem(const QString& pluginID) const
{
    // Applies to a connected plugin alone; in any other state the card's own message already tells
    // the user what to do.
    const auto connection = m_connections.constFind(pluginID);
    if (connection == m_connections.cend() || connection->state() != PluginConnection::State::connected)
        return std::nullopt;
    // A failure noted by remember() goes ahead of the token store's. The second source exists
    // because hosted sign-ins save their token themselves and don't pass through remember().
    std::optional<QString> why;
    if (const auto unsaved = m_saveNotices.constFind(pluginID); unsaved != m_saveNotices.cend())
        why = *unsaved;
    else if (pluginConnectKind(pluginID) == PluginConnectKind::hostedSignIn && m_options.tokenStores)
        if (const auto tokens = m_options.tokenStores(pluginID))
            why = tokens->saveFailure();
    if (!why)
        return std::nullopt;
    return QStringLiteral("Connected for now, but the connection couldn't be saved: %1. Connect again after a restart.").arg(*why);
}

// State changes after start-up go through here, which keeps the held-back set, the tombstone and
// the signal in step with the map. Setting the state a plugin already has does nothing, not even a
// signal.
void PluginConnectionStore::setConnection(const QString& pluginID, const PluginConnection& connection)
{
    const auto it = m_connections.constFind(pluginID);
    if (it != m_connections.cend() && *it == connection)
        return;
    m_connections.insert(pluginID, connection);
    // A fresh connect proves the plugin is wanted, so its stored key may be lent to turns again.
    if (connection.state() == PluginConnection::State::connected)
        m_heldBack.remove(pluginID);
    // Connected again: a disconnect noted while its files were stuck no longer holds.
    if (connection.state() == PluginConnection::State::connected && m_tombstoned.contains(pluginID)) {
        // Works on a copy and takes it over once the file is written, so m_tombstoned keeps
        // matching what is on disk. After a failed write the id stays in both, and a later connect
        // tries again.
        QSet<QString> rest = m_tombstoned;
        rest.remove(pluginID);
        if (writeTombstone(rest))
            m_tombstoned = std::move(rest);
    }
    emit connectionsChanged();
}

// Brings the shown state in line with the grant after the token store reports a change. It moves a
// plugin between connected and needsReauth in both directions. The signal at the end is sent even
// when the state is the same, so listeners may get two for one change.
void PluginConnectionStore::followGrant(const QString& pluginID)
{
    // A grant Google refused while connected asks for a new sign-in; attempts and
    // disconnects keep their own states.
    const auto current = connection(pluginID);
    const PluginGrantReading* reader = grantReader(pluginID);
    const auto grant = reader ? reader->grantStatus() : std::nullopt;
    const bool settled = current && (current->state() == PluginConnection::State::connected
                                     || current->state() == PluginConnection::State::needsReauth);
    // A running attempt will set the state itself when it answers, so the grant isn't allowed to
    // overwrite "connecting".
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

// Used for the refusals that count as a failed connect in the usage events. The meta, local and
// none kinds go through refuse() alone and send no event.
void PluginConnectionStore::refuseWithEvent(const QString& pluginID, const QString& message, const char* method)
{
    refuse(pluginID, message);
    captureConnect(AnalyticsEvent::pluginConnectFailed, pluginID, method);
}

// The shared course of a connect: number the attempt, show "connecting", run the call, then
// publish the result if the attempt is still the current one. succeeded must set the connected
// state itself; afterSuccess, when given, must call the function it receives, or the plugin stays
// marked as having a running attempt.
void PluginConnectionStore::startAttempt(const Plugin& plugin, const char* method, std::function<void(PluginConnectReply)> call,
                                         std::function<void(const PluginAccount&)> succeeded,
                                         std::function<void(std::function<void()>)> afterSuccess)
{
    const QString id = plugin.id;
    // Numbers tell attempts of one plugin apart. If attempt 4 is waiting when the user connects
    // again, the map holds 5; the answer to 4 finds 5 there and is dropped, while the answer to 5
    // counts.
    const quint64 attempt = ++m_lastAttempt;
    m_inflight.insert(id, attempt); // supersedes any earlier attempt of the plugin
    setConnection(id, PluginConnection::connecting());
    QPointer<PluginConnectionStore> self(this);
    // The number and the "connecting" state are in place before the call, so a call that answers
    // at once, before returning, works like one that answers later.
    call([self, id, attempt, method, succeeded = std::move(succeeded),
          afterSuccess = std::move(afterSuccess)](Expected<PluginAccount, PluginConnectionError> result) {
        // A superseded or disconnected attempt changes nothing, and neither does one whose
        // store is gone.
        if (!self || self->m_inflight.value(id) != attempt)
            return;
        // Compares the number again, because a newer attempt may have started between the answer
        // and this call, and its entry must not be removed.
        const auto finish = [self, id, attempt] {
            if (self && self->m_inflight.value(id) == attempt)
                self->m_inflight.remove(id);
        };
        // A failure changes the shown state but not m_stored, so an earlier working key survives a
        // failed try with another.
        if (!result) {
            self->setConnection(id, PluginConnection::failed(result.error().description()));
            captureConnect(AnalyticsEvent::pluginConnectFailed, id, method);
            return finish();
        }
        // The success steps capture the store as a bare pointer; the test of self at the top of
        // this callback is what makes that valid.
        succeeded(*result);
        captureConnect(AnalyticsEvent::pluginConnectCompleted, id, method);
        // The attempt stays registered until the follow-up work calls finish, although the plugin
        // already shows as connected.
        if (afterSuccess)
            return afterSuccess(finish);
        finish();
    });
}

// Call this before setConnection(): the signal sent there makes cards ask saveProblem(), which
// needs the outcome of this write.
void PluginConnectionStore::remember(const QString& pluginID, StoredPluginConnection connection)
{
    m_stored.insert(pluginID, std::move(connection));
    // Connected again: whoever answered this time is the plugin now.
    m_identityNotices.remove(pluginID);
    // A failed write doesn't undo the connect. The entry stays in memory and works for this
    // session, and the reason is kept for the card.
    if (const std::optional<QString> failed = persist())
        m_saveNotices.insert(pluginID, *failed);
    else
        m_saveNotices.clear(); // the whole map was written
}

void PluginConnectionStore::publishIdentities()
{
    // The whole table is rebuilt and replaced, so a plugin that has left m_stored loses its
    // identity without a separate removal.
    QHash<QString, QString> identities;
    for (auto it = m_stored.cbegin(); it != m_stored.cend(); ++it) {
        if (it->account.serverIdentity)
            identities.insert(it.key(), *it->account.serverIdentity);
    }
    m_identities->replace(std::move(identities));
}

// Adds a warning to the card and leaves the state as it is. A report that arrives after the plugin
// was disconnected is ignored, and a repeat of the same text sends no second signal.
void PluginConnectionStore::noteServerIdentityChanged(const QString& pluginID, const QString& notice)
{
    if (!m_stored.contains(pluginID) || m_identityNotices.value(pluginID) == notice)
        return;
    m_identityNotices.insert(pluginID, notice);
    emit connectionsChanged();
}

// Writes m_stored as a whole, or removes the file when the map is empty. The result is the reason
// for a failure, so nothing returned means success, and restore() reads "!persist()" as "saved".
std::optional<QString> PluginConnectionStore::persist()
{
    // Published before the write and whatever its outcome, because lease checks go by the
    // connections in memory.
    publishIdentities();
    // A disconnected plugin has no server left to warn about.
    m_identityNotices.removeIf([this](const auto& entry) { return !m_stored.contains(entry.key()); });
    if (m_readOnly) {
        // While the damaged file is still in the way the write is given up, so its contents aren't
        // replaced; the caller passes the reason on to the user.
        if (!pluginSealedRecordWritableAgain(m_file))
            return QStringLiteral("the saved connections file is damaged and could not be moved aside");
        m_readOnly = false;
    }
    // A failed write is also retried: the next change writes the whole map again.
    const Expected<Ok, SealedFileError> written = m_stored.isEmpty() ? m_file.remove() : m_file.save(m_stored);
    if (!written)
        return written.error().message;
    return std::nullopt;
}

QString PluginConnectionStore::folderPath() const
{
    return m_options.directory.value_or(defaultFolder()).toLocalFile();
}

QSet<QString> PluginConnectionStore::readTombstone() const
{
    QFile file(QDir(folderPath()).filePath(QString::fromLatin1(tombstoneFileName)));
    // A missing file is the usual case and means no disconnect is waiting. A file that can't be
    // opened reads the same way.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QSet<QString> ids;
    // One plugin id a line; only ids of this build's catalogue count.
    for (const QByteArray& line : file.read(64 * 1024).split('\n')) {
        const QString id = QString::fromUtf8(line.trimmed());
        if (pluginIDFromRawValue(id))
            ids.insert(id);
    }
    return ids;
}

// Replaces the whole list and reports whether the disk now agrees with it. Callers update
// m_tombstoned only when this returns true.
bool PluginConnectionStore::writeTombstone(const QSet<QString>& ids) const
{
    const QString path = QDir(folderPath()).filePath(QString::fromLatin1(tombstoneFileName));
    // An empty set is stored as no file, and a file that was already absent counts as success.
    if (ids.isEmpty())
        return !QFileInfo::exists(path) || QFile::remove(path);
    // QSet has no fixed order; sorting makes the same set give the same bytes. {fal, apollo} is
    // written as "apollo", "fal", one a line, each line ended by a newline.
    QStringList sorted(ids.cbegin(), ids.cend());
    sorted.sort();
    return saveFileAtomically(path, sorted.join(u'\n').toUtf8() + '\n', FileMode::OwnerOnly).has_value();
}

// Chooses the way to connect by the plugin's kind. The secret is used for the apiKey kind alone;
// the others ignore what is passed.
void PluginConnectionStore::connect(const Plugin& plugin, const QString& secret)
{
    switch (pluginConnectKind(plugin.id)) {
    case PluginConnectKind::apiKey: {
        const QString key = trimmedKey(secret);
        const auto connector = m_options.connectors.value(plugin.id);
        // Tested before the key, so a plugin that can't be connected says so instead of asking for
        // a key that wouldn't help.
        if (!connector)
            return refuseWithEvent(plugin.id, PluginConnectionError::notConnectable(plugin.name).description(), kAPIKey);
        if (key.isEmpty())
            return refuseWithEvent(plugin.id, PluginConnectionError::emptySecret().description(), kAPIKey);
        const QString id = plugin.id;
        // The call holds its own reference to the connector, which keeps it alive until the check
        // has been started. The key that is checked and the key that is stored are the same
        // trimmed text.
        startAttempt(
            plugin, kAPIKey, [connector, key](PluginConnectReply reply) { connector->check(key, std::move(reply)); },
            [this, id, key](const PluginAccount& account) {
                // Saved first and published second, so the card shows a failed save together with
                // the new state.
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
        // Of the google kind just googleads gets this far. Nothing is put in m_stored, as the
        // grant belongs to the Google Ads token store.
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
                // The literal stands where a key would, so the entry has the same shape as the
                // others. gatewayCredential() doesn't read it for local plugins; it goes by the
                // connected state.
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
    // Can be called directly with any plugin, so the kind is tested again here even though
    // connect() has already chosen by it.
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
            // Wraps the reply so that the token can be dealt with before startAttempt() sees the
            // result. That has to happen here, because startAttempt() ignores the answer of an
            // attempt that was disconnected.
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
                // Passed on in every case; startAttempt() decides by the attempt's number whether
                // it still counts.
                reply(std::move(result));
            });
        },
        [this, id = plugin.id](const PluginAccount& account) { setConnection(id, PluginConnection::connected(account)); },
        std::move(afterSuccess));
}

// Removes the plugin from memory and from each file that could bring it back. One failed removal
// doesn't stop the others: the reasons are collected, and any reason leads to the tombstone and a
// failed state in place of a plain disconnect.
void PluginConnectionStore::disconnect(const Plugin& plugin)
{
    const QString id = plugin.id;
    // With its number gone, an attempt still waiting for an answer no longer matches and can't
    // connect the plugin again.
    m_inflight.remove(id);
    m_stored.remove(id);

    // The live sessions go first and whatever the files say: the user asked for the plugin
    // to stop now.
    if (m_options.revokePlugin) {
        // Posted to the event loop, so the revoker runs after this method has returned and can't
        // re-enter it halfway. The lambda carries its own copy of the function, which a later
        // setPluginRevoker() doesn't affect.
        QMetaObject::invokeMethod(
            this, [revoke = m_options.revokePlugin, id] { revoke(id); }, Qt::QueuedConnection);
    }

    QStringList reasons;
    if (pluginConnectKind(id) == PluginConnectKind::hostedSignIn && m_options.tokenStores) {
        if (const auto tokens = m_options.tokenStores(id)) {
            auto removed = tokens->remove();
            if (!removed)
                reasons.append(removed.error().message);
        }
    }
    if (id == QLatin1String("googleads") && m_options.googleadsTokens) {
        if (auto cleared = m_options.googleadsTokens->clearGrant(); !cleared)
            reasons.append(cleared.error().message);
    }
    // An old save failure is about a connection that no longer exists, so it goes even if the
    // write below fails.
    m_saveNotices.remove(id);
    if (const std::optional<QString> failed = persist())
        reasons.append(*failed);
    else
        m_saveNotices.clear(); // the whole map was written

    if (reasons.isEmpty()) {
        setConnection(id, PluginConnection::disconnected());
        return;
    }
    // A file left behind would connect the plugin again at the next start, so the store
    // notes the disconnect apart from it, and the user learns what happened either way.
    QSet<QString> tombstone = m_tombstoned;
    // Added to a copy, as in setConnection(): m_tombstoned takes the id only when the file has it.
    tombstone.insert(id);
    const bool noted = writeTombstone(tombstone);
    if (noted)
        m_tombstoned = tombstone;
    // Two failures, say of the token file and of the sealed record, are joined with "; " into one
    // sentence for the user.
    const QString why = reasons.join(QStringLiteral("; "));
    setConnection(id, PluginConnection::failed(
                          noted ? QStringLiteral("Disconnected %1, but the change couldn't be saved: %2. It stays disconnected "
                                                 "after a restart.").arg(plugin.name, why)
                                : QStringLiteral("Disconnected %1 for now, but the change couldn't be saved: %2. It may be "
                                                 "connected again at the next start.").arg(plugin.name, why)));
}

// Clears a failure message and leaves other states alone. With an entry in m_stored the plugin
// returns to connected under that account: after a mistyped second key, for example, the first one
// is still there. Without one it becomes disconnected.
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
    // The overloads that take an id turn it into a catalogue card and share the code above, so an
    // unknown id ends in an ordinary refusal.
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
        // Plugins that need a new sign-in are left out, along with failed, connecting and
        // disconnected ones.
        if (it->state() == PluginConnection::State::connected)
            ids.append(it.key());
    }
    ids.sort(); // QMap keys are ordered already; sorting keeps the promise explicit
    return ids;
}

// Decides what a plugin's calls may use at this moment; nothing means the plugin isn't available.
// An API key is handed over itself, whereas the OAuth and local kinds yield just a marker of the
// credential type, without a token.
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
        // Goes by the stored key and not by the shown state, so a plugin in "connecting" or
        // "failed" can still be served. m_heldBack is the exception, for keys restored from a
        // folder that takes no writes.
        if (stored == m_stored.cend() || stored->secret.isEmpty() || m_heldBack.contains(pluginID))
            return std::nullopt;
        return PluginGatewayCredential::bearer(stored->secret);
    }
    case PluginConnectKind::hostedSignIn: {
        if (!connected || !m_options.tokenStores)
            return std::nullopt;
        const auto tokens = m_options.tokenStores(pluginID);
        // The token is loaded again on each request, so one that has disappeared since the plugin
        // was shown as connected isn't promised to a turn.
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
        // The grant is asked directly because the shown state may lag behind it: followGrant()
        // runs through the event loop, some time after the grant has changed.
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
    // Each kind returns above; this line covers a value outside the enum and gives the function a
    // result on every path.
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
    // Plugins without a grant of this type get null, which grantReader() passes on and its callers
    // test for.
    default:
        return nullptr;
    }
}

void PluginConnectionStore::setPluginRevoker(PluginRevoker revoker)
{
    // May be set after the store is built. An empty function turns revoking off, since
    // disconnect() tests for one first.
    m_options.revokePlugin = std::move(revoker);
}

} // namespace qv
