// Resend's and Meta Ads' policies, and the guard that applies them before a call leaves, over
// arbitrary arguments. The input starts with a tool name (a few of each vendor's, or bytes of
// its own), then a byte that may plant a number that is not finite; the rest is the
// arguments' JSON. Every call ends in a class with a reason unless it is a safe read; a name
// blocked by itself stays blocked whatever the arguments; the guard forwards exactly when it
// finds nothing to refuse; no Resend summary shows an address in angle brackets.
#include "plugins/PluginToolPolicies.h"
#include "plugins/vendors/GuardedPlugin.h"
#include "plugins/vendors/VendorToolPolicies.h"

#include "ToolCallInput.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <limits>

using qv::fuzz::require;
using Kind = qv::PluginToolRisk::Kind;

namespace {

// Answers every call and remembers whether one arrived.
class CountingUpstream : public qv::PluginToolProviding {
public:
    void listTools(std::function<void(qv::Expected<QList<QJsonObject>, qv::PluginGatewayError>)> done) override { done(QList<QJsonObject>()); }
    void callTool(const QString&, const std::optional<QJsonObject>&,
                  std::function<void(qv::Expected<qv::MCPCallToolResult, qv::PluginCallFailure>)> done) override
    {
        ++calls;
        done(qv::MCPCallToolResult::text(QStringLiteral("ok")));
    }
    void shutdown(std::function<void()> done) override { done(); }
    int calls = 0;
};

void checkGuard(qv::GuardedPlugin& guard, CountingUpstream& inner, const QString& name, const std::optional<QJsonObject>& arguments)
{
    const int before = inner.calls;
    const std::optional<qv::PluginGatewayError> refusal = guard.refusal(name, arguments);
    bool answered = false;
    guard.callTool(name, arguments, [&](auto outcome) {
        answered = true;
        require(outcome.has_value() == !refusal);
    });
    require(answered);
    require(inner.calls == before + (refusal ? 0 : 1));
    if (refusal)
        require(refusal->kind() == qv::PluginGatewayError::Kind::denied && !refusal->description().isEmpty());
}

void checkPolicy(qv::PluginToolRisk (*classify)(const QString&, const std::optional<QJsonObject>&), const QString& name,
                 const std::optional<QJsonObject>& arguments)
{
    const qv::PluginToolRisk byName = classify(name, std::nullopt);
    const qv::PluginToolRisk withArguments = classify(name, arguments);
    require((byName.kind() == Kind::safeRead) == byName.reason().isEmpty());
    require((withArguments.kind() == Kind::safeRead) == withArguments.reason().isEmpty());
    if (byName.kind() == Kind::blocked)
        require(withArguments.kind() == Kind::blocked);
    require(classify(name, arguments) == withArguments);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const QString names[] = {
        QStringLiteral("send_email"),        QStringLiteral("mcp__resend__emails.send"), QStringLiteral("list_broadcasts"),
        QStringLiteral("update_contact"),    QStringLiteral("ads_update_entity"),        QStringLiteral("ads_activate_entity"),
        QStringLiteral("ads_set_bid"),       QStringLiteral("ads_get_ad_accounts"),      QStringLiteral("metaads__ads_create_ad"),
    };
    const QString name = qv::fuzz::takeToolName(data, size, names);
    const auto plant = qv::fuzz::take<uint8_t>(data, size);
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size)));
    std::optional<QJsonObject> arguments = doc.isObject() ? std::optional<QJsonObject>(doc.object()) : std::nullopt;
    if (arguments && (plant & 1)) {
        const double bad = (plant & 2) ? std::numeric_limits<double>::infinity() : std::numeric_limits<double>::quiet_NaN();
        arguments->insert(QStringLiteral("planted"), QJsonArray{QJsonObject{{QStringLiteral("n"), bad}}});
    }

    checkPolicy(qv::classifyResendTool, name, arguments);
    checkPolicy(qv::classifyMetaAdsTool, name, arguments);
    require(qv::adArgumentsChangeSpend(std::nullopt));

    const auto inner = std::make_shared<CountingUpstream>();
    qv::ResendGuardedPlugin resend(inner);
    qv::MetaAdsGuardedPlugin metaAds(inner);
    checkGuard(resend, *inner, name, arguments);
    checkGuard(metaAds, *inner, name, arguments);

    if (arguments) {
        int keys = 0;
        for (auto it = arguments->begin(); it != arguments->end() && keys < 16; ++it, ++keys) {
            const std::optional<QString> line = qv::resendArgumentSummary(QJsonObject{{it.key(), it.value()}});
            if (!line)
                continue;
            const QString value = line->mid(it.key().size() + 2);
            require(!(value.contains(QLatin1Char('<')) && value.contains(QLatin1Char('>'))));
        }
    }
    return 0;
}
