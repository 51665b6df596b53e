// Stripe's tool policy and approval-card summary over arbitrary arguments. The first byte picks
// a tool name (the generic API tools and a few named ones, or the next bytes as a name); the
// rest is the arguments' JSON. Every call ends in a class, only a safe read lacks a reason,
// no call whose encoded arguments carry a changing method under a method key (at any depth, in any
// casing) is a safe read, money tools stay blocked whatever the arguments, and no summary
// value shows a key.
#include "plugins/PluginToolPolicies.h"
#include "plugins/ToolArgumentSummary.h"
#include "plugins/vendors/StripeToolPolicy.h"

#include "ToolCallInput.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

using qv::fuzz::require;
using Kind = qv::PluginToolRisk::Kind;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const QString names[] = {
        QStringLiteral("stripe_api_read"),   QStringLiteral("stripe_api_search"), QStringLiteral("mcp__stripe__stripe_api_details"),
        QStringLiteral("stripe_api_write"),  QStringLiteral("create_refund"),     QStringLiteral("create_product"),
        QStringLiteral("list_customers"),    QStringLiteral("stripe_report"),
    };
    const QString name = qv::fuzz::takeToolName(data, size, names);
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size)));
    const std::optional<QJsonObject> arguments = doc.isObject() ? std::optional<QJsonObject>(doc.object()) : std::nullopt;

    const qv::PluginToolRisk risk = qv::classifyStripeTool(name, arguments);
    require((risk.kind() == Kind::safeRead) == risk.reason().isEmpty());
    require(qv::classifyStripeTool(name, arguments) == risk); // no state between calls

    const QString normalised = qv::normaliseStripeToolName(name);
    const qv::StripeRequest request = qv::stripeRequest(normalised, arguments);
    require(request.text.startsWith(normalised.toLower()));
    // Read from the bytes the upstream would receive (the arguments as the gateway encodes
    // them), not through the walker under test. Keys or values spelled with escapes are not
    // matched here, which only makes the check weaker, never wrong.
    static const QRegularExpression changingMethod(
        QStringLiteral(R"re("(method|http_method|httpmethod|verb|request_method)"\s*:\s*"\s*(post|put|patch|delete)\s*")re"),
        QRegularExpression::CaseInsensitiveOption);
    if (arguments
        && changingMethod.match(QString::fromUtf8(QJsonDocument(*arguments).toJson(QJsonDocument::Compact))).hasMatch())
        require(risk.kind() != Kind::safeRead);
    if (normalised == QLatin1String("create_refund"))
        require(risk.kind() == Kind::blocked);

    const QJsonValue whole = doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object());
    const std::optional<QString> summary = qv::stripeArgumentSummary(whole);
    if (!doc.isObject())
        require(!summary);
    // One key at a time, the summary is that key's one line and its value is never a key.
    int keys = 0;
    const QJsonObject object = doc.object();
    for (auto it = object.begin(); it != object.end() && keys < 16; ++it, ++keys) {
        QJsonObject single;
        single.insert(it.key(), it.value());
        const std::optional<QString> line = qv::stripeArgumentSummary(single);
        if (!line)
            continue;
        const QString head = it.key() + QStringLiteral(": ");
        require(line->startsWith(head));
        const QString value = line->mid(head.size());
        require(!value.isEmpty() && !value.startsWith(QLatin1String("rk_")) && !value.startsWith(QLatin1String("sk_")));
    }
    return 0;
}
