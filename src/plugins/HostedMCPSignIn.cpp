/*
 * Signs a hosted plugin in through the browser, and later rebuilds its authoriser from the stored
 * token. connectHostedMCPOAuth starts a receiver for the redirect, then connects an MCP client
 * whose authoriser calls openAndWait when it needs the user. Once connected, it lists tools, and
 * keepToken copies the tokens from scratch storage to the plugin's store. These steps share one
 * SignInFlow, whose end() sends the reply and takes the client down. Cancelling sets a flag that
 * later steps read, so a cancelled sign-in is also answered through end().
 */
#include "HostedMCPSignIn.h"

#include "mcp/MCPClient.h"
#include "mcp/MCPStreamableHTTPTransport.h"
#include "plugins/PinnedMCPHTTPClient.h"
#include "plugins/PluginOAuthCallbackReceiver.h"
#include "plugins/PluginOAuthTokenStorage.h"

#include <QJsonDocument>
#include <QPointer>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace qv {

namespace {

const QString kClientName = QStringLiteral("Quorvantel One");

bool isHostedSignInPlugin(const QString& id) { return pluginConnectKind(id) == PluginConnectKind::hostedSignIn; }

// The sign-in's tokens until the sign-in has proved them: the plugin's own store is written
// only once tools were listed with them.
class ScratchTokens final : public MCPOAuthTokenStorage {
public:
    // Empty at the start, so a sign-in never begins with the token of an earlier connection.
    std::optional<MCPOAuthTokens> tokens;
    std::optional<MCPOAuthTokens> load() override { return tokens; }
    void save(const MCPOAuthTokens& value) override { tokens = value; }
    void clear() override { tokens.reset(); }
};

// Apollo alone gets the filtering selector; any other id takes the default one.
MCPOAuthScopeSelector scopeSelectorFor(const QString& id)
{
    if (id == QLatin1String("apollo"))
        return apolloGatewayScopeSelector;
    return defaultMCPScopeSelector;
}

// Builds the client used when the caller passes none. Its allowed hosts are computed from the card
// with the same settings that give the endpoint, so both have to come from one settings value.
std::shared_ptr<MCPHTTPClient> pinnedTo(const Plugin& card, const PluginEndpointSettings& settings)
{
    PluginPinnedHTTP::Policy policy;
    const QSet<QString> hosts = card.allowedHosts(settings);
    policy.allowedHosts = QStringList(hosts.begin(), hosts.end());
    return std::make_shared<PinnedMCPHTTPClient>(std::make_shared<PinnedHttpClient>(), policy);
}

// The state of one sign-in, shared by its asynchronous steps. It owns `context`, which owns the
// client, while the client's pending callbacks hold the flow; end() breaks that ring by giving up
// `context`.
struct SignInFlow {
    Plugin card;
    HostedMCPSignInOptions options;
    PluginConnectReply reply;
    std::shared_ptr<PluginOAuthTokenStore> store;
    std::shared_ptr<ScratchTokens> scratch = std::make_shared<ScratchTokens>();
    std::shared_ptr<PluginOAuthCallbackReceiver> receiver;
    // Created on the calling thread, so the queued work in end(), and with it the reply, runs
    // there.
    std::unique_ptr<QObject> context = std::make_unique<QObject>();
    MCPClient* client = nullptr; // owned by `context`
    // Set by the cancel function and read between steps; it doesn't interrupt a request that is
    // already under way.
    bool cancelled = false;
    bool ended = false;

    QString timedOut() const { return card.name + QStringLiteral(" sign-in timed out. Try connecting again."); }

    // The first outcome wins and later ones are dropped. `self` is captured by the queued call,
    // which keeps the flow alive until the reply has been made.
    void end(Expected<PluginAccount, PluginConnectionError> outcome, const std::shared_ptr<SignInFlow>& self)
    {
        if (ended)
            return;
        ended = true;
        // With the receiver taken out of the flow, a later openAndWait refuses instead of opening
        // a page, and a late cancel finds no wait to end.
        releaseWhenDone(std::exchange(receiver, nullptr));
        // The client goes when its own callbacks have returned, and the flow with it.
        QMetaObject::invokeMethod(
            context.get(),
            [self, outcome = std::move(outcome)]() mutable {
                auto finish = [self, outcome = std::move(outcome)]() mutable {
                    self->reply(std::move(outcome));
                    // Released first, so that the flow's destructor doesn't delete it a second
                    // time. Deletion is deferred because this can run inside a callback of the
                    // client, which is a child of `context`.
                    self->context.release()->deleteLater();
                };
                // A connected client is shut down before the reply; one that never connected, or
                // was never created, has nothing to close.
                if (self->client && self->client->isConnected())
                    self->client->disconnectFromServer(std::move(finish));
                else
                    finish();
            },
            Qt::QueuedConnection);
    }

