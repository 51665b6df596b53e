#pragma once

// What a pasted Stripe key tells by its form alone. The prefixes are Stripe's published key
// formats, kept with the plugin settings.

#include "plugins/PluginConnection.h"

#include <QString>
#include <QStringList>

namespace qv {

class PluginEndpointSettings;

struct StripeKeyPrefixes {
    QString restrictedTest;
    QString secretTest;
    QString restrictedLive;
    QString secretLive;

    static StripeKeyPrefixes fromSettings(const PluginEndpointSettings& settings);
    // The part of the restricted and secret prefixes before their mode ("rk_", "sk_"): a
    // value starting with one is a key, whatever its mode.
    QStringList kindPrefixes() const;
};

enum class StripeKeyMode { test, live, unknown };

// Decided on the key trimmed of white space: test prefixes first, restricted before secret.
StripeKeyMode stripeKeyMode(const QString& secret, const StripeKeyPrefixes& prefixes);
// "Stripe", with the mode and the tool count as its detail.
PluginAccount stripeAccount(qsizetype toolCount, StripeKeyMode mode);

} // namespace qv
