#include "CodexStreamParser.h"

#include "chat/ChatStreamText.h"
#include "chat/ClaudeStreamParser.h"

#include <QJsonArray>

namespace qv {

namespace {

using namespace ChatEngineEvents;

const QLatin1String kType("type");

ChatUsage turnUsage(const QJsonObject& line)
{
    ChatUsage usage;
    const QJsonValue value = line.value(QLatin1String("usage"));
    if (!value.isObject())
        return usage;
    const QJsonObject tally = value.toObject();
    usage.inputTokens = integerAt(tally, QLatin1String("input_tokens")).value_or(0);
    usage.outputTokens = integerAt(tally, QLatin1String("output_tokens")).value_or(0);
    return usage;
}

QString failureMessage(const QJsonObject& line)
{
    const QJsonValue error = line.value(QLatin1String("error"));
    if (error.isObject()) {
        if (std::optional<QString> message = optionalStringAt(error.toObject(), QLatin1String("message")))
            return *message;
    }
    return optionalStringAt(line, QLatin1String("message")).value_or(QStringLiteral("Codex turn failed"));
}

} // namespace

CodexStreamParser::CodexStreamParser() : CodexStreamParser(ClaudeStreamParser::makeSeed()) {}

CodexStreamParser::CodexStreamParser(QString seed, Clock now) : m_seed(std::move(seed)), m_now(std::move(now))
{
    if (!m_now)
        m_now = [] { return QDateTime::currentDateTimeUtc(); };
}

ChatEngineEventBatch CodexStreamParser::parseLine(QByteArrayView line)
{
    const std::optional<QJsonObject> object = parseJSONObjectLine(line);
    if (!object)
        return {};
    const std::optional<QString> type = optionalStringAt(*object, kType);
    if (!type)
        return {};
    if (*type == QLatin1String("thread.started")) {
        if (std::optional<QString> threadID = optionalStringAt(*object, QLatin1String("thread_id")))
            return {Cursor{*threadID}};
        return {};
    }
    if (*type == QLatin1String("turn.completed")) {
        m_sawTurnCompleted = true;
        return {UsageTotal{turnUsage(*object)}};
    }
    if (*type == QLatin1String("turn.failed") || *type == QLatin1String("error")) {
        m_sawError = true;
        return {Error{failureMessage(*object)}};
    }
    if (type->startsWith(QLatin1String("item."))) {
        const QJsonValue item = object->value(QLatin1String("item"));
        if (!item.isObject())
            return {};
        return handleItem(item.toObject(), *type == QLatin1String("item.completed"));
    }
    return {};
}

ChatEngineEventBatch CodexStreamParser::handleItem(const QJsonObject& item, bool completed)
{
    QString id;
    if (std::optional<QString> own = optionalStringAt(item, QLatin1String("id")))
        id = m_seed + QLatin1Char('-') + *own;
    else
        id = m_seed + QStringLiteral("-codex-auto-") + QString::number(++m_fallbackSeq);
    const std::optional<QString> type = optionalStringAt(item, kType);
    if (!type)
        return {};

    ChatItem out;
    out.id = id;
    out.createdAt = m_now();
    if (*type == QLatin1String("agent_message") || *type == QLatin1String("reasoning")) {
        const QString text = stringAt(item, QLatin1String("text"));
        if (text.isEmpty())
            return {};
        out.kind = *type == QLatin1String("reasoning") ? ChatItem::Kind::reasoning : ChatItem::Kind::assistant;
        out.text = text;
        out.streaming = !completed;
    } else if (*type == QLatin1String("command_execution")) {
        out.kind = ChatItem::Kind::command;
        out.text = stringAt(item, QLatin1String("aggregated_output"));
        out.title = optionalStringAt(item, QLatin1String("command"));
        out.exitCode = integerAt(item, QLatin1String("exit_code"));
        const QString status = stringAt(item, QLatin1String("status"));
        const bool finished = completed || status == QLatin1String("completed") || status == QLatin1String("failed");
        if (!finished)
            out.status = ChatItemStatus::inProgress;
        else
            out.status = out.exitCode.value_or(0) != 0 ? ChatItemStatus::failed : ChatItemStatus::completed;
    } else if (*type == QLatin1String("mcp_tool_call") || *type == QLatin1String("web_search")) {
        const QString tool = optionalStringAt(item, QLatin1String("tool")).value_or(*type);
        out.kind = ChatItem::Kind::tool;
        out.text = stringAt(item, QLatin1String("result"));
        out.title = tool;
        out.toolName = tool;
        if (std::optional<QString> query = optionalStringAt(item, QLatin1String("query")))
            out.detail = query;
        else
            out.detail = toolCallDetail(item.value(QLatin1String("arguments")));
        if (!completed)
            out.status = ChatItemStatus::inProgress;
        else
            out.status = stringAt(item, QLatin1String("status")) == QLatin1String("failed") ? ChatItemStatus::failed
                                                                                            : ChatItemStatus::completed;
    } else if (*type == QLatin1String("file_change")) {
        QStringList paths;
        for (const QJsonValue& change : item.value(QLatin1String("changes")).toArray()) {
            if (std::optional<QString> path = optionalStringAt(change.toObject(), QLatin1String("path")))
                paths.append(*path);
        }
        if (paths.isEmpty())
            return {};
        out.kind = ChatItem::Kind::tool;
        out.text = paths.join(QLatin1Char('\n'));
        out.title = QStringLiteral("Edit");
        out.detail = paths.size() == 1 ? paths.first() : QString::number(paths.size()) + QStringLiteral(" files");
        out.status = completed ? ChatItemStatus::completed : ChatItemStatus::inProgress;
    } else {
        return {};
    }
    return {Upsert{std::move(out)}};
}

ChatEngineEventBatch CodexStreamParser::finish(int32_t exitStatus, const QString& standardError)
{
    if (!m_sawTurnCompleted && !m_sawError && exitStatus != 0) {
        QString message = stderrSummary(standardError, 3);
        if (message.isEmpty())
            message = QStringLiteral("Codex exited with code ") + QString::number(exitStatus);
        return {Error{message}, Finished{false}};
    }
    return {Finished{!m_sawError}};
}

} // namespace qv
