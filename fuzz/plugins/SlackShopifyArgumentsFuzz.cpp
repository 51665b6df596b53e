// Slack's and Shopify's argument readers over any arguments. The first byte picks a tool of
// each; the rest is the arguments' JSON. Page sizes stay in their ranges, posted text within
// its limit, a discount's percentage is a finite share between 1 % and 100 %, and a refusal
// always has words.
#include "base/GraphemeText.h"
#include "plugins/vendors/ShopifyPlugin.h"
#include "plugins/vendors/SlackPlugin.h"

#include "support/FuzzInput.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

using qv::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto pick = qv::fuzz::take<uint8_t>(data, size);
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size)));
    const QJsonObject arguments = doc.object();

    const qv::SlackTool slack = qv::kSlackTools[pick % qv::kSlackTools.size()];
    const auto parameters = qv::slackParameters(slack, arguments);
    if (!parameters) {
        require(!parameters.error().description().isEmpty());
    } else {
        for (const char* key : {"limit", "count"}) {
            const QJsonValue value = parameters->value(QLatin1String(key));
            if (!value.isUndefined())
                require(value.isDouble() && value.toInteger() >= 1 && value.toInteger() <= 100);
        }
        const QJsonValue text = parameters->value(QStringLiteral("text"));
        if (!text.isUndefined())
            require(!text.toString().isEmpty() && qv::GraphemeText::count(text.toString()) <= 40000);
    }

    const int shopify = pick % qv::kShopifyToolCount;
    const auto variables = qv::shopifyVariables(shopify, arguments, QDateTime::fromSecsSinceEpoch(0, Qt::UTC));
    if (!variables) {
        require(!variables.error().description().isEmpty());
        return 0;
    }
    const QJsonValue first = variables->value(QStringLiteral("first"));
    if (!first.isUndefined())
        require(first.toInteger() >= 1 && first.toInteger() <= 25);
    const QJsonValue share = (*variables)[QStringLiteral("basicCodeDiscount")][QStringLiteral("customerGets")][QStringLiteral("value")]
                                                                                                             [QStringLiteral("percentage")];
    if (!share.isUndefined())
        require(std::isfinite(share.toDouble()) && share.toDouble() >= 0.01 && share.toDouble() <= 1);
    return 0;
}
