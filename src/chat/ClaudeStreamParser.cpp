#include "ClaudeStreamParser.h"

#include "base/GraphemeText.h"
#include "chat/ChatStreamText.h"
#include "chat/GatewayReachNote.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUuid>


namespace qv {

namespace {

using namespace ChatEngineEvents;

// "content" as an array of objects; none when it is anything else or holds anything else.
std::optional<QJsonArray> contentBlocks(const QJsonObject& line)
{
    const QJsonValue message = line.value(QLatin1String("message"));
    if (!message.isObject())
        return std::nullopt;
    const QJsonValue content = message.toObject().value(QLatin1String("content"));
    if (!content.isArray())
        return std::nullopt;
    QJsonArray blocks = content.toArray();
    for (const QJsonValue& block : blocks)
        if (!block.isObject())
            return std::nullopt;
    return blocks;
}

// An object under `key` with its "type" string; none when either is missing or mistyped.
struct TypedObject {
    QJsonObject object;
    QString type;
};

std::optional<TypedObject> typedObjectAt(const QJsonObject& parent, QLatin1String key)
{
    const QJsonValue value = parent.value(key);
    if (!value.isObject())
        return std::nullopt;
    TypedObject typed{value.toObject(), {}};
    const QJsonValue type = typed.object.value(QLatin1String("type"));
    if (!type.isString())
        return std::nullopt;
    typed.type = type.toString();
    return typed;
}

bool isSubAgentLine(const QJsonObject& line)
{
    return line.value(QLatin1String("parent_tool_use_id")).isString();
}

// The decoded input of a tool block: any JSON value, not only objects and arrays.
std::optional<QJsonValue> decodeToolInput(const QByteArray& json)
{
    QJsonParseError error;
    qsizetype first = 0;
    while (first < json.size() && (json[first] == ' ' || json[first] == '\t' || json[first] == '\n' || json[first] == '\r'))
        ++first;
    if (first < json.size() && (json[first] == '{' || json[first] == '[')) {
        const QJsonDocument document = QJsonDocument::fromJson(json, &error);
        if (error.error != QJsonParseError::NoError)
            return std::nullopt;
        return document.isObject() ? QJsonValue(document.object()) : QJsonValue(document.array());
    }
    // A bare value parses as the only element of an array; anything that is not exactly
    // one valid value fails that way too.
    const QJsonDocument wrapped = QJsonDocument::fromJson('[' + json + ']', &error);
    if (error.error != QJsonParseError::NoError || wrapped.array().size() != 1)
        return std::nullopt;
    return wrapped.array().first();
}

} // namespace

ClaudeStreamParser::ClaudeStreamParser() : ClaudeStreamParser(makeSeed()) {}

ClaudeStreamParser::ClaudeStreamParser(QString seed, Clock now) : m_seed(std::move(seed)), m_now(std::move(now))
{
    if (!m_now)
        m_now = [] { return QDateTime::currentDateTimeUtc(); };
}

QString ClaudeStreamParser::makeSeed()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).left(8).toLower();
}

QString ClaudeStreamParser::blockID(const char* kind, int64_t index) const
{
    return m_seed + QLatin1Char('-') + m_currentMessageID + QLatin1Char('-') + QLatin1String(kind) + QLatin1Char('-')
        + QString::number(index);
}

QString ClaudeStreamParser::toolItemID(const QString& toolID) const { return m_seed + QLatin1Char('-') + toolID; }

ChatItem ClaudeStreamParser::newItem(const QString& id, ChatItem::Kind kind) const
{
    ChatItem item;
    item.id = id;
    item.kind = kind;
    item.createdAt = m_now();
    return item;
}

ChatItem ClaudeStreamParser::toolCallItem(const QString& itemID, const ToolCall& call) const
{
    ChatItem item = newItem(itemID, ChatItem::Kind::tool);
    item.title = call.title;
    item.detail = call.detail;
    item.toolName = call.name;
    item.status = ChatItemStatus::inProgress;
    return item;
}

std::optional<QString> ClaudeStreamParser::recordedDetail(const QString& toolID) const
{
    const auto known = m_toolsByID.constFind(toolID);
    return known != m_toolsByID.cend() ? known->detail : std::nullopt;
}

