#pragma once

#include "chat/ChatItem.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

namespace qv {

// The application's own MCP servers as every agent tool's configuration names them.
inline const QString kAgentToolsServer = QStringLiteral("quorvantel_agent");
inline const QString kPluginToolsServer = QStringLiteral("quorvantel_plugins");

// One of our servers that an agent tool reported it could not use in a turn.
struct GatewayReachFailure {
    QString server;
    QString reason; // as the tool puts it: "failed", "unavailable (initialization failed)"

    bool operator==(const GatewayReachFailure&) const = default;
};

// The transcript note for a server the turn could not reach, which also goes to the log: a
// turn without its agent tools still answers, and would otherwise leave the user guessing
// why it forgot its memory. Its id is the turn's seed with the server's name, so a repeated
// report replaces the note.
ChatItem gatewayReachNote(const QString& seed, const QString& toolName, const GatewayReachFailure& failure,
                          const QDateTime& at);

// The standard-error text by which Codex reports an MCP server it left out of a turn.
QStringList codexGatewayFailureMarkers();
// Those of `servers` that the marked lines name, each once, with Codex's reason.
QList<GatewayReachFailure> codexGatewayFailures(const QStringList& markedLines, const QStringList& servers);

} // namespace qv
