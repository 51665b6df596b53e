#pragma once

#include "app/store/SealedJSONFile.h"
#include "base/BundleSettings.h"
#include "base/Expected.h"
#include "plugins/PluginConnection.h"
#include "plugins/PluginGatewayCredential.h"
#include "plugins/PluginOAuthTokenStore.h"

#include <QHash>
#include <QMap>
#include <QSet>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <functional>
#include <mutex>
#include <memory>
#include <optional>

namespace qv {

struct HostedMCPSignInOptions;

// How a connect check ends: the account to show, or why not. Called once, on the thread of
// the store that asked.
using PluginConnectReply = std::function<void(Expected<PluginAccount, PluginConnectionError>)>;

// Checks a pasted API key with the vendor.
class PluginConnector {
public:
    virtual ~PluginConnector() = default;
    virtual void check(const QString& trimmedKey, PluginConnectReply reply) = 0;
};

// Checks that a local application is reachable.
class LocalMCPProbing {
public:
    virtual ~LocalMCPProbing() = default;
    virtual void probe(PluginConnectReply reply) = 0;
};

// The server identities kept with local plugins' connections, by plugin id: published by
// the store on its thread, read by the gateway on its own.
class PluginServerIdentities {
public:
    std::optional<QString> value(const QString& pluginID) const
    {
        std::lock_guard guard(m_lock);
        const auto found = m_identities.constFind(pluginID);
        return found == m_identities.cend() ? std::nullopt : std::optional<QString>(*found);
    }
    void replace(QHash<QString, QString> identities)
    {
        std::lock_guard guard(m_lock);
        m_identities = std::move(identities);
    }

private:
    mutable std::mutex m_lock;
    QHash<QString, QString> m_identities;
};

// A stored Google or Intuit grant as the Plugins screen needs it.
struct PluginGrantStatus {
    PluginAccount account;
    bool needsReauthorization = false;
    // A sentence for the card while the grant could not be saved.
    std::optional<QString> problem = std::nullopt;
};

// Readers of the grants that other stores keep; each answers from its own store under that
// store's own lock, and none when no grant is stored.
class PluginGrantReading {
public:
    virtual ~PluginGrantReading() = default;
    virtual std::optional<PluginGrantStatus> grantStatus() const = 0;
    // The access token of the stored grant, when the store hands one out; never logged.
    virtual std::optional<QString> accessToken() const { return std::nullopt; }
    // The grant's file was there at start but could not be read: a new sign-in is needed.
    virtual bool loadWasDamaged() const { return false; }
};
class GmailGrantReading : public PluginGrantReading {};
class YouTubeGrantReading : public PluginGrantReading {};
class QuickBooksGrantReading : public PluginGrantReading {
public:
    // The company the grant was given for, and whether it lives in the sandbox environment.
    virtual std::optional<QString> companyID() const { return std::nullopt; }
    virtual bool usesSandbox() const { return false; }
};
// The Google Ads token store, which the connection store also clears on disconnect.
class GoogleAdsGrantReading : public PluginGrantReading {
public:
    // Forgets the grant at once; the error says why its file could not be removed.
    virtual Expected<Ok, SealedFileError> clearGrant() = 0;
    // Told, on any thread, when what the card shows may have changed.
    virtual void setChangeObserver(std::function<void()>) {}
};

// What one plugin's card shows: its connection and, when there is one, a standing notice
// (an identity change, a write that failed, a grant's problem).
struct PluginCardStatus {
    PluginConnection connection = PluginConnection::disconnected();
    QString notice;
    friend bool operator==(const PluginCardStatus&, const PluginCardStatus&) = default;
};

// The one owner of the user's plugin connections. It publishes a state per plugin (accounts
// and sentences, never a secret), keeps pasted API keys and local-app markers in the sealed
// file "plugin_connections", runs one connect attempt per plugin at a time, and answers which
// plugins a turn may use and with which credential. Main thread only.
//
// A sealed file that cannot be read is set aside, never deleted, and `loadNotice` says what
// was lost; while such a file could not be moved out of the way the store writes nothing.
// A damaged sign-in file of a hosted plugin leaves that plugin needing a new sign-in.
class PluginConnectionStore : public QObject {
    Q_OBJECT
    Q_PROPERTY(QVariantMap connections READ connectionsForQML NOTIFY connectionsChanged)
    Q_PROPERTY(QString loadNotice READ loadNotice NOTIFY loadNoticeChanged)
public:
    static constexpr const char* fileName = "plugin_connections";
    static constexpr const char* damagedNotice =
        "Saved plugin connections could not be read. The damaged file was kept; connect the plugins again.";
    // Beside the sealed file: the ids of plugins disconnected while the sealed files could not
    // be written, so that the next start does not bring their credentials back.
    static constexpr const char* tombstoneFileName = "plugin_connections.disconnected";