ChatEngineEvent ClaudeStreamParser::recordToolCall(const QString& toolID, const QString& itemID, const QString& name,
                                                   std::optional<QString> detail)
{
    ToolCall call{itemID, name, toolCallTitle(name), std::move(detail)};
    ChatItem item = toolCallItem(itemID, call);
    m_toolsByID.insert(toolID, std::move(call));
    return Upsert{std::move(item)};
}

ChatEngineEventBatch ClaudeStreamParser::parseLine(QByteArrayView line)
{
    ChatEngineEventBatch out;
    const std::optional<QJsonObject> object = parseJSONObjectLine(line);
    if (!object)
        return out;
    const QString type = stringAt(*object, QLatin1String("type"));
    if (type == QLatin1String("stream_event")) {
        handleStreamEvent(*object, out);
    } else if (type == QLatin1String("assistant")) {
        handleAssistant(*object, out);
    } else if (type == QLatin1String("user")) {
        handleUser(*object, out);
    } else if (type == QLatin1String("result")) {
        handleResult(*object, out);
    } else if (type == QLatin1String("system")) {
        const auto sessionID = optionalStringAt(*object, QLatin1String("session_id"));
        if (stringAt(*object, QLatin1String("subtype")) == QLatin1String("init")) {
            if (sessionID)
                out.append(Cursor{*sessionID});
            checkInit(*object, out);
        }
    }
    return out;
}

void ClaudeStreamParser::expect(QString permissionMode, QStringList ownServers)
{
    m_expectedMode = std::move(permissionMode);
    m_ownServers = std::move(ownServers);
}

void ClaudeStreamParser::checkInit(const QJsonObject& line, ChatEngineEventBatch& out)
{
    // A resumed or continued session prints its init again; one report is enough.
    if (m_checkedInit)
        return;
    m_checkedInit = true;
    const std::optional<QString> mode = optionalStringAt(line, QLatin1String("permissionMode"));
    if (!m_expectedMode.isEmpty() && mode && *mode != m_expectedMode) {
        ChatItem note = newItem(m_seed + QStringLiteral("-permission-mode"), ChatItem::Kind::note);
        note.text = QStringLiteral("Claude Code didn't take this chat's access mode (\"%1\") and ran this turn in "
                                   "\"%2\" mode.")
                        .arg(m_expectedMode, mode->left(64));
        out.append(Upsert{std::move(note)});
    }
    QHash<QString, QString> statuses;
    for (const QJsonValue& entry : line.value(QLatin1String("mcp_servers")).toArray()) {
        const QJsonObject server = entry.toObject();
        statuses.insert(stringAt(server, QLatin1String("name")), stringAt(server, QLatin1String("status")));
    }
    for (const QString& server : m_ownServers) {
        const auto status = statuses.constFind(server);
        if (status != statuses.cend() && *status == QLatin1String("connected"))
            continue;
        const QString reason = status == statuses.cend() ? QStringLiteral("missing")
            : status->isEmpty()                          ? QStringLiteral("not connected")
                                                         : *status;
        out.append(Upsert{gatewayReachNote(m_seed, QStringLiteral("Claude Code"), {server, reason}, m_now())});
    }
}

void ClaudeStreamParser::handleStreamEvent(const QJsonObject& line, ChatEngineEventBatch& out)
{
    if (isSubAgentLine(line))
        return;
    const std::optional<TypedObject> event = typedObjectAt(line, QLatin1String("event"));
    if (!event)
        return;
    const int64_t index = integerAt(event->object, QLatin1String("index")).value_or(0);

    if (event->type == QLatin1String("content_block_delta")) {
        contentBlockDelta(event->object, index, out);
    } else if (event->type == QLatin1String("content_block_start")) {
        contentBlockStart(event->object, index, out);
    } else if (event->type == QLatin1String("content_block_stop")) {
        contentBlockStop(index, out);
    } else if (event->type == QLatin1String("message_start")) {
        ++m_messageSeq;
        const QJsonValue message = event->object.value(QLatin1String("message"));
        const auto id = optionalStringAt(message.toObject(), QLatin1String("id"));
        m_currentMessageID = id ? *id : QLatin1Char('m') + QString::number(m_messageSeq);
        m_textItemByIndex.clear();
        m_toolByIndex.clear();
        m_openTextItems.clear();
        m_finalTextSeq = 0;
    }
}

