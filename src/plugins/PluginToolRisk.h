#pragma once

#include <QString>

namespace qv {

// How dangerous one call of a plugin tool is, as the plugin's policy judges it. Every class
// but a safe read carries a reason: one sentence written for the builder and the agent,
// shown on the approval card or returned as the refusal.
class PluginToolRisk {
public:
    enum class Kind {
        creditUse, // spends the user's credits or money at the vendor: ask first
        externalWrite, // changes something outside the application: ask first
        blocked, // never runs through the gateway: refused with the reason
        unknown, // not proven harmless: ask first
        safeRead, // a proven read that costs nothing: runs at once
    };

    static PluginToolRisk creditUse(QString reason) { return {Kind::creditUse, std::move(reason)}; }
    static PluginToolRisk externalWrite(QString reason) { return {Kind::externalWrite, std::move(reason)}; }
    static PluginToolRisk blocked(QString reason) { return {Kind::blocked, std::move(reason)}; }
    static PluginToolRisk unknown(QString reason) { return {Kind::unknown, std::move(reason)}; }
    static PluginToolRisk safeRead() { return {Kind::safeRead, QString()}; }

    Kind kind() const { return m_kind; }
    // Empty for a safe read.
    const QString& reason() const { return m_reason; }

    friend bool operator==(const PluginToolRisk&, const PluginToolRisk&) = default;

private:
    PluginToolRisk(Kind kind, QString reason)
        : m_kind(kind)
        , m_reason(std::move(reason))
    {
    }
    Kind m_kind;
    QString m_reason;
};

} // namespace qv
