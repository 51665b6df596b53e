/*
 * Connects a Google Ads account: signs in, lists the customer accounts the new grant can reach,
 * and only then hands the finished record to the token store. connectGoogleAds takes a ticket from
 * the store and starts a thread, on which run chains the request's two steps through callbacks
 * that share one ConnectFlow. Every outcome leaves through ConnectFlow::finish, which queues the
 * answer to the caller's object and then winds the thread down. The remaining functions build the
 * two steps and turn failures and customer ids into what the user is shown.
 */
#include "plugins/vendors/GoogleAdsConnect.h"

#include "plugins/vendors/GoogleAdsRESTPlugin.h"
#include "plugins/vendors/GoogleAdsTokenStore.h"

#include <QJsonDocument>
#include <QMetaObject>
#include <QPointer>
#include <QThread>

namespace qv {

namespace {

const QString kService = QStringLiteral("Google Ads");

// The new grant's tokens while it is held aside: its own access token, fresh from the
// sign-in, and no manager account.
class HeldGrantTokens final : public GoogleAdsAccessTokenProviding {
public:
    // Holds copies, so the account listing can authenticate before anything of the new grant has
    // been given to the store. accessToken answers at once, inside the call, and never refreshes.
    HeldGrantTokens(QString accessToken, QString developerToken)
        : m_accessToken(std::move(accessToken))
        , m_developerToken(std::move(developerToken))
    {
    }
    void accessToken(Done done) override { done(m_accessToken); }
    Expected<QString, PluginGatewayError> developerToken() const override { return m_developerToken; }
    std::optional<QString> loginCustomerID() const override { return std::nullopt; }

private:
    QString m_accessToken;
    QString m_developerToken;
};

// Sign-in failures are a variant: an OAuth error is reduced to a rejection carrying its
// description, while any other alternative passes through with its type intact, so describe and
// connectionError can still tell it apart.
GoogleAdsConnectFailure signInFailure(const GoogleOAuthFailure& failure)
{
    return std::visit(
        [](const auto& error) -> GoogleAdsConnectFailure {
            using Error = std::decay_t<decltype(error)>;
            if constexpr (std::is_same_v<Error, GoogleOAuthError>)
                return PluginConnectionError::rejected(error.description());
            else
                return error;
        },
        failure);
}

PluginConnectionError rejected(const QString& text)
{
    return PluginConnectionError::rejected(text);
}

// An empty string counts as absent, so a setting that is present but blank is refused before the
// browser sign-in starts.
bool missing(const std::optional<QString>& text)
{
    return !text || text->isEmpty();
}

// Groups a ten-character id as 3-3-4: 1234567890 becomes 123-456-7890. An id of any other length
// is shown unchanged.
QString shownCustomerID(const QString& id)
{
    if (id.size() != 10)
        return id;
    return id.left(3) + u'-' + id.mid(3, 3) + u'-' + id.mid(6);
}

// One connect on its own thread. `worker` lives there; everything but the answer runs on it.
struct ConnectFlow : std::enable_shared_from_this<ConnectFlow> {
    // Kept for the whole flow because the callbacks still read the steps, clock, developer token
    // and store after run has returned.
    GoogleAdsConnectRequest request;
    QThread* thread = nullptr;
    QObject* worker = nullptr;
    // Turns null when the caller's object is destroyed. The flow does not stop for that: a grant
    // can still be adopted, and only the answer is dropped.
    QPointer<QObject> caller;
    // Empty once an answer has been given, which is how finish recognises a second call.
    GoogleAdsConnectDone<PluginAccount> done;
    // The store's disconnects when the user asked to connect: one after that wins.
    quint64 ticket = 0;

    // Only the first call has an effect. The answer is queued, so it runs on the caller's thread
    // and not on the worker's, and the thread is wound down even when the caller is gone.
    void finish(Expected<PluginAccount, GoogleAdsConnectFailure> result)
    {
        if (!done)
            return;
        if (caller) {
            QMetaObject::invokeMethod(
                caller, [done = std::move(done), result = std::move(result)] { done(result); }, Qt::QueuedConnection);
        }
        // Cleared explicitly because a moved-from function object need not test as empty, and when
        // the caller is gone nothing was moved at all.
        done = nullptr;
        // The steps and their HTTP clients end here, on this thread, once the step that
        // answered has returned: the last copy of a completion may be dropped on a client's
        // own network thread, which cannot end itself.
        QMetaObject::invokeMethod(
            worker,
            [self = shared_from_this()] {
                self->request = {};
                self->thread->quit();
            },
            Qt::QueuedConnection);
    }