void ClaudeStreamParser::contentBlockStart(const QJsonObject& event, int64_t index, ChatEngineEventBatch& out)
{
    const std::optional<TypedObject> typed = typedObjectAt(event, QLatin1String("content_block"));
    if (!typed)
        return;
    const QJsonObject& block = typed->object;
    const QString& type = typed->type;
    if (type == QLatin1String("tool_use") || type == QLatin1String("server_tool_use") || type == QLatin1String("mcp_tool_use")) {
        const auto ownID = optionalStringAt(block, QLatin1String("id"));
        const QString toolID = ownID ? *ownID : blockID("tool", index);
        const QString itemID = ownID ? toolItemID(*ownID) : toolID;
        const QString name = optionalStringAt(block, QLatin1String("name")).value_or(QStringLiteral("tool"));
        m_toolByIndex.insert(index, StreamedTool{toolID, itemID, name, {}, false});
        out.append(recordToolCall(toolID, itemID, name, recordedDetail(toolID)));
    } else if (type == QLatin1String("text")) {
        m_textItemByIndex.insert(index, blockID("text", index));
    } else if (type == QLatin1String("thinking")) {
        const QString id = blockID("think", index);
        m_textItemByIndex.insert(index, id);
        ChatItem placeholder = newItem(id, ChatItem::Kind::reasoning);
        placeholder.streaming = true;
        out.append(Upsert{std::move(placeholder)});
    }
}

void ClaudeStreamParser::contentBlockDelta(const QJsonObject& event, int64_t index, ChatEngineEventBatch& out)
{
    const std::optional<TypedObject> typed = typedObjectAt(event, QLatin1String("delta"));
    if (!typed)
        return;
    const QJsonObject& delta = typed->object;
    const QString& type = typed->type;
    if (type == QLatin1String("text_delta")) {
        const auto text = optionalStringAt(delta, QLatin1String("text"));
        if (!text)
            return;
        auto known = m_textItemByIndex.constFind(index);
        if (known == m_textItemByIndex.cend())
            known = m_textItemByIndex.insert(index, blockID("text", index));
        const QString id = *known;
        if (!m_createdTextItems.contains(id)) {
            m_createdTextItems.insert(id);
            m_openTextItems.append(id);
            ChatItem placeholder = newItem(id, ChatItem::Kind::assistant);
            placeholder.streaming = true;
            out.append(Upsert{std::move(placeholder)});
        }
        out.append(Delta{id, *text});
    } else if (type == QLatin1String("thinking_delta")) {
        const auto thinking = optionalStringAt(delta, QLatin1String("thinking"));
        if (!thinking)
            return;
        const auto known = m_textItemByIndex.constFind(index);
        out.append(Delta{known != m_textItemByIndex.cend() ? *known : blockID("think", index), *thinking});
    } else if (type == QLatin1String("input_json_delta")) {
        const auto partial = optionalStringAt(delta, QLatin1String("partial_json"));
        const auto tool = m_toolByIndex.find(index);
        if (!partial || tool == m_toolByIndex.end() || tool->inputOverflowed)
            return;
        const QByteArray bytes = partial->toUtf8();
        if (tool->inputJSON.size() + bytes.size() > kMaxToolInputBytes) {
            tool->inputOverflowed = true;
            tool->inputJSON = QByteArray();
            return;
        }
        tool->inputJSON.append(bytes);
    }
}

void ClaudeStreamParser::contentBlockStop(int64_t index, ChatEngineEventBatch& out)
{
    const auto tool = m_toolByIndex.constFind(index);
    if (tool == m_toolByIndex.cend())
        return;
    std::optional<QString> detail = recordedDetail(tool->toolID);
    if (!tool->inputOverflowed) {
        const std::optional<QJsonValue> input = decodeToolInput(tool->inputJSON);
        if (!input)
            return;
        if (auto fromInput = toolCallDetail(*input))
            detail = std::move(fromInput);
    }
    out.append(recordToolCall(tool->toolID, tool->itemID, tool->name, std::move(detail)));
}

