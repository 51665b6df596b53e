#pragma once

#include <QString>

namespace qv {

// The one error of the gateway, of plugin upstreams and of plugin sign-in steps. Its
// description is the text agents see in a refused tool result and callers see as a failure.
class PluginGatewayError {
public:
    enum class Kind {
        unavailable, // the gateway, an upstream or a sign-in step cannot proceed
        denied, // a policy refused one tool call
        noConnectedPlugins, // the turn asked for plugins and none it can use is connected
        unauthorized, // the session token is missing, unknown, expired or revoked
    };

    // `message` is a complete sentence chosen by whoever raises the error.
    static PluginGatewayError unavailable(QString message) { return {Kind::unavailable, std::move(message)}; }
    static PluginGatewayError denied(QString message) { return {Kind::denied, std::move(message)}; }
    static PluginGatewayError noConnectedPlugins() { return {Kind::noConnectedPlugins, QString()}; }
    static PluginGatewayError unauthorized() { return {Kind::unauthorized, QString()}; }

    Kind kind() const { return m_kind; }
    QString description() const;

    friend bool operator==(const PluginGatewayError&, const PluginGatewayError&) = default;

private:
    PluginGatewayError(Kind kind, QString message)
        : m_kind(kind)
        , m_message(std::move(message))
    {
    }
    Kind m_kind;
    QString m_message;
};

} // namespace qv
