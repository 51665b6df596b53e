#include "PluginConnection.h"

#include "app/store/JSONObjectReader.h"
#include "app/store/JSONObjectWriter.h"

namespace qv {

PluginConnectKind pluginConnectKind(const QString& pluginID)
{
    const auto id = pluginIDFromRawValue(pluginID);
    if (!id)
        return PluginConnectKind::none;
    switch (*id) {
    case PluginID::vidiq:
    case PluginID::fal:
    case PluginID::github:
    case PluginID::stripe:
    case PluginID::revenuecat:
    case PluginID::cloudflare:
    case PluginID::shopify:
    case PluginID::slack:
    case PluginID::resend:
        return PluginConnectKind::apiKey;
    case PluginID::apollo:
    case PluginID::higgsfield:
    case PluginID::linear:
    case PluginID::supabase:
    case PluginID::vercel:
    case PluginID::notion:
    case PluginID::sentry:
        return PluginConnectKind::hostedSignIn;
    case PluginID::youtube:
    case PluginID::gmail:
    case PluginID::googleads:
        return PluginConnectKind::google;
    case PluginID::quickbooks:
        return PluginConnectKind::intuit;
    case PluginID::metaads:
        return PluginConnectKind::meta;
    case PluginID::blender:
    case PluginID::unreal:
    case PluginID::unity:
        return PluginConnectKind::local;
    case PluginID::x:
        return PluginConnectKind::none;
    }
    return PluginConnectKind::none;
}

Expected<PluginAccount, JSONDecodeError> PluginAccount::fromJSON(const QJsonValue& value)
{
    JSONObjectReader r(value);
    PluginAccount account;
    account.label = r.required<QString>(u"label");
    account.detail = r.optional<QString>(u"detail");
    account.serverIdentity = r.optional<QString>(u"serverIdentity");
    return r.result(std::move(account));
}

QJsonValue PluginAccount::toJSON() const
{
    JSONObjectWriter w;
    w.set(u"label", label);
    w.setOptional(u"detail", detail);
    w.setOptional(u"serverIdentity", serverIdentity);
    return w;
}

PluginAccount defaultAccount(const Plugin& plugin)
{
    static const QHash<QString, QString> labels{
        {QStringLiteral("apollo"), QStringLiteral("Apollo workspace")},
        {QStringLiteral("higgsfield"), QStringLiteral("Higgsfield account")},
        {QStringLiteral("linear"), QStringLiteral("Linear workspace")},
        {QStringLiteral("gmail"), QStringLiteral("Gmail inbox")},
        {QStringLiteral("supabase"), QStringLiteral("Supabase organization")},
        {QStringLiteral("vercel"), QStringLiteral("Vercel team")},
        {QStringLiteral("notion"), QStringLiteral("Notion workspace")},
        {QStringLiteral("sentry"), QStringLiteral("Sentry organization")},
        {QStringLiteral("googleads"), QStringLiteral("Google Ads accounts")},
        {QStringLiteral("quickbooks"), QStringLiteral("QuickBooks company")},
    };
    return {labels.value(plugin.id, plugin.name), QStringLiteral("Connected through Quorvantel")};
}

Expected<StoredPluginConnection, JSONDecodeError> StoredPluginConnection::fromJSON(const QJsonValue& value)
{
    JSONObjectReader r(value);
    StoredPluginConnection stored;
    stored.secret = r.required<QString>(u"secret");
    stored.account = r.required<PluginAccount>(u"account");
    stored.connectedAt = r.required<QDateTime>(u"connectedAt");
    return r.result(std::move(stored));
}

QJsonValue StoredPluginConnection::toJSON() const
{
    JSONObjectWriter w;
    w.set(u"secret", secret);
    w.set(u"account", account);
    w.set(u"connectedAt", connectedAt);
    return w;
}

QString PluginConnection::stateName(State state)
{
    switch (state) {
    case State::connected:
        return QStringLiteral("connected");
    case State::needsReauth:
        return QStringLiteral("needsReauth");
    case State::failed:
        return QStringLiteral("failed");
    case State::disconnected:
        return QStringLiteral("disconnected");
    case State::connecting:
        return QStringLiteral("connecting");
    }
    return {};
}

QString PluginConnectionError::description() const
{
    switch (m_kind) {
    case Kind::notConnectable:
        return m_payload + QStringLiteral(" can't be connected yet.");
    case Kind::rejected:
    case Kind::unreachable:
        return m_payload;
    case Kind::emptySecret:
        return QStringLiteral("Paste an API key first.");
    }
    return {};
}

} // namespace qv