    // Puts the card's name in front of the reason. For a card named Linear, a time-out reads
    // "Linear couldn't finish connecting: Linear sign-in timed out. Try connecting again."
    void fail(const QString& description, const std::shared_ptr<SignInFlow>& self)
    {
        end(unexpected(PluginConnectionError::rejected(card.name + QStringLiteral(" couldn't finish connecting: ") + description)), self);
    }
};

// The authoriser's way to the user: opens `url`, then hands `done` the redirect the receiver
// caught. Refusals go back as client errors, so they surface as the failure of the connection
// attempt and not as a separate reply.
void openAndWait(const std::shared_ptr<SignInFlow>& flow, const QUrl& url, std::function<void(Expected<QUrl, MCPClientError>)> done)
{
    const auto failure = [](const QString& message) { return unexpected(MCPClientError{MCPClientError::Kind::unauthorized, message, 0}); };
    // Checked before the browser opens, so a sign-in cancelled while the server was still being
    // asked shows no page.
    if (flow->cancelled || !flow->receiver)
        return done(failure(flow->timedOut()));
    if (!flow->options.openBrowser || !flow->options.openBrowser(url))
        return done(failure(QStringLiteral("Quorvantel couldn't open the ") + flow->card.name + QStringLiteral(" sign-in page.")));
    // The flow owns the receiver, so a strong pointer in the receiver's callback would make the
    // two keep each other alive.
    std::weak_ptr<SignInFlow> weak = flow;
    flow->receiver->waitForCallback(kHostedSignInTimeoutSeconds, [weak, done = std::move(done), failure](std::optional<QUrl> callback) {
        const auto flow = weak.lock();
        if (!flow)
            return;
        // A cancelled sign-in ends its wait with nothing, and is told so as a wait that ran out.
        if (!callback || flow->cancelled)
            return done(failure(flow->timedOut()));
        done(*callback);
    });
}

// Last step of a sign-in. The cancel flag and the token are checked before the save, since the
// save replaces the record of an earlier connection.
void keepToken(const std::shared_ptr<SignInFlow>& flow, const QList<QJsonObject>& tools)
{
    if (flow->cancelled)
        return flow->fail(flow->timedOut(), flow);
    if (!flow->scratch->tokens || flow->scratch->tokens->accessToken.isEmpty())
        return flow->fail(flow->card.name + QStringLiteral(" completed sign-in without returning a usable token."), flow);
    // Replacing the record keeps the issuing server the store already knew; the store's
    // lock covers the whole write.
    PluginOAuthTokenStorage(flow->store).save(*flow->scratch->tokens);
    // Read back because the label needs the store's own record type, not the tokens the authoriser
    // saved.
    const std::optional<PluginOAuthAccessToken> record = flow->store->load();
    if (!record)
        return flow->fail(flow->card.name + QStringLiteral(" completed sign-in without returning a usable token."), flow);
    flow->end(hostedMCPAccountLabel(tools, *record, flow->card), flow);
}

} // namespace

