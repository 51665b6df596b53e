// A pasted Shopify credential, read as the Plugins screen and the upstream factory read it.
// A credential that parses names a lower-case shop of the vendor's domain and a token with
// the Admin prefix, and reads back the same from its stored "<shop>:<token>" form.
#include "plugins/vendors/ShopifyPlugin.h"

#include "support/FuzzInput.h"

using qv::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const qv::ShopifySettings settings{QStringLiteral(".myshopify.com"), QStringLiteral("shpat_")};
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto parsed = qv::ShopifyCredentials::parse(text, settings);
    if (!parsed) {
        require(!parsed.error().description().isEmpty());
        return 0;
    }
    require(parsed->shop == parsed->shop.toLower() && settings.isShopHost(parsed->shop));
    require(!parsed->shop.contains(u':') && !parsed->shop.contains(u'/') && !parsed->shop.contains(u'@'));
    require(parsed->token.startsWith(settings.tokenPrefix) && parsed->token.size() > settings.tokenPrefix.size());
    require(parsed->token == parsed->token.trimmed());
    const auto again = qv::ShopifyCredentials::parse(parsed->shop + u':' + parsed->token, settings);
    require(again && *again == *parsed);
    return 0;
}
