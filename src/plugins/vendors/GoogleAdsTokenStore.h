#pragma once

#include "app/store/JSONDecodeError.h"
#include "app/store/SealedFileError.h"
#include "app/store/SealedJSONFile.h"
#include "base/Expected.h"
#include "plugins/GoogleOAuth.h"
#include "plugins/PluginAccessTokens.h"
#include "plugins/PluginConnectionStore.h"

#include <QDateTime>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace qv {

// The sealed Google Ads grant. Every key is required but "loginCustomerID", which is left
// out when there is none.
struct GoogleAdsGrantRecord {
    int schemaVersion = 1;
    QString refreshToken; // never logged or shown
    QString accessToken; // empty once Google refused the grant; never logged or shown
    QDateTime expiresAt;
    QString label;
    QString detail;
    std::optional<QString> loginCustomerID;
    QStringList customerIDs;
    bool needsReauth = false;
    QDateTime connectedAt;

    static Expected<GoogleAdsGrantRecord, JSONDecodeError> fromJSON(const QJsonValue& value);
    QJsonValue toJSON() const;
    friend bool operator==(const GoogleAdsGrantRecord&, const GoogleAdsGrantRecord&) = default;
};

inline const QString kGoogleAdsReconnectPluginsText = QStringLiteral("Reconnect Google Ads on the Plugins screen.");
inline const QString kGoogleAdsNotConfiguredText = QStringLiteral("Google Ads isn't configured in this build.");
inline const QString kGoogleAdsNoDeveloperTokenText
    = QStringLiteral("Google Ads needs a developer token from your manager account's API Center.");

// "Couldn't save the Google Ads sign-in: " and the write's reason, ending in one full stop.
QString googleAdsSaveProblemText(const SealedFileError& error);

// Keeps the user's Google Ads grant and hands out a fresh access token, the developer token
// and the login customer id to every Google Ads call, from any thread. One mutex guards the
// record and the running renewal; it is held for short reads and writes (the sealed file
// included), never while the token endpoint is asked. Renewal is single-flight: whoever
// finds the token stale while a renewal runs waits for that renewal's token or error.
//
// Every write of the sealed file reports its failure: the Plugins card then shows it until
// a later write succeeds, while the record in memory serves this run. A file that cannot be
// read at start is set aside, never deleted; the card asks for a new sign-in, and nothing is
// written while the file could not be moved out of the way.
class GoogleAdsTokenStore final : public GoogleAdsAccessTokenProviding, public GoogleAdsGrantReading {
public:
    static constexpr const char* fileName = "googleads_oauth";

    using Text = std::function<std::optional<QString>()>;
    struct Options {
        QUrl directory;
        // Carries token requests; none: a pinned client made on the first renewal.
        std::shared_ptr<PinnedHttpClient> transport;
        Text clientID;
        Text clientSecret;
        Text developerToken;
        GoogleOAuthSettings oauth;
        std::function<QDateTime()> clock = [] { return QDateTime::currentDateTimeUtc(); };
    };
    // The bundle settings "QVOneGoogleAdsClientID", "QVOneGoogleAdsClientSecret" and
    // "QVOneGoogleAdsDeveloperToken", read on each use; an empty text counts as none.
    static Options bundleOptions(QUrl directory, const BundleSettings& bundle = BundleSettings::main());

    explicit GoogleAdsTokenStore(Options options);
    GoogleAdsTokenStore(const GoogleAdsTokenStore&) = delete;
    GoogleAdsTokenStore& operator=(const GoogleAdsTokenStore&) = delete;

    // The application's store in the data folder, made once; none when this flavour has no
    // data folder.
    static std::shared_ptr<GoogleAdsTokenStore> shared();

    // A usable access token, renewed first when 60 s or less of its life remain. The answer
    // comes on the calling thread, which must run an event loop.
    void accessToken(Done done) override;
    using GoogleAdsGrantReading::accessToken; // the grant reader's, which hands out nothing here
    Expected<QString, PluginGatewayError> developerToken() const override;
    std::optional<QString> loginCustomerID() const override;
    // Renews `grant`'s access token; joins the renewal already running, if any.
    void refreshAccessToken(const GoogleAdsGrantRecord& grant, Done done);

    // Makes `record` current and writes it; the record stays current when the write fails.
    Expected<Ok, SealedFileError> saveRecord(const GoogleAdsGrantRecord& record);
    // A connect calls it as it starts and hands the answer to `adoptRecord`: every connect
    // and every disconnect after it makes that answer stale.
    quint64 beginConnect();
    // Makes `record` current only when it could be written and neither a disconnect nor a
    // newer connect came since `ticket` was taken: true when adopted, false otherwise
    // (nothing is stored then). A failed write keeps the earlier record and file as they were.
    Expected<bool, SealedFileError> adoptRecord(const GoogleAdsGrantRecord& record, quint64 ticket);
    // Forgets the grant, drops the running renewal (its answer changes nothing) and deletes
    // the file.
    Expected<Ok, SealedFileError> clear();
    std::optional<GoogleAdsGrantRecord> record() const;

    // The sentence of the last failed write, until a write succeeds.
    std::optional<QString> saveProblem() const;

    std::optional<PluginGrantStatus> grantStatus() const override;
    bool loadWasDamaged() const override;
    Expected<Ok, SealedFileError> clearGrant() override { return clear(); }
    // Called, on whatever thread changed it, after what the card shows may have changed.
    void setChangeObserver(std::function<void()> observer) override;

private:
    struct Waiter {
        QPointer<QObject> context;
        Done done;
    };
    struct Renewal {
        QString refreshToken;
        std::vector<Waiter> waiters;
    };
    using Answer = Expected<QString, PluginGatewayError>;

    void finishRenewal(const std::shared_ptr<Renewal>& renewal, const Expected<QJsonObject, GoogleOAuthFailure>& response);
    // Under the lock.
    Expected<Ok, SealedFileError> writeLocked(const GoogleAdsGrantRecord& record);
    bool writableLocked();
    void noteWriteLocked(const Expected<Ok, SealedFileError>& written);
    void notify();
    std::shared_ptr<PinnedHttpClient> transport();
    static void deliver(std::vector<Waiter> waiters, const Answer& answer);

    Options m_options;
    const SealedJSONFile<GoogleAdsGrantRecord> m_file;
    mutable std::mutex m_lock;
    std::optional<GoogleAdsGrantRecord> m_record;
    std::shared_ptr<Renewal> m_renewal;
    std::shared_ptr<PinnedHttpClient> m_transport;
    std::optional<QString> m_saveProblem;
    bool m_loadWasDamaged = false;
    bool m_readOnly = false;
    quint64 m_generation = 0; // counts connects begun and grants forgotten
    std::function<void()> m_observer;
    // Renewals answered after the store went check this first.
    const std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};

} // namespace qv
