#include "PluginUpstreams.h"

namespace qv {

namespace {

const QString kShopDomainSuffix = QStringLiteral(".myshopify.com");
const QString kAdminTokenPrefix = QStringLiteral("shpat_");

bool isShopHost(const QString& host)
{
    if (!host.endsWith(kShopDomainSuffix))
        return false;
    const QString label = host.chopped(kShopDomainSuffix.size());
    if (label.isEmpty() || label.startsWith(u'-') || label.endsWith(u'-'))
        return false;
    for (QChar c : label) {
        const char16_t u = c.unicode();
        if (!((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '-'))
            return false;
    }
    return true;
}

} // namespace

std::optional<ShopifyCredentials> ShopifyCredentials::parse(const QString& text)
{
    QString rest = text.trimmed();
    if (rest.toLower().startsWith(QLatin1String("http://")))
        return std::nullopt;
    if (rest.toLower().startsWith(QLatin1String("https://")))
        rest = rest.mid(8);
    const qsizetype colon = rest.indexOf(u':');
    if (colon < 0)
        return std::nullopt;
    const QString shop = rest.left(colon).trimmed().toLower();
    const QString token = rest.mid(colon + 1).trimmed();
    if (shop.contains(u'/') || shop.contains(u'@') || shop.contains(u':') || !isShopHost(shop))
        return std::nullopt;
    if (!token.startsWith(kAdminTokenPrefix) || token.size() <= kAdminTokenPrefix.size())
        return std::nullopt;
    return ShopifyCredentials{shop, token};
}

void StubRESTPlugin::listTools(std::function<void(Expected<QList<QJsonObject>, PluginGatewayError>)> done)
{
    done(QList<QJsonObject>());
}

void StubRESTPlugin::callTool(const QString&, const std::optional<QJsonObject>&,
                              std::function<void(Expected<MCPCallToolResult, PluginCallFailure>)> done)
{
    done(unexpected(PluginCallFailure(PluginGatewayError::denied(kToolNotGrantedText))));
}

void StubRESTPlugin::shutdown(std::function<void()> done)
{
    if (done)
        done();
}

} // namespace qv
