#pragma once

#include <QString>

namespace qv {

// How the gateway reaches one plugin's upstream. Only `bearer` carries a secret (a pasted
// key or token the upstream sends as its bearer or API key); for the OAuth kinds the
// upstream obtains its own tokens, and a loopback application needs none.
class PluginGatewayCredential {
public:
    enum class Kind { bearer, oauthMCP, oauthGoogle, oauthMeta, oauthIntuit, loopback };

    static PluginGatewayCredential bearer(QString secret) { return {Kind::bearer, std::move(secret)}; }
    static PluginGatewayCredential oauthMCP() { return {Kind::oauthMCP, QString()}; }
    static PluginGatewayCredential oauthGoogle() { return {Kind::oauthGoogle, QString()}; }
    static PluginGatewayCredential oauthMeta() { return {Kind::oauthMeta, QString()}; }
    static PluginGatewayCredential oauthIntuit() { return {Kind::oauthIntuit, QString()}; }
    static PluginGatewayCredential loopback() { return {Kind::loopback, QString()}; }

    Kind kind() const { return m_kind; }
    // The secret of a bearer credential; empty for the others. Never log it.
    const QString& secret() const { return m_secret; }

    // Same kind and, for bearer, the same secret.
    friend bool operator==(const PluginGatewayCredential&, const PluginGatewayCredential&) = default;

private:
    PluginGatewayCredential(Kind kind, QString secret)
        : m_kind(kind)
        , m_secret(std::move(secret))
    {
    }
    Kind m_kind;
    QString m_secret;
};

} // namespace qv
