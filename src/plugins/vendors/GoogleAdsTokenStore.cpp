/*
 * Holds one Google Ads sign-in in memory and in a sealed file, and hands out access tokens,
 * renewing them over OAuth when they run low. A caller's `accessToken` either answers from the
 * record or goes through `refreshAccessToken`, `finishRenewal` and `deliver`, with concurrent
 * callers sharing one request. A new sign-in takes a ticket from `beginConnect` and presents it to
 * `adoptRecord`, which refuses it if another connect or a `clear` came in between. `m_lock` guards
 * the record, the running renewal, the ticket counter and the save problem; the change observer is
 * called after it is released.
 */
#include "plugins/vendors/GoogleAdsTokenStore.h"

#include "app/store/JSONObjectReader.h"
#include "app/store/JSONObjectWriter.h"
#include "base/AppFlavor.h"
#include "plugins/PluginSealedRecord.h"

#include <QJsonArray>
#include <QMetaObject>

namespace qv {

namespace {

const QString kService = QStringLiteral("Google Ads");
// A token with this little life left is renewed before use.
constexpr qint64 kRenewalMarginSeconds = 60;

PluginGatewayError gatewayError(const GoogleOAuthFailure& failure)
{
    // A failure that already is a gateway error passes through unchanged; the other kinds are
    // turned into text and reported as unavailable.
    if (const auto* own = std::get_if<PluginGatewayError>(&failure))
        return *own;
    return PluginGatewayError::unavailable(describe(failure));
}

GoogleAdsTokenStore::Text bundleText(const BundleSettings& bundle, const char* key)
{
    // The settings are read when needed, so each use sees the build's value.
    return [values = bundle, key = QString::fromLatin1(key)]() -> std::optional<QString> {
        auto value = values.text(key);
        // An empty setting counts as absent, so `refreshAccessToken` needs to test only whether a
        // client id is there.
        if (!value || value->isEmpty())
            return std::nullopt;
        return value;
    };
}

} // namespace

QString googleAdsSaveProblemText(const SealedFileError& error)
{
    // The reason's own trailing full stops go, so the sentence ends in exactly one: "disk full..."
    // becomes "Couldn't save the Google Ads sign-in: disk full."
    QString reason = error.message.trimmed();
    while (reason.endsWith(u'.'))
        reason.chop(1);
    return QStringLiteral("Couldn't save the Google Ads sign-in: ") + reason + QStringLiteral(".");
}

Expected<GoogleAdsGrantRecord, JSONDecodeError> GoogleAdsGrantRecord::fromJSON(const QJsonValue& value)
{
    // The keys must match those `toJSON` writes, or a saved sign-in cannot be read back. Only
    // `loginCustomerID` may be absent.
    JSONObjectReader r(value);
    GoogleAdsGrantRecord record;
    record.schemaVersion = r.required<int>(u"schemaVersion");
    record.refreshToken = r.required<QString>(u"refreshToken");
    record.accessToken = r.required<QString>(u"accessToken");
    record.expiresAt = r.required<QDateTime>(u"expiresAt");
    record.label = r.required<QString>(u"label");
    record.detail = r.required<QString>(u"detail");
    record.loginCustomerID = r.optional<QString>(u"loginCustomerID");
    record.customerIDs = r.required<QList<QString>>(u"customerIDs");
    record.needsReauth = r.required<bool>(u"needsReauth");
    record.connectedAt = r.required<QDateTime>(u"connectedAt");
    return r.result(std::move(record));
}

QJsonValue GoogleAdsGrantRecord::toJSON() const
{
    JSONObjectWriter w;
    w.set(u"schemaVersion", schemaVersion);
    w.set(u"refreshToken", refreshToken);
    w.set(u"accessToken", accessToken);
    w.set(u"expiresAt", expiresAt);
    w.set(u"label", label);
    w.set(u"detail", detail);
    w.setOptional(u"loginCustomerID", loginCustomerID);
    w.set(u"customerIDs", QList<QString>(customerIDs));
    w.set(u"needsReauth", needsReauth);
    w.set(u"connectedAt", connectedAt);
    return w;
}

GoogleAdsTokenStore::Options GoogleAdsTokenStore::bundleOptions(QUrl directory, const BundleSettings& bundle)
{
    Options options;
    options.directory = std::move(directory);
    options.clientID = bundleText(bundle, "QVOneGoogleAdsClientID");
    options.clientSecret = bundleText(bundle, "QVOneGoogleAdsClientSecret");
    options.developerToken = bundleText(bundle, "QVOneGoogleAdsDeveloperToken");
    options.oauth = GoogleOAuthSettings::fromBundle(bundle);
    return options;
}

GoogleAdsTokenStore::GoogleAdsTokenStore(Options options)
    : m_options(std::move(options))
    , m_file{m_options.directory, QString::fromLatin1(fileName)}
{
    // `m_file` above is built from `m_options.directory` because `options` has already been moved
    // from. Loading happens here once; a read-only result makes later writes go through the
    // recheck in `writableLocked`.
    auto loaded = loadPluginSealedRecord(m_file);
    m_record = std::move(loaded.document);
    m_loadWasDamaged = loaded.damaged;
    m_readOnly = loaded.readOnly;
}

std::shared_ptr<GoogleAdsTokenStore> GoogleAdsTokenStore::shared()
{
    // Made on first use and kept until the process ends. A missing support directory gives null,
    // and that null is kept too, so callers must check for it.
    static const std::shared_ptr<GoogleAdsTokenStore> store = []() -> std::shared_ptr<GoogleAdsTokenStore> {
        const auto folder = AppFlavor::current().supportDirectory();
        if (!folder)
            return nullptr;
        return std::make_shared<GoogleAdsTokenStore>(bundleOptions(QUrl::fromLocalFile(*folder)));
    }();
    return store;
}

void GoogleAdsTokenStore::accessToken(Done done)
{
    std::optional<GoogleAdsGrantRecord> grant = record();
    // A grant marked `needsReauth` fails here without a request, until a successful sign-in or
    // save replaces it.
    if (!grant || grant->needsReauth)
        return done(unexpected(PluginGatewayError::unavailable(kGoogleAdsReconnectPluginsText)));
    const QDateTime now = m_options.clock();
    // With 61 seconds left the stored token is returned at once; with exactly 60 it is renewed. In
    // the first case `done` runs before this method returns, in the second usually later from the
    // event loop.
    if (!grant->accessToken.isEmpty() && now.secsTo(grant->expiresAt) > kRenewalMarginSeconds)
        return done(grant->accessToken);
    refreshAccessToken(*grant, std::move(done));
}

Expected<QString, PluginGatewayError> GoogleAdsTokenStore::developerToken() const
{
    // An unset reader and an empty token are treated alike: both give the missing-token error.
    const std::optional<QString> token = m_options.developerToken ? m_options.developerToken() : std::nullopt;
    if (!token || token->isEmpty())
        return unexpected(PluginGatewayError::unavailable(kGoogleAdsNoDeveloperTokenText));
    return *token;
}

std::optional<QString> GoogleAdsTokenStore::loginCustomerID() const
{
    std::lock_guard lock(m_lock);
    // No grant and a grant without this id look the same to the caller.
    return m_record ? m_record->loginCustomerID : std::nullopt;
}

std::shared_ptr<PinnedHttpClient> GoogleAdsTokenStore::transport()
{
    std::lock_guard lock(m_lock);
    // Created on first need and then reused, so requests share one client; one supplied in the
    // options takes precedence.
    if (!m_transport)
        m_transport = m_options.transport ? m_options.transport : std::make_shared<PinnedHttpClient>();
    return m_transport;
}

void GoogleAdsTokenStore::refreshAccessToken(const GoogleAdsGrantRecord& grant, Done done)
{
    // The answer comes back on this thread through a context of its own.
    auto* context = new QObject;
    std::shared_ptr<Renewal> renewal;
    QMap<QString, QString> form;
    {
        std::lock_guard lock(m_lock);
        // A renewal is already running, so this caller only joins its list. Three calls during one
        // renewal send one request and get three answers. Checking and joining under the lock
        // keeps a waiter from being added after `finishRenewal` has emptied the list.
        if (m_renewal) {
            m_renewal->waiters.push_back({context, std::move(done)});
            return;
        }
        const std::optional<QString> clientID = m_options.clientID ? m_options.clientID() : std::nullopt;
        if (!clientID) {
            delete context;
            return done(unexpected(PluginGatewayError::unavailable(kGoogleAdsNotConfiguredText)));
        }
        renewal = std::make_shared<Renewal>();
        // Remembers which grant was sent, so `finishRenewal` can tell whether the record still
        // holds the same one.
        renewal->refreshToken = grant.refreshToken;
        renewal->waiters.push_back({context, std::move(done)});
        m_renewal = renewal;
        form = {{QStringLiteral("client_id"), *clientID},
                {QStringLiteral("grant_type"), QStringLiteral("refresh_token")},
                {QStringLiteral("refresh_token"), grant.refreshToken}};
        // The secret is optional: without one the form goes out with no `client_secret` field at
        // all.
        if (const auto secret = m_options.clientSecret ? m_options.clientSecret() : std::nullopt; secret && !secret->isEmpty())
            form.insert(QStringLiteral("client_secret"), *secret);
    }
    // `transport` takes `m_lock` itself, so it is called after the block above has released it.
    const std::shared_ptr<PinnedHttpClient> client = transport();
    // The callback's copy of `client` keeps the transport alive until the answer arrives. The weak
    // `m_alive` tells whether the store still exists; if not, the waiters are answered without
    // touching its members.
    GoogleOAuth::postTokenForm(form, *client, kService, m_options.oauth, context,
                               [this, alive = std::weak_ptr<int>(m_alive), renewal,
                                client](Expected<QJsonObject, GoogleOAuthFailure> response) {
                                   if (alive.lock())
                                       return finishRenewal(renewal, response);
                                   // The store is gone, and its grant with it.
                                   deliver(std::move(renewal->waiters),
                                           unexpected(PluginGatewayError::unavailable(kGoogleAdsReconnectPluginsText)));
                               });
}

void GoogleAdsTokenStore::finishRenewal(const std::shared_ptr<Renewal>& renewal,
                                        const Expected<QJsonObject, GoogleOAuthFailure>& response)
{
    // This default stands when the server answers successfully but sends no access token.
    Answer answer = unexpected(PluginGatewayError::unavailable(kGoogleAdsReconnectPluginsText));
    std::vector<Waiter> waiters;
    bool changed = false;
    {
        std::lock_guard lock(m_lock);
        waiters = std::move(renewal->waiters);
        renewal->waiters.clear();
        const bool current = m_renewal == renewal;
        // `adoptRecord` and `clear` drop `m_renewal`, so a late answer may find a newer renewal
        // there, which must be left running.
        if (current)
            m_renewal.reset();
        // Only the grant that was sent is touched: a cleared store or a new grant stays as it is.
        const bool sameGrant = current && m_record && m_record->refreshToken == renewal->refreshToken;
        const QString access = response ? response->value(QLatin1String("access_token")).toString() : QString();
        // Two cases mean the grant no longer works: an answer without an access token, and an
        // OAuth error of kind `needsReauth`. Other failures, such as a lost connection, leave the
        // record as it is, so a later call can try again.
        const bool refused = (response && access.isEmpty())
            || (!response && std::holds_alternative<GoogleOAuthError>(response.error())
                && std::get<GoogleOAuthError>(response.error()).kind() == GoogleOAuthError::Kind::needsReauth);
        if (refused) {
            if (!response)
                answer = unexpected(PluginGatewayError::unavailable(describe(response.error())));
            if (sameGrant) {
                // The mark is written to the file as well, so after a restart the store still asks
                // for a new sign-in instead of sending the refused token again.
                m_record->needsReauth = true;
                m_record->accessToken.clear();
                noteWriteLocked(writeLocked(*m_record));
                changed = true;
            }
        } else if (!response) {
            answer = unexpected(gatewayError(response.error()));
        } else if (!current && !m_record) {
            // Disconnected while the renewal ran: its token belongs to no grant any more.
            answer = unexpected(PluginGatewayError::unavailable(kGoogleAdsReconnectPluginsText));
        } else {
            answer = access;
            if (sameGrant) {
                const QJsonValue refresh = response->value(QLatin1String("refresh_token"));
                m_record->accessToken = access;
                // A renewal answer may leave out the refresh token; the one in use is then kept.
                if (refresh.isString())
                    m_record->refreshToken = refresh.toString();
                m_record->expiresAt = GoogleOAuth::expiryDate(*response, m_options.clock());
                m_record->needsReauth = false;
                noteWriteLocked(writeLocked(*m_record));
                changed = true;
            }
        }
    }
    // `notify` locks `m_lock`, so it has to wait until the block above has ended.
    if (changed)
        notify();
    deliver(std::move(waiters), answer);
}

void GoogleAdsTokenStore::deliver(std::vector<Waiter> waiters, const Answer& answer)
{
    for (Waiter& waiter : waiters) {
        QObject* context = waiter.context;
        if (!context)
            continue;
        // Queued even when already on the context's thread, so `done` runs from that thread's
        // event loop and never inside the code that finished the renewal. `deleteLater` only
        // schedules the deletion, so the context outlives the call to `done`.
        QMetaObject::invokeMethod(
            context,
            [context, done = std::move(waiter.done), answer] {
                context->deleteLater();
                done(answer);
            },
            Qt::QueuedConnection);
    }
}

Expected<Ok, SealedFileError> GoogleAdsTokenStore::saveRecord(const GoogleAdsGrantRecord& record)
{
    Expected<Ok, SealedFileError> written = Ok{};
    {
        std::lock_guard lock(m_lock);
        // Memory takes the record even if the write then fails: the sign-in works for this
        // session, and `saveProblem` reports that it is not on disk. `adoptRecord` does the
        // opposite and writes first.
        m_record = record;
        m_loadWasDamaged = false;
        written = writeLocked(*m_record);
        noteWriteLocked(written);
    }
    notify();
    return written;
}

quint64 GoogleAdsTokenStore::beginConnect()
{
    std::lock_guard lock(m_lock);
    // Each new ticket makes the earlier ones stale, so of two overlapping sign-ins only the later
    // can be adopted.
    return ++m_generation;
}

Expected<bool, SealedFileError> GoogleAdsTokenStore::adoptRecord(const GoogleAdsGrantRecord& record, quint64 ticket)
{
    {
        std::lock_guard lock(m_lock);
        // If `beginConnect` returned 5 and `clear` then raised the counter to 6, ticket 5 gives
        // false and nothing changes. False means outdated, while a failed write comes back as an
        // error.
        if (m_generation != ticket)
            return false;
        // The file is replaced whole or not at all, so a failed write leaves the earlier grant
        // working from memory and from disk alike.
        if (auto written = writeLocked(record); !written)
            return unexpected(written.error());
        m_record = record;
        // A renewal of the earlier grant must not hand its token to callers of this one.
        m_renewal.reset();
        m_loadWasDamaged = false;
        m_saveProblem.reset();
    }
    notify();
    return true;
}

Expected<Ok, SealedFileError> GoogleAdsTokenStore::clear()
{
    Expected<Ok, SealedFileError> removed = Ok{};
    {
        std::lock_guard lock(m_lock);
        // Makes the ticket of a sign-in still in progress stale, so it cannot bring back a grant
        // the user has just removed.
        ++m_generation;
        m_record.reset();
        m_renewal.reset();
        if (writableLocked())
            removed = m_file.remove();
        // A sign-in that is gone has nothing left to save.
        m_saveProblem.reset();
    }
    notify();
    return removed;
}

std::optional<GoogleAdsGrantRecord> GoogleAdsTokenStore::record() const
{
    std::lock_guard lock(m_lock);
    return m_record;
}

std::optional<QString> GoogleAdsTokenStore::saveProblem() const
{
    std::lock_guard lock(m_lock);
    return m_saveProblem;
}

std::optional<PluginGrantStatus> GoogleAdsTokenStore::grantStatus() const
{
    std::lock_guard lock(m_lock);
    if (!m_record)
        return std::nullopt;
    // An empty detail is passed on as no detail.
    PluginAccount account{m_record->label, m_record->detail.isEmpty() ? std::nullopt : std::optional<QString>(m_record->detail)};
    return PluginGrantStatus{std::move(account), m_record->needsReauth, m_saveProblem};
}

bool GoogleAdsTokenStore::loadWasDamaged() const
{
    std::lock_guard lock(m_lock);
    return m_loadWasDamaged;
}

void GoogleAdsTokenStore::setChangeObserver(std::function<void()> observer)
{
    std::lock_guard lock(m_lock);
    m_observer = std::move(observer);
}

void GoogleAdsTokenStore::notify()
{
    // The observer is copied under the lock and called outside it, so it can ask the store for its
    // new state. It runs on the thread that made the change.
    std::function<void()> observer;
    {
        std::lock_guard lock(m_lock);
        observer = m_observer;
    }
    if (observer)
        observer();
}

Expected<Ok, SealedFileError> GoogleAdsTokenStore::writeLocked(const GoogleAdsGrantRecord& record)
{
    // The caller must hold `m_lock`. While the store is read-only nothing is saved, which leaves
    // the damaged file in place.
    if (!writableLocked())
        return unexpected(SealedFileError::fileSystem(QStringLiteral("the damaged sign-in file could not be moved aside")));
    return m_file.save(record);
}

bool GoogleAdsTokenStore::writableLocked()
{
    // The file is checked again at each attempt while the store is read-only, so writing resumes
    // without a restart once the obstacle is gone.
    if (m_readOnly && pluginSealedRecordWritableAgain(m_file))
        m_readOnly = false;
    return !m_readOnly;
}

void GoogleAdsTokenStore::noteWriteLocked(const Expected<Ok, SealedFileError>& written)
{
    // A later successful write clears an earlier problem, so the text never outlives the failure
    // it describes.
    if (written)
        m_saveProblem.reset();
    else
        m_saveProblem = googleAdsSaveProblemText(written.error());
}

} // namespace qv
