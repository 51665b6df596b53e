#pragma once

#include "plugins/PluginID.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace qv {

// A digest naming one concrete tool call (plugin, tool, arguments), so that a call the
// builder allowed for the rest of a gateway session is not asked about again when it comes
// back with exactly the same arguments. Fingerprints are only ever compared with others
// made by the same build during one session; they are never stored or sent.
class PluginActionFingerprint {
public:
    struct Action {
        PluginID pluginID;
        QString toolName; // the upstream's own name, not the published safe name
        QJsonObject arguments; // an absent argument object counts as an empty one

        // Compact JSON with every object's keys in ascending order and "/" written as is:
        // {"arguments":{…},"pluginID":"gmail","toolName":"send_message"}. None when a
        // number anywhere in the arguments is not finite, which JSON cannot hold (Qt would
        // write it as null, making distinct calls look alike).
        std::optional<QByteArray> encoded() const;
    };

    // The lowercase hex SHA-256 of the encoded action, or none when it cannot be encoded.
    static std::optional<QString> digest(PluginID pluginID, const QString& toolName,
                                         const std::optional<QJsonObject>& arguments);
};

// True when every number inside the value, at any depth, is finite.
bool jsonNumbersAreFinite(const QJsonValue& value);

} // namespace qv
