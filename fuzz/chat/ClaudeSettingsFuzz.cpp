// Claude Code's command line and settings over arbitrary folders and cursors: the settings
// always parse, every allow rule names a folder free of pattern and list characters, the
// comma-joined allowed-tool list splits back into exactly the rules it was built from,
// deny rules cannot be closed early, and only a plain cursor reaches --resume.
#include "chat/ChatEngine.h"
#include "chat/ChatTurnRequest.h"
#include "chat/ClaudeSettings.h"
#include "chat/ResumeCursor.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <cstdlib>

namespace {

void require(bool condition)
{
    if (!condition)
        std::abort();
}

qv::ClaudeDenyPlaces places()
{
    qv::ClaudeDenyPlaces p;
    p.homeFolder = QStringLiteral("/nonexistent-qv-fuzz/home");
    p.dataFolder = QStringLiteral("/nonexistent-qv-fuzz/home/.local/share/QuorvantelOne");
    p.runtimeFolders = {QStringLiteral("/nonexistent-qv-fuzz/run/quorvantel-one")};
    p.agentID = QUuid::fromString(QStringLiteral("{11111111-2222-4333-8444-555555555555}"));
    p.threadID = QUuid::fromString(QStringLiteral("{66666666-7777-4888-8999-aaaaaaaaaaaa}"));
    return p;
}

QStringList strings(const QJsonValue& value)
{
    QStringList out;
    for (const QJsonValue& v : value.toArray())
        out << v.toString();
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    static const qv::ClaudeDenyPlaces kPlaces = places();
    static const QRegularExpression allowRule(QStringLiteral(R"(^(Read|Glob|Grep|Write|Edit|MultiEdit)\(//(.+)/\*\*\)$)"));
    static const QRegularExpression denyRule(QStringLiteral(R"(^(Read|Edit)\(//(.+)\)$)"));

    const uint8_t flags = data[0];
    const QStringList fields =
        QString::fromUtf8(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1)).split(QLatin1Char('\n'));
    qv::ChatTurnRequest request;
    request.mode = qv::allChatRunModes().at((flags & 3) % 3);
    request.plan = flags & 4;
    request.agentTurn = flags & 8;
    request.forkSession = flags & 16;
    request.includePluginTools = flags & 32;
    if (flags & 64)
        request.enabledPluginIDs = {QStringLiteral("gmail")};
    if (flags & 128)
        request.pluginGateway = qv::PluginGatewayLaunch{QUuid(), QUrl(QStringLiteral("http://127.0.0.1:9/mcp")), QStringLiteral("tok")};
    request.currentDirectory = fields.value(0);
    request.resumeCursor = fields.size() > 1 ? std::optional<QString>(fields.value(1)) : std::nullopt;
    request.additionalDirectories = fields.mid(2, 8);

    const QString mode = qv::ChatEngine::claudePermissionMode(request);
    const QStringList args = qv::ChatEngine::claudeArguments(request, mode, kPlaces);

    const QJsonDocument settings = QJsonDocument::fromJson(args.value(args.indexOf(QStringLiteral("--settings")) + 1).toUtf8());
    require(settings.isObject());
    const QJsonObject permissions = settings.object().value(QStringLiteral("permissions")).toObject();
    const QStringList allow = strings(permissions.value(QStringLiteral("allow")));
    for (const QString& rule : allow) {
        if (qv::ClaudeSettings::anywhereReadRules().contains(rule))
            continue;
        const auto match = allowRule.match(rule);
        require(match.hasMatch() && !qv::ClaudeSettings::holdsPatternCharacter(match.captured(2)));
    }
    for (const QString& rule : strings(permissions.value(QStringLiteral("deny")))) {
        if (qv::ClaudeSettings::secretFileDenyRules().contains(rule))
            continue;
        const auto match = denyRule.match(rule);
        require(match.hasMatch());
        for (const QChar c : match.captured(2))
            require(!QStringLiteral(",()[]\\").contains(c));
    }

    QStringList expected;
    if (mode != QLatin1String("plan"))
        expected << QStringLiteral("WebSearch") << QStringLiteral("WebFetch");
    expected += allow;
    const QString allowed = args.value(args.indexOf(QStringLiteral("--allowedTools")) + 1);
    QStringList listed = allowed.isEmpty() ? QStringList() : allowed.split(QLatin1Char(','));
    while (!listed.isEmpty() && listed.last().startsWith(QLatin1String("mcp__quorvantel_")))
        listed.removeLast();
    require(listed == expected);

    const qsizetype resume = args.indexOf(QStringLiteral("--resume"));
    require(resume < 0 || qv::checkResumeCursor(args.value(resume + 1)).accepted == args.value(resume + 1));
    require(resume >= 0 || !qv::checkResumeCursor(request.resumeCursor).accepted);
    return 0;
}