// Prepares the flow in a fixed order: store, receiver, authoriser, client. Early failures also go
// through end(), which queues its work, so the caller holds the cancel function before the reply
// arrives.
std::function<void()> connectHostedMCPOAuth(const Plugin& card, HostedMCPSignInOptions options, PluginConnectReply reply)
{
    auto flow = std::make_shared<SignInFlow>();
    flow->card = card;
    flow->options = std::move(options);
    flow->reply = std::move(reply);
    // Holds the flow weakly: a caller may keep this function after the sign-in is over without
    // keeping the flow alive, and calling it then does nothing.
    const auto cancel = [weak = std::weak_ptr<SignInFlow>(flow)] {
        if (const auto flow = weak.lock()) {
            flow->cancelled = true;
            if (flow->receiver)
                flow->receiver->finish(std::nullopt);
        }
    };

    // The kind of plugin is checked first, so no store is looked up for a card that can't sign in
    // this way. A wrong kind, no endpoint and no store all end in the same "not connectable"
    // error.
    const std::optional<QUrl> endpoint = isHostedSignInPlugin(card.id) ? card.remoteMCPURL(flow->options.settings) : std::nullopt;
    flow->store = endpoint && flow->options.tokenStores ? flow->options.tokenStores(card.id) : nullptr;
    if (!flow->store) {
        flow->end(unexpected(PluginConnectionError::notConnectable(card.name)), flow);
        return cancel;
    }

    flow->receiver = std::make_shared<PluginOAuthCallbackReceiver>(card.name, flow->options.sleep);
    // The redirect address comes from the running receiver, so this has to precede the OAuth
    // configuration that carries it.
    const auto redirect = flow->receiver->start();
    if (!redirect) {
        flow->end(unexpected(PluginConnectionError::rejected(redirect.error().description())), flow);
        return cancel;
    }

    // Read for its client ID alone; the old tokens are not passed on.
    const std::optional<PluginOAuthAccessToken> stored = flow->store->load();
    std::shared_ptr<MCPHTTPClient> http = flow->options.http ? flow->options.http : pinnedTo(card, flow->options.settings);

    MCPOAuthConfiguration oauth;
    oauth.endpoint = *endpoint;
    oauth.clientName = kClientName;
    oauth.clientID = stored ? stored->clientID.value_or(QString()) : QString();
    oauth.redirectURI = *redirect;
    // Weak, because the authoriser holding this delegate lives inside the client that the flow's
    // `context` owns.
    oauth.delegate = [weak = std::weak_ptr<SignInFlow>(flow)](const QUrl& url, std::function<void(Expected<QUrl, MCPClientError>)> done) {
        if (const auto flow = weak.lock())
            openAndWait(flow, url, std::move(done));
    };
    oauth.storage = flow->scratch;
    oauth.scopeSelector = scopeSelectorFor(card.id);
    oauth.refreshWindow = std::chrono::seconds(60);
    oauth.requestTimeout = std::chrono::seconds(45);

    MCPStreamableHTTPOptions transport;
    transport.endpoint = endpoint->toString(QUrl::FullyEncoded);
    transport.requestTimeout = std::chrono::seconds(45);
    // A request's whole-time bound spans the sign-in that its 401 starts, browser wait
    // included, so it has that wait on top of its own 180 seconds.
    transport.resourceTimeout = std::chrono::seconds(180 + qint64(kHostedSignInTimeoutSeconds));
    transport.firstEventTimeout = std::chrono::seconds(10);
    // The authoriser and the transport share one HTTP client, so a host limit set on it covers
    // token requests as well as MCP traffic.
    transport.authorizer = std::make_shared<MCPOAuthAuthorizer>(http, std::move(oauth));
    flow->client = new MCPClient({kClientName, flow->options.appVersion},
                                 std::make_unique<MCPStreamableHTTPTransport>(http, std::move(transport)), flow->context.get());

    // The strong capture keeps the flow alive from here on, as the cancel function and the
    // delegate hold it weakly.
    flow->client->connectToServer([flow](Expected<MCPInitializeResult, MCPClientError> connected) {
        if (!connected)
            return flow->fail(flow->cancelled ? flow->timedOut() : connected.error().message, flow);
        if (flow->cancelled)
            return flow->fail(flow->timedOut(), flow);
        // Asks for the first page without a cursor. Later pages are not fetched, so the count in
        // the account label is that of this page.
        flow->client->listTools(std::nullopt, [flow](Expected<MCPToolsPage, MCPClientError> page) {
            if (!page)
                return flow->fail(page.error().message, flow);
            keepToken(flow, page->tools);
        });
    });
    return cancel;
}

// Sets neither a delegate nor a redirect address, so there is no way to open a browser from here.
// Storage is the plugin's own store, without a scratch copy, so refreshed tokens are written
// straight to it.
Expected<std::shared_ptr<MCPOAuthAuthorizer>, PluginGatewayError> makeHostedMCPAuthorizer(
    const QString& pluginID, std::shared_ptr<MCPHTTPClient> http, const PluginConnectionStore::TokenStoreLookup& tokenStores,
    const PluginEndpointSettings& settings)
{
    const auto& catalog = Plugin::catalog();
    const auto card = std::find_if(catalog.begin(), catalog.end(), [&](const Plugin& plugin) { return plugin.id == pluginID; });
    const QString name = card == catalog.end() ? QStringLiteral("This plugin") : card->name;
    const auto reconnect = unexpected(PluginGatewayError::unavailable(name + QStringLiteral(" needs to be connected again on the Plugins screen.")));
    // Has to come before the lookups below: `card` can't be dereferenced at the end of the
    // catalogue, and calling an empty std::function throws.
    if (card == catalog.end() || !tokenStores)
        return reconnect;
    const std::shared_ptr<PluginOAuthTokenStore> store = tokenStores(pluginID);
    if (!store)
        return reconnect;
    const std::optional<PluginOAuthAccessToken> record = store->load();
    const std::optional<QUrl> endpoint = card->remoteMCPURL(settings);
    if (!record || !isHostedSignInPlugin(pluginID) || !endpoint)
        return reconnect;

    MCPOAuthConfiguration oauth;
    oauth.endpoint = *endpoint;
    oauth.clientName = kClientName;
    oauth.clientID = record->clientID.value_or(QString());
    oauth.storage = std::make_shared<PluginOAuthTokenStorage>(store);
    oauth.scopeSelector = scopeSelectorFor(pluginID);
    oauth.refreshWindow = std::chrono::seconds(60);
    return std::make_shared<MCPOAuthAuthorizer>(http ? std::move(http) : pinnedTo(*card, settings), std::move(oauth));
}

