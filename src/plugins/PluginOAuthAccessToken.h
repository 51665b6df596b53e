#pragma once

#include "app/store/JSONCodec.h"

#include <QDateTime>
#include <QSet>
#include <QString>
#include <QUrl>

#include <optional>

namespace qv {

// One access token of a hosted plugin's OAuth sign-in, as its token store keeps it. The
// store holds it without interpreting it: expiry and refresh are the authoriser's business.
// Stored as a JSON object with sorted keys; `scopes` is a set, written in sorted order.
struct PluginOAuthAccessToken {
    QString value; // the access token itself; never logged
    QString tokenType;
    QSet<QString> scopes;
    std::optional<QString> refreshToken; // never logged
    std::optional<QDateTime> expiresAt; // kept to the second
    std::optional<QString> clientID;
    std::optional<QUrl> authorizationServer;

    static Expected<PluginOAuthAccessToken, JSONDecodeError> fromJSON(const QJsonValue& value);
    QJsonValue toJSON() const;

    friend bool operator==(const PluginOAuthAccessToken&, const PluginOAuthAccessToken&) = default;
};

} // namespace qv
