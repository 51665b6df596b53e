#pragma once

#include "base/Expected.h"
#include "plugins/PluginConnection.h"

#include <QJsonObject>
#include <QString>

#include <cstdint>

namespace qv {

// The most a reply may grow before it counts as having no frame.
inline constexpr qsizetype kBlenderReplyByteLimit = 10 * 1024 * 1024;

// One command to Blender's add-on and its reply, over a connection of its own: the command's
// JSON and a zero byte out, bytes in until the first zero byte. Blocking: run it off the
// caller's thread. Only a loopback host and a port from 1024 up are accepted; the socket is
// closed on every path and never handed to a child process, a peer that closes first
// cannot raise SIGPIPE, and both directions give up after `timeoutSeconds` whole seconds.
Expected<QJsonObject, PluginConnectionError> blenderExchange(const QString& host, int64_t port, double timeoutSeconds,
                                                             const QJsonObject& command);

} // namespace qv
