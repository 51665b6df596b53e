#pragma once

#include <QJsonObject>
#include <QString>
#include <QUuid>

#include <optional>

namespace qv {

// A browser pane as the session snapshot keeps it: the address is stored as text and only
// accepted back as a web address.
struct BrowserPaneSnapshot {
    QUuid id;
    QString workspaceID;
    std::optional<QString> url;
    // The payload object as it was read, keys this build does not know included, so that a
    // pane whose own session cannot use everything in it writes it back as it was. Empty for
    // a pane opened in this run.
    QJsonObject storedPayload;

    bool operator==(const BrowserPaneSnapshot&) const = default;
};

} // namespace qv