    using TokenStoreLookup = std::function<std::shared_ptr<PluginOAuthTokenStore>(const QString& pluginID)>;
    using HostedSignIn = std::function<void(const Plugin& plugin, PluginConnectReply reply)>;
    using GoogleAdsConnect = std::function<void(PluginConnectReply reply)>;
    // The Google Ads client identity of this build. The secret and the developer token are
    // handed to the sign-in only: never into a log line, a message or an analytics event.
    struct GoogleAdsClient {
        std::optional<QString> clientID;
        std::optional<QString> clientSecret;
        std::optional<QString> developerToken;
    };
    // Runs the Google Ads sign-in, keeps the grant in the token store and answers the account.
    using GoogleAdsSignIn = std::function<void(std::shared_ptr<GoogleAdsGrantReading> tokens, GoogleAdsClient client,
                                               PluginConnectReply reply)>;
    // Removes the Apollo entries the app once added to the agent tools' settings; calls
    // `done` when finished, never fails.
    using ApolloMigration = std::function<void(std::function<void()> done)>;
    // Closes every gateway session that holds the plugin; nothing waits for it.
    using PluginRevoker = std::function<void(const QString& pluginID)>;

    struct Options {
        std::optional<QUrl> directory; // none: the data folder
        QHash<QString, std::shared_ptr<PluginConnector>> connectors;
        QHash<QString, std::shared_ptr<LocalMCPProbing>> localProbers;
        std::shared_ptr<YouTubeGrantReading> youtubeTokens;
        std::shared_ptr<GmailGrantReading> gmailTokens;
        std::shared_ptr<QuickBooksGrantReading> quickbooksTokens;
        std::shared_ptr<GoogleAdsGrantReading> googleadsTokens;
        GoogleAdsConnect googleadsConnect; // none: defaultGoogleAdsConnect over googleadsTokens
        ApolloMigration apolloMigration; // none: nothing to migrate
        HostedSignIn hostedSignIn;
        TokenStoreLookup tokenStores = &PluginOAuthTokenStore::forPlugin;
        PluginRevoker revokePlugin;
        std::function<QDateTime()> clock = [] { return QDateTime::currentDateTimeUtc(); };
    };

    explicit PluginConnectionStore(Options options, QObject* parent = nullptr);
    ~PluginConnectionStore() override;

    // The names of the option functions left empty (the Google Ads connect counts once its
    // default is in place), or none. A store the app wires must have all of them: an empty
    // one would leave its feature doing nothing without a word.
    std::optional<QString> unsetOptions() const;

    // The application's one store, built with every option at its default on first use.
    static PluginConnectionStore& shared();

    // The Google Ads connect of a store whose options give none: refuses without a token
    // store, else reads the client identity from the bundle settings ("QVOneGoogleAdsClientID",
    // "QVOneGoogleAdsClientSecret", "QVOneGoogleAdsDeveloperToken"; an empty text counts as
    // none) and runs the sign-in, by default the Google sign-in and account listing of
    // `connectGoogleAds`. No environment variable is read.
    static GoogleAdsConnect defaultGoogleAdsConnect(std::shared_ptr<GoogleAdsGrantReading> tokens, GoogleAdsSignIn signIn = {},
                                                    const BundleSettings& bundle = BundleSettings::main());
    // The hosted sign-in of a store whose options give none: the plugin's MCP OAuth sign-in
    // (discovery, client registration, PKCE, the loopback redirect) shown by the browser
    // opener below, or "<name> isn't configured in this build." when this build names no
    // server for it. `base` sets everything but the opener (tests point it at their server).
    static HostedSignIn defaultHostedSignIn();
    static HostedSignIn defaultHostedSignIn(const HostedMCPSignInOptions& base);
    // Shows a sign-in page in the user's browser, called on the thread that asked to
    // connect; false when it could not. The application sets it once at start; until then a
    // Google sign-in fails because it cannot show its page.
    static void setBrowserOpener(std::function<bool(const QUrl&)> opener);

    // Readable from any thread; follows every change of the stored connections.
    std::shared_ptr<const PluginServerIdentities> serverIdentities() const { return m_identities; }
    // Shows on the plugin's card, until it is connected again or disconnected, that its
    // local server answers under another identity than when it was connected.
    void noteServerIdentityChanged(const QString& pluginID, const QString& notice);

