#pragma once

#include "base/BundleSettings.h"
#include "base/CredentialStoreError.h"
#include "base/Expected.h"
#include "plugins/GoogleOAuth.h"
#include "plugins/PluginAccessTokens.h"
#include "plugins/PluginConnection.h"
#include "plugins/PluginGatewayError.h"
#include "plugins/PluginHTTPTransport.h"
#include "plugins/vendors/GoogleAdsRules.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <variant>

namespace qv {

class GoogleAdsTokenStore;

// Why connecting Google Ads failed: the connect's own refusal, or a failure of the Google
// Ads API, its pinned transport or the sign-in's random source, as that raised it.
using GoogleAdsConnectFailure = std::variant<PluginConnectionError, PluginGatewayError, CredentialStoreError>;
QString describe(const GoogleAdsConnectFailure& failure);
// What the Plugins screen is handed: a refusal as it is, anything else as unreachable with
// its own sentence.
PluginConnectionError connectionError(const GoogleAdsConnectFailure& failure);

template <class T>
using GoogleAdsConnectDone = std::function<void(Expected<T, GoogleAdsConnectFailure>)>;

inline const QString kGoogleAdsNoAccountsText = QStringLiteral(
    "That Google account can't reach any Google Ads accounts. Sign in with the account that manages your campaigns.");

// The two outside steps of a connect. Each answers once, on `context`'s thread.
struct GoogleAdsConnectSteps {
    // The browser sign-in: the client id and the optional secret give a grant.
    using SignIn = std::function<void(const QString& clientID, const std::optional<QString>& clientSecret, QObject* context,
                                      GoogleOAuth::Done<GoogleOAuthGrant> done)>;
    // The listing: with the new grant's tokens, the customer ids it reaches, in order.
    using ListAccounts = std::function<void(std::shared_ptr<GoogleAdsAccessTokenProviding> tokens, QObject* context,
                                            GoogleAdsConnectDone<QStringList> done)>;
    SignIn signIn;
    ListAccounts listAccounts;
};

// The real sign-in: Google's OAuth with the Google Ads scope, the page shown by `base`'s
// opener, over `base`'s transport and settings. The client id, secret, scope list and
// service name are filled in here.
GoogleAdsConnectSteps::SignIn googleAdsSignInStep(GoogleOAuth::SignIn base, QString scope);
// The build's Google Ads scope ("QVOneGoogleAdsOAuthScope"); empty when it gives none.
QString googleAdsOAuthScope(const BundleSettings& bundle = BundleSettings::main());

// The real listing: one GET of "customers:listAccessibleCustomers" below `api`, through
// `transport`, with the grant's access token and the developer token and no login customer.
GoogleAdsConnectSteps::ListAccounts listAccessibleCustomers(GoogleAdsAPI api, std::shared_ptr<PluginHTTPTransport> transport);
// How the listing reads an answer: 200 and 201 give the ids (a body that is not a JSON
// object is malformed), any other status is a refusal in Google's words when it has some.
Expected<QStringList, GoogleAdsConnectFailure> readAccessibleCustomers(int status, const QByteArray& body);

// The connection's label and detail for the listed ids (at least one): ten-digit ids are
// shown as 123-456-7890, the first two at most.
std::pair<QString, QString> googleAdsAccountLabel(const QStringList& customerIDs);

struct GoogleAdsConnectRequest {
    std::shared_ptr<GoogleAdsTokenStore> tokens;
    std::optional<QString> clientID;
    std::optional<QString> clientSecret; // never logged or shown
    std::optional<QString> developerToken; // never logged or shown
    GoogleAdsConnectSteps steps; // both required
    std::function<QDateTime()> clock = [] { return QDateTime::currentDateTimeUtc(); };
};

// Connects Google Ads: checks the build's client id and developer token, signs in, lists the
// accounts the new grant reaches and only then makes it the store's grant, labelled with
// those accounts. Until then the new grant is held aside, so a failed, refused or unsaved
// connect leaves an earlier grant, its file and its card as they were; a disconnect while
// it runs leaves no grant, though the connect still answers the account.
//
// The flow runs on a thread of its own (the sign-in's callback server and the sealed write
// included) and answers once on `context`'s thread, never once `context` is gone. The steps
// run on that thread too: a sign-in that shows a page hands its opener to
// `openerOnThreadOf` first.
void connectGoogleAds(GoogleAdsConnectRequest request, QObject* context, GoogleAdsConnectDone<PluginAccount> done);

// Runs `opener` on `context`'s thread and hands back its answer; false once `context` is
// gone. For flows whose own thread must not show a page itself.
GoogleOAuth::Opener openerOnThreadOf(QObject* context, GoogleOAuth::Opener opener);

} // namespace qv
