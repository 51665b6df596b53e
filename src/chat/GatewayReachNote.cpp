#include "chat/GatewayReachNote.h"

#include <QLoggingCategory>
#include <QRegularExpression>

namespace qv {

namespace {

Q_LOGGING_CATEGORY(lcChatEngine, "ai.quorvantel.one.chat-engine")

} // namespace

ChatItem gatewayReachNote(const QString& seed, const QString& toolName, const GatewayReachFailure& failure,
                          const QDateTime& at)
{
    const QString reason = failure.reason.left(200);
    qCWarning(lcChatEngine).noquote()
        << QStringLiteral("gateway_unreachable tool=\"%1\" server=%2 reason=\"%3\"").arg(toolName, failure.server, reason);
    ChatItem note;
    note.id = seed + QStringLiteral("-unreachable-") + failure.server;
    note.kind = ChatItem::Kind::note;
    note.text = QStringLiteral("This turn couldn't reach Quorvantel's agent tools: %1 reports %2 as %3.")
                    .arg(toolName, failure.server, reason);
    note.createdAt = at;
    return note;
}

QStringList codexGatewayFailureMarkers() { return {QStringLiteral("MCP server unavailable")}; }

QList<GatewayReachFailure> codexGatewayFailures(const QStringList& markedLines, const QStringList& servers)
{
    // WARN codex_mcp_startup: MCP server unavailable server_name="x" reason="initialization failed"
    static const QRegularExpression pattern(
        QStringLiteral(R"re(MCP server unavailable\s+server_name="([^"]*)"(?:\s+reason="([^"]*)")?)re"));
    QList<GatewayReachFailure> out;
    for (const QString& line : markedLines) {
        const QRegularExpressionMatch match = pattern.match(line);
        if (!match.hasMatch())
            continue;
        const QString server = match.captured(1);
        if (!servers.contains(server) || std::any_of(out.begin(), out.end(), [&](const auto& f) { return f.server == server; }))
            continue;
        const QString reason = match.captured(2).trimmed();
        out.append({server, QStringLiteral("unavailable (%1)").arg(reason.isEmpty() ? QStringLiteral("no reason given") : reason)});
    }
    return out;
}

} // namespace qv