void ClaudeStreamParser::handleAssistant(const QJsonObject& line, ChatEngineEventBatch& out)
{
    if (isSubAgentLine(line))
        return;
    const std::optional<QJsonArray> blocks = contentBlocks(line);
    if (!blocks)
        return;
    const auto messageID = optionalStringAt(line.value(QLatin1String("message")).toObject(), QLatin1String("id"));
    if (messageID && *messageID != m_currentMessageID) {
        m_currentMessageID = *messageID;
        m_textItemByIndex.clear();
        m_openTextItems.clear();
        m_finalTextSeq = 0;
    }
    for (const QJsonValue& blockValue : *blocks) {
        const QJsonObject block = blockValue.toObject();
        const QString type = stringAt(block, QLatin1String("type"));
        if (type == QLatin1String("text")) {
            const QString text = stringAt(block, QLatin1String("text"));
            if (text.isEmpty())
                continue;
            QString id;
            if (m_openTextItems.isEmpty()) {
                ++m_finalTextSeq;
                id = m_seed + QLatin1Char('-') + m_currentMessageID + QLatin1String("-final-")
                    + QString::number(m_finalTextSeq);
                m_createdTextItems.insert(id);
            } else {
                id = m_openTextItems.takeFirst();
            }
            ChatItem item = newItem(id, ChatItem::Kind::assistant);
            item.text = text;
            out.append(Upsert{std::move(item)});
        } else if (type == QLatin1String("tool_use")) {
            const auto toolID = optionalStringAt(block, QLatin1String("id"));
            if (!toolID)
                continue;
            const QString name = optionalStringAt(block, QLatin1String("name")).value_or(QStringLiteral("tool"));
            std::optional<QString> detail = toolCallDetail(block.value(QLatin1String("input")));
            if (!detail)
                detail = recordedDetail(*toolID);
            out.append(recordToolCall(*toolID, toolItemID(*toolID), name, std::move(detail)));
        }
    }
}

void ClaudeStreamParser::handleUser(const QJsonObject& line, ChatEngineEventBatch& out)
{
    const std::optional<QJsonArray> blocks = contentBlocks(line);
    if (!blocks)
        return;
    for (const QJsonValue& blockValue : *blocks) {
        const QJsonObject block = blockValue.toObject();
        if (stringAt(block, QLatin1String("type")) != QLatin1String("tool_result"))
            continue;
        const auto toolID = optionalStringAt(block, QLatin1String("tool_use_id"));
        if (!toolID)
            continue;
        const auto call = m_toolsByID.constFind(*toolID);
        if (call == m_toolsByID.cend())
            continue;
        ChatItem item = toolCallItem(call->itemID, *call);
        const QJsonValue isError = block.value(QLatin1String("is_error"));
        item.status = isError.isBool() && isError.toBool() ? ChatItemStatus::failed : ChatItemStatus::completed;
        item.text = GraphemeText::prefix(toolResultText(block.value(QLatin1String("content"))), kResultTextLimit);
        out.append(Upsert{std::move(item)});
    }
}

void ClaudeStreamParser::handleResult(const QJsonObject& line, ChatEngineEventBatch& out)
{
    m_sawResult = true;
    if (const auto sessionID = optionalStringAt(line, QLatin1String("session_id")))
        out.append(Cursor{*sessionID});
    ChatUsage usage;
    const QJsonObject tally = line.value(QLatin1String("usage")).toObject();
    usage.inputTokens = integerAt(tally, QLatin1String("input_tokens")).value_or(0);
    usage.outputTokens = integerAt(tally, QLatin1String("output_tokens")).value_or(0);
    const QJsonValue cost = line.value(QLatin1String("total_cost_usd"));
    usage.costUsd = cost.isDouble() ? cost.toDouble() : 0;
    out.append(Usage{usage});
    const QJsonValue isError = line.value(QLatin1String("is_error"));
    if (isError.isBool() && isError.toBool()) {
        m_sawError = true;
        // An empty text would leave a blank error in the transcript.
        const QString result = stringAt(line, QLatin1String("result"));
        out.append(Error{result.trimmed().isEmpty() ? QStringLiteral("Claude Code reported an error") : result});
    }
}

ChatEngineEventBatch ClaudeStreamParser::finish(int32_t exitStatus, const QString& standardError)
{
    ChatEngineEventBatch out;
    if (!m_sawResult && exitStatus != 0) {
        QString message = stderrSummary(standardError, 3);
        if (message.isEmpty())
            message = QStringLiteral("Claude Code exited with code ") + QString::number(exitStatus);
        out.append(Error{message});
        out.append(Finished{false});
        return out;
    }
    out.append(Finished{!m_sawError});
    return out;
}

} // namespace qv
