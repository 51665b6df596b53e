/*
 * Connects to one Shopify store through its Admin GraphQL API and runs a fixed set of tools on it.
 * A pasted "shop:token" is parsed into credentials and tried out with the shop query; a tool call
 * is classified, turned into GraphQL variables and posted with a prepared document. The tool index
 * ties the name table, the documents, the descriptors, the variables and the write reasons
 * together, so all of them must keep the same order. The host is checked before a request leaves
 * and again on the answer's final URL. Failures travel as a connection error or a gateway error,
 * and the difference decides how callers report them.
 */
#include "plugins/vendors/ShopifyPlugin.h"

#include "base/GraphemeText.h"
#include "plugins/PluginEndpointSettings.h"
#include "plugins/PluginRESTFrame.h"
#include "plugins/PluginToolNames.h"
#include "plugins/PluginToolPolicies.h"
#include "plugins/PluginUpstreams.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <limits>
#include <cmath>

namespace qv {

using namespace Qt::StringLiterals;

namespace {

const QString kBlockedText =
    u"Refunds, captures, billing charges, and deleting the shop, a theme, or staff are blocked in this release."_s;
const QString kUnexpectedHostText = u"Quorvantel refused a plugin request to an unexpected host."_s;
// Counted in bytes of UTF-8, not in characters; shopifyResult cuts its JSON text at this size.
constexpr qsizetype kResultByteLimit = 65536;

// A pinned client whose policy follows each request: the client has already checked the
// URL against its shop, and any redirect must stay on that shop below the API prefix.
class ShopPinnedTransport final : public PluginHTTPTransport {
public:
    ShopPinnedTransport(ShopifySettings settings, PinnedHttpConfiguration configuration)
        : m_settings(std::move(settings))
        , m_configuration(std::move(configuration))
    {
    }
    quint64 send(PinnedHttpRequest request, QObject* context, PinnedHttpClient::Completion done) override
    {
        // The client is made on the first send and reused afterwards, so a transport that is never
        // used opens nothing.
        if (!m_client)
            m_client = std::make_unique<PinnedHttpClient>(m_configuration);
        // The host has to be read before the request is moved into the client on the next line.
        const QString shop = QUrl(request.url, QUrl::StrictMode).host();
        return m_client->send(m_settings.policy(shop), std::move(request), context, std::move(done));
    }

private:
    ShopifySettings m_settings;
    PinnedHttpConfiguration m_configuration;
    std::unique_ptr<PinnedHttpClient> m_client;
};

} // namespace

// ---- Settings and credentials --------------------------------------------------------------

ShopifySettings ShopifySettings::fromEndpoints(const PluginEndpointSettings& endpoints)
{
    // A missing setting becomes an empty string. That closes the door rather than opening it:
    // isShopHost refuses every host without a suffix, and parse refuses every token without a
    // prefix.
    const auto text = [&](const char* name) { return endpoints.keyCheckText(PluginID::shopify, QString::fromLatin1(name)).value_or(QString()); };
    return {text("shopDomainSuffix"), text("adminTokenPrefix")};
}

const ShopifySettings& ShopifySettings::application()
{
    static const ShopifySettings settings = fromEndpoints(PluginEndpointSettings::shared());
    return settings;
}

// Accepts one plain label in front of the suffix. "acme" plus the suffix passes; "a.b" plus the
// suffix fails because a dot is not an allowed label character, and the bare suffix fails because
// the label is empty. The suffix comparison is case-sensitive, so parse lowers the shop first.
bool ShopifySettings::isShopHost(const QString& host) const
{
    // Every string ends with an empty string, so without the first test an unset suffix would let
    // through a host made of one label.
    if (shopSuffix.isEmpty() || !host.endsWith(shopSuffix))
        return false;
    const QString label = host.chopped(shopSuffix.size());
    if (label.isEmpty() || label.startsWith(u'-') || label.endsWith(u'-'))
        return false;
    // The ranges are spelled out because QChar's own letter test would also admit letters outside
    // ASCII, which could look like a different shop.
    for (QChar c : label) {
        const char16_t u = c.unicode();
        if (!((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '-'))
            return false;
    }
    return true;
}

// Does no checking of its own; the shop must already have passed isShopHost, or be compared after
// parsing as graphQL does.
QString ShopifySettings::endpoint(const QString& shop) const
{
    return u"https://"_s + shop + u"/admin/api/"_s + QLatin1String(kShopifyAPIVersion) + u"/graphql.json"_s;
}

// The prefix is wider than the endpoint: other paths below the same API version are allowed, other
// hosts and plain HTTP are not. The closing slash matters, since without it a longer version
// segment that merely starts the same would match.
PluginPinnedHTTP::Policy ShopifySettings::policy(const QString& shop) const
{
    PluginPinnedHTTP::Policy policy;
    policy.allowedHosts = {shop};
    policy.allowedPrefixes = {u"https://"_s + shop + u"/admin/api/"_s + QLatin1String(kShopifyAPIVersion) + u"/"_s};
    return policy;
}

QString ShopifySettings::rejectedKeyText() const
{
    return u"Shopify rejected this key. Use Settings \u2192 Apps \u2192 Develop apps \u2192 API credentials. Paste store"_s
        + shopSuffix + u":"_s + tokenPrefix + u"\u2026"_s;
}

QString ShopifySettings::badShopText() const
{
    return u"The shop must be a *"_s + shopSuffix + u" domain (for example acme"_s + shopSuffix + u")."_s;
}

Expected<ShopifyCredentials, PluginConnectionError> ShopifyCredentials::parse(const QString& text, const ShopifySettings& settings)
{
    QString rest = text.trimmed();
    if (rest.isEmpty())
        return unexpected(PluginConnectionError::emptySecret());
    if (rest.toLower().startsWith("http://"_L1))
        return unexpected(PluginConnectionError::rejected(u"Shopify shop URLs must use HTTPS."_s));
    if (rest.toLower().startsWith("https://"_L1))
        rest = rest.mid(8);
    const qsizetype colon = rest.indexOf(u':');
    if (colon < 0)
        return unexpected(PluginConnectionError::rejected(u"Paste the shop as store"_s + settings.shopSuffix + u":"_s
                                                          + settings.tokenPrefix + u"\u2026"_s));
    // Lower case is needed later: QUrl reports hosts in lower case, and both graphQL and
    // answeredByShop compare them with this value exactly.
    const QString shop = rest.left(colon).trimmed().toLower();
    const QString token = rest.mid(colon + 1).trimmed();
    if (shop.contains(u'/') || shop.contains(u'@') || shop.contains(u':') || !settings.isShopHost(shop))
        return unexpected(PluginConnectionError::rejected(settings.badShopText()));
    // The size test refuses the prefix on its own, with no token characters after it.
    if (settings.tokenPrefix.isEmpty() || !token.startsWith(settings.tokenPrefix) || token.size() <= settings.tokenPrefix.size())
        return unexpected(PluginConnectionError::rejected(u"The token must be an Admin API access token ("_s
                                                          + settings.tokenPrefix + u"\u2026)."_s));
    return ShopifyCredentials{shop, token};
}

// ---- Client --------------------------------------------------------------------------------

QString shopifyFailureText(const ShopifyFailure& failure)
{
    // The one lambda serves whichever error the variant holds, so a type added to ShopifyFailure
    // must offer description() too.
    return std::visit([](const auto& error) { return error.description(); }, failure);
}

ShopifyClient ShopifyClient::standard(const ShopifySettings& settings, PinnedHttpConfiguration configuration)
{
    // Client and transport get the same settings, so the policy checked in graphQL and the one
    // applied while sending are built alike.
    return {settings, std::make_shared<ShopPinnedTransport>(settings, std::move(configuration))};
}

// Folding case and dropping underscores makes one fragment cover several spellings: "themeDelete"
// and "THEME_DELETE" both become "themedelete". Queries are held to it as well, so a document that
// reads a "refunds" field is refused. The variables are not searched, which lets a product be
// titled "Refund guide".
bool isBlockedShopifyDocument(const QString& document)
{
    QString folded = document.toLower();
    folded.remove(u'_');
    for (const char* fragment : {"refund", "capture", "apppurchase", "appsubscription", "applicationcharge", "appusagerecord",
                                 "deleteshop", "staffdelete", "themedelete"}) {
        if (folded.contains(QLatin1String(fragment)))
            return true;
    }
    return false;
}

namespace {

// The final URL of an answer must still be the shop's, over HTTPS.
bool answeredByShop(const QString& url, const QString& shop)
{
    const QUrl parsed(url, QUrl::StrictMode);
    // The host must match exactly, and an answer without a URL counts as not coming from the shop.
    return !url.isEmpty() && parsed.isValid() && parsed.scheme().compare("https"_L1, Qt::CaseInsensitive) == 0
        && parsed.host() == shop;
}

// Turns an answer into its "data" object or a failure. The host is checked first, so neither the
// status nor the body of an answer from elsewhere is interpreted.
Expected<QJsonObject, ShopifyFailure> readAnswer(const PinnedHttpResponse& response, const QString& shop, const ShopifySettings& settings)
{
    using Failure = ShopifyFailure;
    const auto rejected = [](const QString& text) { return unexpected(Failure(PluginConnectionError::rejected(text))); };
    if (!answeredByShop(response.url, shop))
        return rejected(kUnexpectedHostText);
    const int status = response.status;
    // This case and the server errors below are reported as unreachable, not rejected, so a
    // passing problem does not tell the user that the key is bad.
    if (status == 429)
        return unexpected(Failure(PluginConnectionError::unreachable(u"Shopify asked Quorvantel to slow down. Try again in a moment."_s)));
    if (status >= 500)
        return unexpected(Failure(PluginConnectionError::unreachable(u"Shopify had a server error. Try again."_s)));
    // Whatever is left, such as 401, 404 or a redirect status, is reported as a rejected key.
    if (status != 200 && status != 201)
        return rejected(settings.rejectedKeyText());
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(response.body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return rejected(u"Shopify returned an unreadable response."_s);
    const QJsonObject object = document.object();
    // Once a "data" key exists it alone decides the outcome: an object is returned without looking
    // at "errors", and null or another type is reported as a rejected key.
    if (object.contains(u"data"_s)) {
        const QJsonValue data = object.value(u"data"_s);
        if (data.isObject())
            return data.toObject();
        return rejected(settings.rejectedKeyText());
    }
    const QJsonValue errors = object.value(u"errors"_s);
    if (errors.isArray()) {
        const QJsonArray list = errors.toArray();
        // A message is quoted just when the whole list consists of objects, and the first one that
        // is a string wins. An empty list passes this test but yields no message, so the general
        // text is used.
        const bool allObjects = std::all_of(list.begin(), list.end(), [](const QJsonValue& entry) { return entry.isObject(); });
        if (allObjects) {
            for (const QJsonValue& entry : list) {
                const QJsonValue message = entry.toObject().value(u"message"_s);
                if (message.isString())
                    return rejected(u"Shopify rejected this key. "_s + message.toString());
            }
        }
    }
    return rejected(settings.rejectedKeyText());
}

} // namespace

// Posts one document and reports through done. The refusals before the send call done at once,
// before this method returns, so a caller must have its state ready beforehand; after that, done
// belongs to the transport's callback.
void ShopifyClient::graphQL(const ShopifyCredentials& credentials, const QString& document, const QJsonObject& variables,
                            QObject* context, Reply done) const
{
    using Failure = ShopifyFailure;
    // A gateway error, not a connection error: callTool passes this kind on as a failed call
    // instead of showing it as tool output.
    if (isBlockedShopifyDocument(document))
        return done(unexpected(Failure(PluginGatewayError::denied(kBlockedText))));
    const QString url = settings.endpoint(credentials.shop);
    const QUrl parsed(url, QUrl::StrictMode);
    // Catches a shop value that changes meaning once it is part of a URL. With "x@y" the parsed
    // host is "y", which differs from the shop, and the call stops here.
    if (!parsed.isValid() || parsed.scheme().compare("https"_L1, Qt::CaseInsensitive) != 0 || parsed.host() != credentials.shop)
        return done(unexpected(Failure(PluginConnectionError::rejected(settings.badShopText()))));
    QJsonObject body{{u"query"_s, document}};
    // The key is left out when there is nothing to pass, as with the shop query.
    if (!variables.isEmpty())
        body.insert(u"variables"_s, variables);
    // The sense is inverted here: a value returned by validate means that the URL was refused.
    if (PluginPinnedHTTP::validate(url, settings.policy(credentials.shop)))
        return done(unexpected(Failure(PluginConnectionError::rejected(kUnexpectedHostText))));
    // A client built without a transport reports a failed connection instead of using a null
    // pointer.
    if (!transport)
        return done(unexpected(Failure(PluginConnectionError::unreachable(u"Couldn't reach Shopify. Try again."_s))));

    PinnedHttpRequest request;
    request.method = "POST";
    request.url = url;
    // The token travels in this header alone; it is put in neither the URL nor the body.
    request.headers = {{"X-Shopify-Access-Token", credentials.token.toUtf8()},
                       {"Content-Type", "application/json"},
                       {"Accept", "application/json"}};
    request.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
    // The shop and settings are copied into the callback, because the answer can arrive after the
    // caller's credentials and this client have gone.
    transport->send(std::move(request), context,
                    [shop = credentials.shop, settings = settings, done = std::move(done)](PinnedHttpResult result) {
                        if (!result) {
                            // A denial keeps its own error so that it still reads as a refusal.
                            // Other transport failures are folded into one general message and
                            // their details are dropped.
                            if (result.error().kind == PinnedHttpFailure::Kind::denied)
                                return done(unexpected(Failure(result.error().gatewayError())));
                            return done(unexpected(Failure(PluginConnectionError::unreachable(u"Couldn't reach Shopify. Try again."_s))));
                        }
                        done(readAnswer(result.value(), shop, settings));
                    });
}

// ---- Connector -----------------------------------------------------------------------------

ShopifyConnector::ShopifyConnector(ShopifyClient client)
    : client(std::move(client))
{
}

// Connects in two steps: the form of the key is checked locally, then document 0, the shop query,
// is run with it. The account is reported only if the answer holds a shop object.
void ShopifyConnector::check(const QString& pastedKey, PluginConnectReply reply)
{
    const auto credentials = ShopifyCredentials::parse(pastedKey, client.settings);
    if (!credentials)
        return reply(unexpected(credentials.error()));
    client.graphQL(*credentials, shopifyToolDocument(0), QJsonObject(), &m_context,
                   [shop = credentials->shop, settings = client.settings, reply = std::move(reply)](Expected<QJsonObject, ShopifyFailure> data) {
                       if (!data) {
                           // The reply can carry connection errors only, so a gateway error is
                           // rewritten as a rejection with the same text.
                           if (const auto* connection = std::get_if<PluginConnectionError>(&data.error()))
                               return reply(unexpected(*connection));
                           return reply(unexpected(PluginConnectionError::rejected(shopifyFailureText(data.error()))));
                       }
                       const QJsonValue shopValue = data->value(u"shop"_s);
                       if (!shopValue.isObject())
                           return reply(unexpected(PluginConnectionError::rejected(settings.rejectedKeyText())));
                       const QJsonValue name = shopValue.toObject().value(u"name"_s);
                       // A store whose name is just its own domain gets the general label, since
                       // the domain is already the account's first field. The name is lowered for
                       // this because shop is in lower case.
                       const bool named = name.isString() && !name.toString().isEmpty() && name.toString().toLower() != shop;
                       reply(PluginAccount{shop, named ? name.toString() : u"Connected through Quorvantel"_s});
                   });
}

// ---- Tools ---------------------------------------------------------------------------------

namespace {

// Indexed by tool, with the queries first and the mutations after them. The text is fixed and
// arguments enter through the declared variables, so an argument cannot change what a document
// does. Each mutation asks for userErrors, and a new one must too, since hasUserErrors relies on
// it to notice a change that the store refused. The order query leaves out customer contact
// details, as its descriptor promises.
const char* const kDocuments[kShopifyToolCount] = {
    "query QuorvantelShop {\n  shop {\n    name\n    myshopifyDomain\n    plan { displayName }\n    currencyCode\n    ianaTimezone\n  }\n}",
    "query QuorvantelProducts($first: Int!, $query: String) {\n  products(first: $first, query: $query) {\n    nodes { id title handle "
    "status totalInventory }\n    pageInfo { hasNextPage endCursor }\n  }\n}",
    "query QuorvantelProduct($id: ID!) {\n  product(id: $id) {\n    id title handle status description totalInventory\n    "
    "variants(first: 25) {\n      nodes { id title sku price inventoryQuantity }\n    }\n  }\n}",
    "query QuorvantelOrders($first: Int!, $query: String) {\n  orders(first: $first, query: $query) {\n    nodes {\n      id name "
    "createdAt\n      displayFulfillmentStatus displayFinancialStatus\n      totalPriceSet { shopMoney { amount currencyCode } }\n    "
    "}\n    pageInfo { hasNextPage endCursor }\n  }\n}",
    "query QuorvantelInventory($id: ID!) {\n  inventoryItem(id: $id) {\n    id sku tracked\n    inventoryLevels(first: 20) {\n      "
    "nodes {\n        id\n        location { id name }\n        quantities(names: [\"available\", \"on_hand\", \"committed\"]) {\n   "
    "       name quantity\n        }\n      }\n    }\n  }\n}",
    "mutation QuorvantelProductCreate($product: ProductCreateInput!) {\n  productCreate(product: $product) {\n    product { id title "
    "handle status }\n    userErrors { field message }\n  }\n}",
    "mutation QuorvantelProductUpdate($product: ProductUpdateInput!) {\n  productUpdate(product: $product) {\n    product { id title "
    "handle status }\n    userErrors { field message }\n  }\n}",
    "mutation QuorvantelInventoryAdjust($input: InventoryAdjustQuantitiesInput!) {\n  inventoryAdjustQuantities(input: $input) {\n    "
    "userErrors { field message }\n    inventoryAdjustmentGroup { createdAt reason }\n  }\n}",
    "mutation QuorvantelDiscount($basicCodeDiscount: DiscountCodeBasicInput!) {\n  discountCodeBasicCreate(basicCodeDiscount: "
    "$basicCodeDiscount) {\n    codeDiscountNode { id }\n    userErrors { field message }\n  }\n}",
    "mutation QuorvantelFulfill($fulfillment: FulfillmentInput!) {\n  fulfillmentCreate(fulfillment: $fulfillment) {\n    fulfillment "
    "{ id status }\n    userErrors { field message }\n  }\n}",
    "mutation QuorvantelOrderNote($input: OrderInput!) {\n  orderUpdate(input: $input) {\n    order { id name note }\n    userErrors { "
    "field message }\n  }\n}",
    "mutation QuorvantelDraftOrder($input: DraftOrderInput!) {\n  draftOrderCreate(input: $input) {\n    draftOrder { id name invoiceUrl "
    "}\n    userErrors { field message }\n  }\n}",
};

// Position is the tool's index and must match kDocuments. Names need not match the API's wording:
// shopify_add_comment, at index 10, runs the orderUpdate mutation that sets the order's note.
const char* const kToolNames[kShopifyToolCount] = {
    "shopify_get_shop",        "shopify_list_products",  "shopify_get_product",     "shopify_list_orders",
    "shopify_get_inventory",   "shopify_create_product", "shopify_update_product",  "shopify_update_inventory",
    "shopify_create_discount", "shopify_fulfill_order",  "shopify_add_comment",     "shopify_create_draft_order",
};

struct Property {
    const char* name;
    const char* type;
    // Null means that the schema carries no description for this property.
    const char* description = nullptr;
};

// Builds the JSON description of one tool. Empty lists leave "properties" or "required" out
// altogether instead of sending them empty. The index is not checked and must be below
// kShopifyToolCount.
QJsonObject descriptor(int index, const char* description, std::initializer_list<Property> properties,
                       std::initializer_list<const char*> required)
{
    QJsonObject schema{{u"type"_s, u"object"_s}};
    if (properties.size() > 0) {
        QJsonObject schemaProperties;
        for (const Property& property : properties) {
            QJsonObject one{{u"type"_s, QString::fromLatin1(property.type)}};
            if (property.description)
                one.insert(u"description"_s, QString::fromUtf8(property.description));
            schemaProperties.insert(QString::fromLatin1(property.name), one);
        }
        schema.insert(u"properties"_s, schemaProperties);
    }
    if (required.size() > 0) {
        QJsonArray names;
        for (const char* name : required)
            names.append(QString::fromLatin1(name));
        schema.insert(u"required"_s, names);
    }
    // The same boundary as in classifyShopifyTool, so the read-only hint and the risk given to a
    // tool agree.
    const bool read = index < kShopifyFirstWriteIndex;
    return QJsonObject{
        {u"name"_s, QString::fromLatin1(kToolNames[index])},
        {u"description"_s, QString::fromUtf8(description)},
        {u"inputSchema"_s, schema},
        {u"annotations"_s, QJsonObject{{u"readOnlyHint"_s, read}, {u"destructiveHint"_s, false}, {u"openWorldHint"_s, false}}},
    };
}

// Also used for an argument that is present but cannot be read: a delta of "abc" is reported as
// "Missing delta."
PluginGatewayError missing(const char* name)
{
    return PluginGatewayError::denied(u"Missing "_s + QLatin1String(name) + u"."_s);
}

const PluginToolNaming kNaming{u"shopify"_s, {u"mcp__shopify__"_s, u"shopify__"_s}, {}};

} // namespace

// The index is not checked, so callers must have one below kShopifyToolCount; callTool tests it
// before coming here.
QString shopifyToolDocument(int index) { return QString::fromUtf8(kDocuments[index]); }

QList<QJsonObject> shopifyToolDescriptors()
{
    // Shared by the product and order lists. The default of 10 and the limit of 25 are stated here
    // as text and enforced in shopifyVariables, so change both together.
    const std::initializer_list<Property> page = {{"first", "integer", "Page size. Default 10, max 25."},
                                                  {"query", "string", "Optional Shopify search query."}};
    // These texts and schemas inform the agent; shopifyVariables does the enforcing. Draft orders
    // list nothing as required because the choice between variantId and title with price is not
    // expressed in the schema and is checked there instead.
    return {
        descriptor(0, "Read the connected shop name, domain, plan, currency, and timezone. Does not return customer email.", {}, {}),
        descriptor(1, "List products on the connected store. first defaults to 10 and caps at 25. Optional query uses Shopify product "
                      "search syntax.", page, {}),
        descriptor(2, "Get one product and up to 25 variants. id is a Product GID.", {{"id", "string", "Product GID."}}, {"id"}),
        descriptor(3, "List orders. Does not return customer email, phone, or address. first defaults to 10 and caps at 25.", page, {}),
        descriptor(4, "Get inventory levels for one inventory item. id is an InventoryItem GID.", {{"id", "string", "InventoryItem GID."}},
                   {"id"}),
        descriptor(5, "Create a product. Requires title. Quorvantel will pause for approval.",
                   {{"title", "string"}, {"description", "string"}, {"status", "string", "ACTIVE or DRAFT."}, {"vendor", "string"},
                    {"productType", "string"}},
                   {"title"}),
        descriptor(6, "Update a product. Requires id (Product GID). Quorvantel will pause for approval.",
                   {{"id", "string", "Product GID."}, {"title", "string"}, {"description", "string"}, {"status", "string"}}, {"id"}),
        descriptor(7, "Adjust available inventory by delta at a location. Requires inventoryItemId, locationId, and delta. Quorvantel "
                      "will pause for approval.",
                   {{"inventoryItemId", "string"}, {"locationId", "string"}, {"delta", "integer"}},
                   {"inventoryItemId", "locationId", "delta"}),
        descriptor(8, "Create a basic percentage discount code. Requires title, code, and percent (1\u2013100). Quorvantel will pause for "
                      "approval.",
                   {{"title", "string"}, {"code", "string"}, {"percent", "number", "1\u2013100."}}, {"title", "code", "percent"}),
        descriptor(9, "Create a fulfillment for a fulfillment order. Requires fulfillmentOrderId. Quorvantel will pause for approval.",
                   {{"fulfillmentOrderId", "string"}}, {"fulfillmentOrderId"}),
        descriptor(10, "Set the merchant note on an order. Requires orderId and note. Quorvantel will pause for approval.",
                   {{"orderId", "string"}, {"note", "string"}}, {"orderId", "note"}),
        descriptor(11, "Create a draft order. Requires title, quantity, and price, or variantId and quantity. Quorvantel will pause for "
                       "approval.",
                   {{"title", "string"}, {"quantity", "integer"}, {"price", "string"}, {"variantId", "string"}}, {}),
    };
}

std::optional<QString> shopifyStringArgument(const QJsonObject& arguments, const QString& name)
{
    return pluginStringArgument(arguments, name);
}

// Reads a JSON number or a string of decimal digits. A number loses its fraction towards zero, so
// 2.9 gives 2 and -2.9 gives -2, while the string "2.9" is refused because a point is not a digit.
std::optional<int64_t> shopifyIntegerArgument(const QJsonObject& arguments, const QString& name)
{
    const QJsonValue value = arguments.value(name);
    if (value.isDouble()) {
        // A whole integer that a double cannot hold exactly is read as an integer.
        if (const qint64 whole = value.toInteger(); value.toDouble() == double(whole))
            return whole;
        const double number = std::trunc(value.toDouble());
        constexpr double limit = 9223372036854775808.0; // 2^63
        // The limits are uneven because -2^63 fits in int64_t and 2^63 does not. Converting a
        // double outside the range would be undefined behaviour, so the test must come before the
        // cast.
        if (!std::isfinite(number) || number >= limit || number < -limit)
            return std::nullopt;
        return int64_t(number);
    }
    if (!value.isString())
        return std::nullopt;
    // Characters that Latin-1 lacks become question marks here, and the digit test below refuses
    // those.
    const QByteArray text = value.toString().trimmed().toLatin1();
    const char* begin = text.constData();
    const char* end = begin + text.size();
    bool negative = false;
    if (begin != end && (*begin == '+' || *begin == '-'))
        negative = *begin++ == '-';
    // Also refuses an empty string, a sign with nothing after it and a second sign.
    if (begin == end || std::any_of(begin, end, [](char c) { return c < '0' || c > '9'; }))
        return std::nullopt;
    // Read as the negative magnitude so that the most negative value fits.
    int64_t result = 0;
    for (const char* c = begin; c != end; ++c) {
        const int digit = *c - '0';
        // Tests for overflow before it can happen. At -922337203685477580 the digit 8 gives a
        // bound of the same value and passes, landing exactly on the minimum; the digit 9 gives a
        // bound of -922337203685477579, and the number is refused.
        if (result < (std::numeric_limits<int64_t>::min() + digit) / 10)
            return std::nullopt;
        result = result * 10 - digit;
    }
    if (!negative) {
        // "9223372036854775808" arrives here as the minimum, which has no positive counterpart.
        // With a minus sign the same digits are accepted.
        if (result == std::numeric_limits<int64_t>::min())
            return std::nullopt;
        result = -result;
    }
    return result;
}

// Reads a JSON number or a string in the manner of C: "12.5", "+3" and "0x1A", which is 26, are
// all accepted. The whole string must be a number, so "15%" is refused. The result may be infinite
// or NaN, and the caller has to check its range.
std::optional<double> shopifyNumberArgument(const QJsonObject& arguments, const QString& name)
{
    const QJsonValue value = arguments.value(name);
    if (value.isDouble())
        return value.toDouble();
    if (!value.isString())
        return std::nullopt;
    const QString trimmed = value.toString().trimmed();
    // Only ASCII can be a number; anything else would be narrowed into one.
    for (QChar c : trimmed) {
        if (c.unicode() > 0x7f)
            return std::nullopt;
    }
    const QByteArray text = trimmed.toLatin1();
    const char* begin = text.constData();
    const char* end = begin + text.size();
    bool negative = false;
    if (begin != end && (*begin == '+' || *begin == '-'))
        negative = *begin++ == '-';
    std::chars_format format = std::chars_format::general;
    // std::from_chars does not take a "0x" prefix, nor a leading plus, so both are consumed by
    // hand before it runs.
    if (end - begin >= 2 && begin[0] == '0' && (begin[1] == 'x' || begin[1] == 'X')) {
        begin += 2;
        format = std::chars_format::hex;
    }
    // A second sign is not C syntax, and after "0x" only hexadecimal digits or a point are.
    if (begin == end || *begin == '+' || *begin == '-')
        return std::nullopt;
    // Without this, "0xinf" and "0xnan" would get through, because std::from_chars accepts those
    // words in hexadecimal format too.
    if (format == std::chars_format::hex && !std::isxdigit(static_cast<unsigned char>(*begin)) && *begin != '.')
        return std::nullopt;
    double number = 0;
    const auto [stop, error] = std::from_chars(begin, end, number, format);
    // Text left over after the number is a refusal. A number out of range is let past here because
    // the step below gives it a value of its own.
    if (stop != end || (error != std::errc() && error != std::errc::result_out_of_range))
        return std::nullopt;
    // C reads a number out of range as infinity or zero; either is outside every range here.
    if (error == std::errc::result_out_of_range)
        number = std::numeric_limits<double>::infinity();
    return negative ? -number : number;
}

// Maps a tool's arguments to the variables that its document declares, under the index used by
// kDocuments. The result is complete or an error, never a partly filled object. The time is passed
// in and is used for the start of a discount.
Expected<QJsonObject, PluginGatewayError> shopifyVariables(int index, const QJsonObject& arguments, const QDateTime& now)
{
    const auto string = [&](const char* name) { return shopifyStringArgument(arguments, QLatin1String(name)); };
    QJsonObject variables;
    // Required strings in the order given, into `into`; the first one missing is the fault.
    const auto take = [&](QJsonObject& into, std::initializer_list<std::pair<const char*, const char*>> names) -> std::optional<PluginGatewayError> {
        // A returned value means failure here, and nullopt means that all strings were found. What
        // was already inserted does not matter then, since the caller gives up the object.
        for (const auto& [argument, key] : names) {
            const std::optional<QString> value = string(argument);
            if (!value)
                return missing(argument);
            into.insert(QLatin1String(key), *value);
        }
        return std::nullopt;
    };
    // An absent argument leaves its key out instead of sending null or an empty text.
    const auto optional = [&](QJsonObject& into, const char* argument, const char* key, bool upper = false) {
        if (const std::optional<QString> value = string(argument))
            into.insert(QLatin1String(key), upper ? value->toUpper() : *value);
    };
    std::optional<PluginGatewayError> fault;
    switch (index) {
    case 0:
        break;
    case 1:
    case 3:
        // An absent or unreadable page size becomes 10, 0 becomes 1 and 100 becomes 25. The cast
        // to qint64 is needed because int64_t can be a different type of the same width, for which
        // QJsonValue's constructors would be ambiguous.
        variables.insert(u"first"_s, qint64(std::clamp<int64_t>(shopifyIntegerArgument(arguments, u"first"_s).value_or(10), 1, 25)));
        optional(variables, "query", "query");
        break;
    case 2:
    case 4:
        fault = take(variables, {{"id", "id"}});
        break;
    case 5:
    case 6: {
        QJsonObject product;
        // Creating needs a title and updating needs an id; an update may then carry a title as an
        // optional field. On a fault the break leads to the shared check after the switch.
        if ((fault = take(product, {{index == 5 ? "title" : "id", index == 5 ? "title" : "id"}})))
            break;
        if (index == 6)
            optional(product, "title", "title");
        // The argument is called description but the API's field is descriptionHtml, so the text
        // is handed over as HTML.
        optional(product, "description", "descriptionHtml");
        // Upper case is what the API's enum values use, so "draft" is sent as "DRAFT".
        optional(product, "status", "status", true);
        if (index == 5) {
            optional(product, "vendor", "vendor");
            optional(product, "productType", "productType");
        }
        variables.insert(u"product"_s, product);
        break;
    }
    case 7: {
        // Read before the ids, so a call that lacks everything is told about delta first. Zero and
        // negative values are accepted; a negative one lowers the stock.
        const std::optional<int64_t> delta = shopifyIntegerArgument(arguments, u"delta"_s);
        if (!delta)
            return unexpected(missing("delta"));
        QJsonObject change;
        if ((fault = take(change, {{"inventoryItemId", "inventoryItemId"}, {"locationId", "locationId"}})))
            break;
        change.insert(u"delta"_s, qint64(*delta));
        // The reason and the quantity name are fixed, so this tool adjusts "available" stock
        // alone, with one item at one location for each call.
        variables.insert(u"input"_s, QJsonObject{{u"reason"_s, u"correction"_s}, {u"name"_s, u"available"_s},
                                                 {u"changes"_s, QJsonArray{change}}});
        break;
    }
    case 8: {
        const std::optional<double> percent = shopifyNumberArgument(arguments, u"percent"_s);
        if (!percent)
            return unexpected(missing("percent"));
        // Written so that NaN, which fails every comparison, is refused too.
        if (!(*percent >= 1 && *percent <= 100))
            return unexpected(PluginGatewayError::denied(u"percent must be between 1 and 100."_s));
        QJsonObject discount;
        if ((fault = take(discount, {{"title", "title"}, {"code", "code"}})))
            break;
        // The code is valid from the moment of the call. No end date is set, and the fields that
        // follow open it to all customers and all items.
        discount.insert(u"startsAt"_s, now.toUTC().toString(Qt::ISODate));
        discount.insert(u"customerSelection"_s, QJsonObject{{u"all"_s, true}});
        // The API takes a fraction where the tool takes a percentage: 15 is sent as 0.15.
        discount.insert(u"customerGets"_s, QJsonObject{{u"value"_s, QJsonObject{{u"percentage"_s, *percent / 100.0}}},
                                                       {u"items"_s, QJsonObject{{u"all"_s, true}}}});
        variables.insert(u"basicCodeDiscount"_s, discount);
        break;
    }
    case 9: {
        QJsonObject line;
        if ((fault = take(line, {{"fulfillmentOrderId", "fulfillmentOrderId"}})))
            break;
        // Just the fulfillment order's id is sent; the call names no single items, quantities or
        // tracking details.
        variables.insert(u"fulfillment"_s, QJsonObject{{u"lineItemsByFulfillmentOrder"_s, QJsonArray{line}}});
        break;
    }
    case 10: {
        QJsonObject input;
        // The tool calls it orderId, while the mutation's input expects the order under "id".
        if ((fault = take(input, {{"orderId", "id"}, {"note", "note"}})))
            break;
        variables.insert(u"input"_s, input);
        break;
    }
    case 11: {
        // An absent or unreadable quantity becomes 1, 0 becomes 1 and 500 becomes 100, without an
        // error.
        const qint64 quantity = std::clamp<int64_t>(shopifyIntegerArgument(arguments, u"quantity"_s).value_or(1), 1, 100);
        QJsonObject line;
        // A variant wins over a title and price given beside it, and those two are then not sent.
        // Title or price alone is not enough.
        if (const auto variant = string("variantId")) {
            line = {{u"variantId"_s, *variant}, {u"quantity"_s, quantity}};
        } else if (const auto title = string("title"), price = string("price"); title && price) {
            line = {{u"title"_s, *title}, {u"originalUnitPrice"_s, *price}, {u"quantity"_s, quantity}};
        } else {
            return unexpected(PluginGatewayError::denied(u"Draft orders need variantId, or title plus price."_s));
        }
        variables.insert(u"input"_s, QJsonObject{{u"lineItems"_s, QJsonArray{line}}});
        break;
    }
    default:
        return unexpected(PluginGatewayError::denied(kToolNotGrantedText));
    }
    // Shared exit for the cases that broke off after take; other errors have returned from inside
    // the switch.
    if (fault)
        return unexpected(std::move(*fault));
    return variables;
}

namespace {

// Searches arrays and objects at any depth, since userErrors sits below the mutation's own field.
// An empty list there means success: {"productCreate":{"userErrors":[]}} gives false, and one
// entry in that list gives true.
bool hasUserErrors(const QJsonValue& value)
{
    if (value.isArray()) {
        const QJsonArray array = value.toArray();
        return std::any_of(array.begin(), array.end(), [](const QJsonValue& item) { return hasUserErrors(item); });
    }
    if (!value.isObject())
        return false;
    const QJsonObject object = value.toObject();
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (it.key() == "userErrors"_L1 && it.value().isArray() && !it.value().toArray().isEmpty())
            return true;
        if (hasUserErrors(it.value()))
            return true;
    }
    return false;
}

} // namespace

// The error flag is taken from the whole data and not from the shortened text, so a refusal is
// still reported when its message lies beyond the cut.
MCPCallToolResult shopifyResult(const QJsonObject& data)
{
    // QJsonObject keeps its keys sorted, so the indented form is already in key order.
    const QByteArray json = QJsonDocument(data).toJson(QJsonDocument::Indented);
    // A mutation the store refused changed nothing, so the agent must not read it as done.
    return MCPCallToolResult::text(QString::fromUtf8(json.left(kResultByteLimit)), hasUserErrors(data));
}

void ShopifyRESTPlugin::listTools(std::function<void(Expected<QList<QJsonObject>, PluginGatewayError>)> done)
{
    // The list is fixed, so no request is made and done runs before this method returns.
    done(shopifyToolDescriptors());
}

void ShopifyRESTPlugin::callTool(const QString& name, const std::optional<QJsonObject>& arguments,
                                 std::function<void(Expected<MCPCallToolResult, PluginCallFailure>)> done)
{
    using Failure = PluginCallFailure;
    const QString tool = normalizedPluginToolName(name, kNaming);
    // Runs before the index lookup, so a blocked name gets its own reason instead of the general
    // refusal. Only the blocked kind stops here: a write goes straight on, so approval has to be
    // obtained before callTool is called.
    const PluginToolRisk risk = classifyShopifyTool(tool);
    if (risk.kind() == PluginToolRisk::Kind::blocked)
        return done(unexpected(Failure(PluginGatewayError::denied(risk.reason()))));
    const int index = shopifyToolIndex(tool);
    // This also protects the table access in shopifyToolDocument, which does no checking.
    if (index >= kShopifyToolCount)
        return done(unexpected(Failure(PluginGatewayError::denied(kToolNotGrantedText))));
    // Missing arguments count as an empty object, so a tool that needs one answers with its name.
    // A clock, if set, replaces the system time.
    const auto variables = shopifyVariables(index, arguments.value_or(QJsonObject()), clock ? clock() : QDateTime::currentDateTimeUtc());
    if (!variables)
        return done(unexpected(Failure(variables.error())));

    // The reply comes back on this thread through a context of its own, which goes with it.
    auto* context = new QObject;
    client.graphQL(credentials, shopifyToolDocument(index), *variables, context,
                   [context, done = std::move(done)](Expected<QJsonObject, ShopifyFailure> data) {
                       // Runs on failure and success alike, including the refusals that graphQL
                       // reports at once. It is deleteLater and not delete because this callback
                       // may be running on behalf of that very object.
                       context->deleteLater();
                       if (!data) {
                           // A gateway refusal fails the call itself. A connection error becomes
                           // an ordinary result marked as an error, so the agent can read what
                           // went wrong.
                           if (const auto* refusal = std::get_if<PluginGatewayError>(&data.error()))
                               return done(unexpected(Failure(*refusal)));
                           return done(MCPCallToolResult::text(shopifyFailureText(data.error()), true));
                       }
                       done(shopifyResult(*data));
                   });
}

void ShopifyRESTPlugin::shutdown(std::function<void()> done)
{
    // Nothing is held open that needs closing, and requests under way are not cancelled here.
    if (done)
        done();
}

// ---- Policy --------------------------------------------------------------------------------

PluginToolRisk classifyShopifyTool(const QString& toolName)
{
    const QString name = normalizedPluginToolName(toolName, kNaming);
    // Fragments keep their underscores because tool names are written that way, unlike the folded
    // ones in isBlockedShopifyDocument. They are tested first, so "shopify_refund_order" comes out
    // as blocked although it is not a known tool.
    for (const char* fragment : {"refund", "capture", "payout", "billing", "application_charge", "app_subscription", "app_purchase",
                                 "app_usage", "delete_shop", "shop_delete", "theme_delete", "delete_theme", "staff_delete",
                                 "delete_staff"}) {
        if (name.contains(QLatin1String(fragment)))
            return PluginToolRisk::blocked(kBlockedText);
    }
    // Starts at the first write tool, so shopify_create_product takes entry 0. A new write tool
    // needs a line at the matching place, or its approval shows no reason or the wrong one.
    static const char* const reasons[kShopifyToolCount - kShopifyFirstWriteIndex] = {
        "Creates a product on the connected Shopify store.",
        "Updates a product on the connected Shopify store.",
        "Adjusts inventory quantities on the connected Shopify store.",
        "Creates a discount code on the connected Shopify store.",
        "Creates a fulfillment for an order on the connected Shopify store.",
        "Adds a comment/note to an order on the connected Shopify store.",
        "Creates a draft order on the connected Shopify store.",
    };
    const int index = shopifyToolIndex(name);
    // Relies on shopifyToolIndex giving an unknown name kShopifyToolCount or more; a negative
    // index would be taken for a read.
    if (index < kShopifyFirstWriteIndex)
        return PluginToolRisk::safeRead();
    if (index < kShopifyToolCount)
        return PluginToolRisk::externalWrite(QString::fromLatin1(reasons[index - kShopifyFirstWriteIndex]));
    return PluginToolRisk::unknown(u"Shopify has not classified this action as a proven store read."_s);
}

// The keys are the argument names used in shopifyToolDescriptors, so an argument renamed there has
// to be renamed here as well.
std::optional<QString> shopifyApprovalSummary(const QJsonValue& arguments)
{
    // The discount's percent and a draft order's price are what an approver most needs to see.
    return pluginApprovalSummary(arguments, {u"id"_s, u"productId"_s, u"orderId"_s, u"inventoryItemId"_s, u"locationId"_s,
                                             u"title"_s, u"query"_s, u"sku"_s, u"quantity"_s, u"delta"_s, u"percent"_s,
                                             u"price"_s, u"code"_s, u"note"_s, u"fulfillmentOrderId"_s, u"variantId"_s});
}

} // namespace qv
