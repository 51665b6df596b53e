#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace qv {

// The Unity editor's MCP relay, which the user installs under ~/.unity/relay.
namespace UnityRelay {

// Where relays live, relative to the home folder.
inline constexpr const char* kFolder = ".unity/relay";

// Whether `path` may be started as the relay: after links are resolved it lies inside the
// relay folder of `home` (whole path components), its name begins with "relay_", and it is
// a regular file the user may execute.
bool passesCheck(const QString& path, const QString& home);

// The first candidate under `home` that passes the check.
std::optional<QString> find(const QString& home, const QStringList& candidates);

} // namespace UnityRelay

} // namespace qv