    const QMap<QString, PluginConnection>& connections() const { return m_connections; }
    std::optional<PluginConnection> connection(const QString& pluginID) const;
    // Every card's connection with its notice: the one thing the views read.
    QMap<QString, PluginCardStatus> cardStatuses() const;
    // The same, as id -> {state, label, detail, message, notice} for QML.
    QVariantMap connectionsForQML() const;
    // Whether a pasted key of the plugin can be checked: the Plugins screen offers the key
    // panel only then.
    bool hasConnector(const QString& pluginID) const { return m_options.connectors.contains(pluginID); }
    QString loadNotice() const { return m_loadNotice; }
    bool isReadOnly() const { return m_readOnly; }

    void connect(const Plugin& plugin, const QString& secret);
    void connectOAuth(const Plugin& plugin);
    void disconnect(const Plugin& plugin);
    void dismissFailure(const Plugin& plugin);

    Q_INVOKABLE void connect(const QString& pluginID, const QString& secret);
    Q_INVOKABLE void connectOAuth(const QString& pluginID);
    Q_INVOKABLE void disconnect(const QString& pluginID);
    Q_INVOKABLE void dismissFailure(const QString& pluginID);

    // Whether a connect attempt of the plugin is still running (its outside call, or what
    // follows a success, as Apollo's settings migration).
    bool hasRunningAttempt(const QString& pluginID) const { return m_inflight.contains(pluginID); }

    // The ids whose state is connected, in ascending order.
    QStringList connectedPluginIDs() const;
    // What a turn hands the gateway for one plugin, or none when it cannot be used now.
    std::optional<PluginGatewayCredential> gatewayCredential(const QString& pluginID) const;

    // The reader of the Google or Intuit grant of the plugin, shared with the gateway's token
    // sources; none for other plugins or when the store was given none.
    std::shared_ptr<const PluginGrantReading> grants(PluginID id) const;

    // The gateway is built apart from the store; whoever builds both joins them here.
    void setPluginRevoker(PluginRevoker revoker);

    // Tests only: publish a state as a finished attempt would.
    void setConnectionForTesting(const QString& pluginID, const PluginConnection& connection);

signals:
    void connectionsChanged();
    void loadNoticeChanged();

private:
    void restore();
    void restoreOAuthState(const Plugin& plugin);
    // Removes the sign-in files of a plugin disconnected while they could not be removed;
    // false when some are still there.
    bool buryOAuthState(const Plugin& plugin);
    bool folderTakesWrites() const;
    // The card's sentence for a connection that holds now but is not on disk.
    std::optional<QString> saveProblem(const QString& pluginID) const;
    void followGrant(const QString& pluginID);
    void setConnection(const QString& pluginID, const PluginConnection& connection);
    void refuse(const QString& pluginID, const QString& message);
    // `method` names the flow in the usage events. `afterSuccess`, when given, runs after a
    // success; the attempt counts as running until it calls back.
    void startAttempt(const Plugin& plugin, const char* method, std::function<void(PluginConnectReply)> call,
                      std::function<void(const PluginAccount&)> succeeded,
                      std::function<void(std::function<void()>)> afterSuccess = {});
    void refuseWithEvent(const QString& pluginID, const QString& message, const char* method);
    void remember(const QString& pluginID, StoredPluginConnection connection);
    // Writes the stored connections; the reason when that failed.
    std::optional<QString> persist();
    void noteDamage();
    QString folderPath() const;
    QSet<QString> readTombstone() const;
    bool writeTombstone(const QSet<QString>& ids) const;
    // Ids disconnected while their files could not be changed; kept out of every restore.
    QSet<QString> m_tombstoned;
    // Restored from a folder that takes no writes: shown as needing attention, lent to no turn.
    QSet<QString> m_heldBack;
    const PluginGrantReading* grantReader(const QString& pluginID) const;

    Options m_options;
    QMap<QString, PluginConnection> m_connections;
    SealedJSONFile<QMap<QString, StoredPluginConnection>> m_file;
    QMap<QString, StoredPluginConnection> m_stored;
    std::shared_ptr<PluginServerIdentities> m_identities = std::make_shared<PluginServerIdentities>();
    QHash<QString, QString> m_identityNotices;
    // Connections that hold now but could not be written, with why.
    QHash<QString, QString> m_saveNotices;
    void publishIdentities();
    QHash<QString, quint64> m_inflight; // the running attempt of each plugin
    quint64 m_lastAttempt = 0;
    bool m_readOnly = false;
    QString m_loadNotice;
};

} // namespace qv
