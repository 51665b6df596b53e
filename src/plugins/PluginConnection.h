#pragma once

#include "app/store/JSONCodec.h"
#include "plugins/Plugin.h"

#include <QDateTime>
#include <QString>

#include <optional>
#include <variant>

namespace qv {

// How a plugin is connected, which decides what the connection store keeps for it and which
// credential a turn gets.
enum class PluginConnectKind {
    apiKey, // vidiq, fal, github, stripe, revenuecat, cloudflare, shopify, slack, resend
    hostedSignIn, // apollo, higgsfield, linear, supabase, vercel, notion, sentry
    google, // youtube, gmail, googleads
    intuit, // quickbooks
    meta, // metaads
    local, // blender, unreal, unity
    none, // x, and any text that names no plugin
};
PluginConnectKind pluginConnectKind(const QString& pluginID);

// What the Plugins screen shows under a connected plugin.
struct PluginAccount {
    QString label; // the account's name as the vendor reports it
    std::optional<QString> detail; // a second line
    // Who answered a local plugin's connect check (the server's name and version), for the
    // check at lease time that the same server still answers.
    std::optional<QString> serverIdentity = std::nullopt;

    static Expected<PluginAccount, JSONDecodeError> fromJSON(const QJsonValue& value);
    QJsonValue toJSON() const;
    friend bool operator==(const PluginAccount&, const PluginAccount&) = default;
};

// The account shown for a hosted-sign-in plugin restored at start-up: the vendor's own
// account is not kept with the token, so a fixed label stands in for it.
PluginAccount defaultAccount(const Plugin& plugin);

// One entry of the sealed "plugin_connections" file: a pasted API key (trimmed), or the
// literal "loopback" for a local application. The secret never leaves the store.
struct StoredPluginConnection {
    static constexpr const char* loopbackSecret = "loopback";

    QString secret;
    PluginAccount account;
    QDateTime connectedAt;

    static Expected<StoredPluginConnection, JSONDecodeError> fromJSON(const QJsonValue& value);
    QJsonValue toJSON() const;
    friend bool operator==(const StoredPluginConnection&, const StoredPluginConnection&) = default;
};

// The published state of one plugin. It carries accounts and sentences, never a secret.
class PluginConnection {
public:
    enum class State { connected, needsReauth, failed, disconnected, connecting };

    static PluginConnection connected(PluginAccount account) { return {State::connected, std::move(account)}; }
    static PluginConnection needsReauth(PluginAccount account) { return {State::needsReauth, std::move(account)}; }
    static PluginConnection failed(QString message) { return {State::failed, std::move(message)}; }
    static PluginConnection disconnected() { return {State::disconnected, std::monostate{}}; }
    static PluginConnection connecting() { return {State::connecting, std::monostate{}}; }

    State state() const { return m_state; }
    // The account of a connected or needsReauth state.
    const PluginAccount* account() const { return std::get_if<PluginAccount>(&m_payload); }
    // The sentence of a failed state.
    const QString* message() const { return std::get_if<QString>(&m_payload); }

    // "connected", "needsReauth", "failed", "disconnected" or "connecting".
    static QString stateName(State state);

    friend bool operator==(const PluginConnection&, const PluginConnection&) = default;

private:
    using Payload = std::variant<std::monostate, PluginAccount, QString>;
    PluginConnection(State state, Payload payload)
        : m_state(state)
        , m_payload(std::move(payload))
    {
    }
    State m_state;
    Payload m_payload;
};

// The failure of every connect check, with the sentence shown for it.
class PluginConnectionError {
public:
    enum class Kind { notConnectable, rejected, unreachable, emptySecret };

    static PluginConnectionError notConnectable(QString pluginName) { return {Kind::notConnectable, std::move(pluginName)}; }
    static PluginConnectionError rejected(QString message) { return {Kind::rejected, std::move(message)}; }
    static PluginConnectionError unreachable(QString message) { return {Kind::unreachable, std::move(message)}; }
    static PluginConnectionError emptySecret() { return {Kind::emptySecret, QString()}; }

    Kind kind() const { return m_kind; }
    const QString& payload() const { return m_payload; }
    QString description() const;

    friend bool operator==(const PluginConnectionError&, const PluginConnectionError&) = default;

private:
    PluginConnectionError(Kind kind, QString payload)
        : m_kind(kind)
        , m_payload(std::move(payload))
    {
    }
    Kind m_kind;
    QString m_payload;
};

} // namespace qv