    void fail(GoogleAdsConnectFailure failure) { finish(unexpected(std::move(failure))); }
};

// Checks everything that can be known to be lacking before opening a sign-in, then goes sign-in,
// account list, adoption. Each failure returns through fail, so nothing reaches the store unless
// both steps succeeded and at least one account was listed.
void run(const std::shared_ptr<ConnectFlow>& flow)
{
    const GoogleAdsConnectRequest& request = flow->request;
    if (missing(request.clientID) || !request.tokens || !request.steps.signIn || !request.steps.listAccounts)
        return flow->fail(rejected(kGoogleAdsNotConfiguredText));
    if (missing(request.developerToken))
        return flow->fail(rejected(kGoogleAdsNoDeveloperTokenText));

    request.steps.signIn(*request.clientID, request.clientSecret, flow->worker, [flow](Expected<GoogleOAuthGrant, GoogleOAuthFailure> grant) {
        if (!grant)
            return flow->fail(signInFailure(grant.error()));
        GoogleAdsGrantRecord record;
        record.schemaVersion = 1;
        record.refreshToken = grant->refreshToken;
        record.accessToken = grant->accessToken;
        record.expiresAt = grant->expiresAt;
        record.needsReauth = false;
        record.connectedAt = flow->request.clock();
        // The developer token can be dereferenced here because run refused a missing one before it
        // began the sign-in.
        auto held = std::make_shared<HeldGrantTokens>(grant->accessToken, *flow->request.developerToken);
        flow->request.steps.listAccounts(held, flow->worker, [flow, record](Expected<QStringList, GoogleAdsConnectFailure> ids) mutable {
            if (!ids)
                return flow->fail(ids.error());
            if (ids->isEmpty())
                return flow->fail(rejected(kGoogleAdsNoAccountsText));
            auto [label, detail] = googleAdsAccountLabel(*ids);
            record.label = label;
            record.detail = detail;
            record.customerIDs = *ids;
            record.loginCustomerID = std::nullopt;
            // The ticket was drawn before the sign-in began, so the store can set this grant
            // against a disconnect made in the meantime. A refused adoption is reported as a
            // failed connect.
            const auto adopted = flow->request.tokens->adoptRecord(record, flow->ticket);
            if (!adopted)
                return flow->fail(rejected(googleAdsSaveProblemText(adopted.error())));
            flow->finish(PluginAccount{label, detail});
        });
    });
}

} // namespace

QString describe(const GoogleAdsConnectFailure& failure)
{
    return describeFailure(failure);
}

// A connection error is returned as it is; every other kind becomes an unreachable error that
// keeps only the described text.
PluginConnectionError connectionError(const GoogleAdsConnectFailure& failure)
{
    if (const auto* own = std::get_if<PluginConnectionError>(&failure))
        return *own;
    return PluginConnectionError::unreachable(describe(failure));
}

// An absent or blank setting gives an empty string, which googleAdsSignInStep answers with a
// not-configured error when the step is called.
QString googleAdsOAuthScope(const BundleSettings& bundle)
{
    return bundle.text(QStringLiteral("QVOneGoogleAdsOAuthScope")).value_or(QString()).trimmed();
}

GoogleAdsConnectSteps::SignIn googleAdsSignInStep(GoogleOAuth::SignIn base, QString scope)
{
    // Made here, so the connect that holds the step decides where the client ends.
    if (!base.transport)
        base.transport = std::make_shared<PinnedHttpClient>();
    return [base = std::move(base), scope = std::move(scope)](const QString& clientID, const std::optional<QString>& clientSecret,
                                                              QObject* context, GoogleOAuth::Done<GoogleOAuthGrant> done) {
        if (scope.isEmpty())
            return done(unexpected(GoogleOAuthFailure(GoogleOAuthError::notConfigured(kGoogleAdsNotConfiguredText))));
        // Copied on each call, so the step can be used again and one connect's client id and
        // secret do not stay in the captured base. The copies still share one transport.
        GoogleOAuth::SignIn signIn = base;
        signIn.clientID = clientID;
        signIn.clientSecret = clientSecret;
        signIn.scopes = {scope};
        signIn.displayName = kService;
        GoogleOAuth::authorize(std::move(signIn), context, std::move(done));
    };
}

// Status 200 or 201 is read as a list of ids. Any other status becomes a rejection with the
// message found in the body, or a general one naming the status, such as "Google Ads returned HTTP
// 503 while listing your accounts."
Expected<QStringList, GoogleAdsConnectFailure> readAccessibleCustomers(int status, const QByteArray& body)
{
    if (status == 200 || status == 201) {
        const auto answer = googleAdsSuccessBody(body);
        if (!answer)
            return unexpected(GoogleAdsConnectFailure(answer.error()));
        return accessibleCustomerIDs(*answer);
    }
    // A body that is no JSON object yields an empty object here, so an HTML error page does not
    // need a case of its own.
    const QJsonObject answer = QJsonDocument::fromJson(body).object();
    return unexpected(GoogleAdsConnectFailure(rejected(googleAdsErrorMessage(answer).value_or(
        QStringLiteral("Google Ads returned HTTP ") + QString::number(status) + QStringLiteral(" while listing your accounts.")))));
}

// The returned step reports three kinds of failure through the same callback: a URL that cannot be
// built, a request that brings no response, and a response that readAccessibleCustomers turns
// down.
GoogleAdsConnectSteps::ListAccounts listAccessibleCustomers(GoogleAdsAPI api, std::shared_ptr<PluginHTTPTransport> transport)
{
    return [api = std::move(api), transport = std::move(transport)](std::shared_ptr<GoogleAdsAccessTokenProviding> tokens,
                                                                    QObject* context, GoogleAdsConnectDone<QStringList> done) {
        const auto url = googleAdsURL(api, QStringLiteral("customers:listAccessibleCustomers"));
        if (!url)
            return done(unexpected(GoogleAdsConnectFailure(url.error())));
        const GoogleAdsRESTPlugin::Sender sender{std::move(tokens), transport, api.policy};
        sender.send(*url, "GET", std::nullopt, std::nullopt, context,
                    [done = std::move(done)](Expected<PinnedHttpResponse, PluginGatewayError> response) {
                        if (!response)
                            return done(unexpected(GoogleAdsConnectFailure(response.error())));
                        done(readAccessibleCustomers(response->status, response->body));
                    });
    };
}

// Returns the label and the detail line. One id gives "Google Ads 123-456-7890" and the bare
// number; five give "5 Google Ads accounts" and the first two numbers followed by " +3 more". The
// caller run has already refused an empty list.
std::pair<QString, QString> googleAdsAccountLabel(const QStringList& customerIDs)
{
    QStringList shown;
    for (const QString& id : customerIDs.mid(0, 2))
        shown.append(shownCustomerID(id));
    const qsizetype count = customerIDs.size();
    if (count == 1)
        return {QStringLiteral("Google Ads ") + shown.first(), shown.first()};
    QString detail = shown.join(QStringLiteral(", "));
    if (count > 2)
        detail += QStringLiteral(" +") + QString::number(count - 2) + QStringLiteral(" more");
    return {QString::number(count) + QStringLiteral(" Google Ads accounts"), detail};
}

// Lets the worker thread open a URL through an opener that must run on the context's thread. The
// worker waits for the result, so the context's thread has to keep its event loop running and must
// not itself wait for the connect. A missing context or opener counts as not opened.
GoogleOAuth::Opener openerOnThreadOf(QObject* context, GoogleOAuth::Opener opener)
{
    return [caller = QPointer<QObject>(context), opener = std::move(opener)](const QUrl& url) {
        if (!caller || !opener)
            return false;
        // A blocking queued call to the current thread would wait on itself forever, so this case
        // calls the opener directly.
        if (caller->thread() == QThread::currentThread())
            return opener(url);
        bool opened = false;
        // A receiver that goes before it runs this releases the wait unanswered.
        QMetaObject::invokeMethod(caller, [&opened, &opener, &url] { opened = opener(url); }, Qt::BlockingQueuedConnection);
        return opened;
    };
}

void connectGoogleAds(GoogleAdsConnectRequest request, QObject* context, GoogleAdsConnectDone<PluginAccount> done)
{
    auto flow = std::make_shared<ConnectFlow>();
    flow->request = std::move(request);
    flow->caller = context;
    flow->done = std::move(done);
    // Drawn before the thread starts, so a disconnect made while the sign-in is open counts as
    // later. Without a store the ticket stays 0 and run rejects the request.
    if (flow->request.tokens)
        flow->ticket = flow->request.tokens->beginConnect();
    flow->thread = new QThread;
    flow->thread->setObjectName(QStringLiteral("ai.quorvantel.one.googleads-connect"));
    // Created without a parent, since Qt does not move an object that has one to another thread.
    flow->worker = new QObject;
    flow->worker->moveToThread(flow->thread);
    // The worker is deleted as its own thread finishes. The QThread object belongs to the thread
    // that called this function, so its deletion needs that thread's event loop.
    QObject::connect(flow->thread, &QThread::finished, flow->worker, &QObject::deleteLater);
    QObject::connect(flow->thread, &QThread::finished, flow->thread, &QObject::deleteLater);
    flow->thread->start();
    QMetaObject::invokeMethod(flow->worker, [flow] { run(flow); }, Qt::QueuedConnection);
}

} // namespace qv