// Takes the first source that offers scopes, in the order challenge, resource, server, and never
// merges them. Offered "contacts_read purchase_write accounts_read contacts_read", it returns
// "accounts_read contacts_read".
Expected<QString, QString> apolloGatewayScopeSelector(const std::optional<MCPAuthChallenge>& challenge, const MCPProtectedResourceMetadata* resource,
                                   const MCPAuthorizationServerMetadata& server)
{
    static const QStringList blocked = {QStringLiteral("purchase"),        QStringLiteral("data_source"),
                                        QStringLiteral("website_visitor"), QStringLiteral("domain_tracker"),
                                        QStringLiteral("install_script"),  QStringLiteral("send_install_email")};
    QStringList offered;
    const QString challenged = challenge ? challenge->parameter(QStringLiteral("scope")) : QString();
    if (!challenged.trimmed().isEmpty())
        offered = challenged.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    else if (resource && !resource->scopesSupported.isEmpty())
        offered = resource->scopesSupported;
    else
        offered = server.scopesSupported;
    QSet<QString> chosen;
    for (const QString& scope : offered) {
        // Blocked words match anywhere in a scope and in any case, so "Read_Data_Sources" is
        // dropped for "data_source". Scopes that pass keep their own spelling.
        const QString lower = scope.toLower();
        if (std::none_of(blocked.begin(), blocked.end(), [&](const QString& word) { return lower.contains(word); }))
            chosen.insert(scope);
    }
    if (chosen.isEmpty())
        return unexpected(kApolloNoScopeText);
    // A QSet has no fixed order; sorting gives the same request for the same offer.
    QStringList sorted(chosen.begin(), chosen.end());
    sorted.sort();
    return sorted.join(u' ');
}

PluginAccount hostedMCPAccountLabel(const QList<QJsonObject>& tools, const PluginOAuthAccessToken& record, const Plugin& card)
{
    // The seven keep the label a restored connection shows; Higgsfield names its account.
    QString label = isHostedSignInPlugin(card.id) ? defaultAccount(card).label : card.name;
    // A token that isn't a readable JWT, or names no address, leaves the default label in place.
    if (card.id == QLatin1String("higgsfield"))
        label = accountEmailFromJWT(record.value).value_or(label);
    return {label, QString::number(tools.size()) + QStringLiteral(" tools available through Quorvantel")};
}

// Decodes the second dot-separated piece as JSON. Each failure on the way gives nothing, which
// leaves the caller its fallback label.
std::optional<QString> accountEmailFromJWT(const QString& token)
{
    const QStringList pieces = token.split(u'.', Qt::SkipEmptyParts);
    if (pieces.size() < 2)
        return std::nullopt;
    QString payload = pieces[1];
    // JWTs use the URL-safe Base64 alphabet without padding, so both are turned back into the
    // standard form. A payload of 18 characters gets two "=" and becomes 20.
    payload.replace(u'-', u'+').replace(u'_', u'/');
    while (payload.size() % 4 != 0)
        payload += u'=';
    const auto decoded = QByteArray::fromBase64Encoding(payload.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // Latin-1 would turn a character outside it into "?", which Base64 refuses anyway.
    if (!decoded || !std::all_of(payload.cbegin(), payload.cend(), [](QChar c) { return c.unicode() < 0x80; }))
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(*decoded);
    if (!document.isObject())
        return std::nullopt;
    const QJsonObject claims = document.object();
    QJsonValue candidate = claims.value(QLatin1String("email"));
    // The second claim is tried only when "email" is missing or not a string. An "email" string
    // without "@" gives nothing, even if "preferred_username" holds an address.
    if (!candidate.isString())
        candidate = claims.value(QLatin1String("preferred_username"));
    if (!candidate.isString() || !candidate.toString().contains(u'@'))
        return std::nullopt;
    return candidate.toString();
}

} // namespace qv
