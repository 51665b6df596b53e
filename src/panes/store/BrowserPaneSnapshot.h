#pragma once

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
};

} // namespace qv
