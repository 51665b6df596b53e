#include "AgentTerminalHookEvent.h"

#include "app/store/JSONCodec.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace qv {

namespace {

std::optional<QJsonObject> payloadObject(QByteArrayView body)
{
    const QJsonDocument document = QJsonDocument::fromJson(body.toByteArray());
    if (!document.isObject())
        return std::nullopt;
    return document.object();
}

std::optional<AgentTerminalHookEvent> promptEvent(const QJsonObject& payload)
{
    for (const char* key : {"prompt", "user_prompt", "userPrompt"}) {
        const QJsonValue value = payload.value(QLatin1StringView(key));
        if (!value.isString())
            continue;
        const QString text = value.toString().trimmed();
        if (!text.isEmpty())
            return AgentTerminalHookEvent::Prompt{text};
    }
    return std::nullopt;
}

// Claude Code stops a turn while background tasks or scheduled prompts still run; the work
// is not done until both lists are empty.
bool hasPendingWork(const QJsonObject& payload)
{
    for (const char* key : {"background_tasks", "session_crons"}) {
        const QJsonValue value = payload.value(QLatin1StringView(key));
        if (value.isArray() && !value.toArray().isEmpty())
            return true;
    }
    return false;
}

std::optional<AgentTerminalHookEvent> namedEvent(const QString& name, const QJsonObject& payload, bool* known)
{
    *known = true;
    using Event = AgentTerminalHookEvent;
    if (name == u"UserPromptSubmit")
        return promptEvent(payload);
    if (name == u"PermissionRequest")
        return Event::NeedsInput{AgentInputRequestKind::toolApproval};
    if (name == u"Notification") {
        const QJsonValue type = payload.value(u"notification_type");
        if (type == QJsonValue(u"elicitation_dialog"_qs) || type == QJsonValue(u"elicitation_url_dialog"_qs))
            return Event::NeedsInput{AgentInputRequestKind::question};
        return std::nullopt;
    }
    if (name == u"Stop") {
        if (hasPendingWork(payload))
            return std::nullopt;
        return Event::Settled{AgentRunOutcome::completed, std::nullopt};
    }
    if (name == u"StopFailure")
        return Event::Settled{AgentRunOutcome::failed, std::nullopt};
    *known = false;
    return std::nullopt;
}

// Codex titles a new task in a side conversation of its own and reports that conversation's
// end like a turn of the pane's. It is no turn the user ran, and its thread keeps no history,
// so it must neither settle a turn (a second banner) nor become the session a restart resumes.
bool isCodexTitleTask(const QJsonObject& payload)
{
    const QJsonValue messages = payload.value(u"input-messages");
    if (!messages.isArray())
        return false;
    const QJsonValue first = messages.toArray().first();
    return first.isString() && first.toString().startsWith(u"Generate a concise, single-line task title");
}

std::optional<QUuid> uuidValue(const QJsonObject& payload, QStringView key)
{
    const QJsonValue value = payload.value(key);
    if (!value.isString())
        return std::nullopt;
    return parseUUID(value.toString());
}

} // namespace

std::optional<AgentTerminalHookEvent> AgentTerminalHookEvent::parse(QByteArrayView body)
{
    const auto payload = payloadObject(body);
    if (!payload)
        return std::nullopt;
    if (const QJsonValue name = payload->value(u"hook_event_name"); name.isString()) {
        bool known = false;
        auto event = namedEvent(name.toString(), *payload, &known);
        if (known)
            return event;
    }
    if (payload->value(u"type") == QJsonValue(u"agent-turn-complete"_qs) && !isCodexTitleTask(*payload)) {
        const QJsonValue turn = payload->value(u"turn-id");
        return Settled{AgentRunOutcome::completed, turn.isString() ? std::optional(turn.toString()) : std::nullopt};
    }
    return std::nullopt;
}

std::optional<QUuid> AgentTerminalHookEvent::agentSessionID(QByteArrayView body)
{
    const auto payload = payloadObject(body);
    if (!payload)
        return std::nullopt;
    if (auto id = uuidValue(*payload, u"session_id"))
        return id;
    if (isCodexTitleTask(*payload))
        return std::nullopt;
    return uuidValue(*payload, u"thread-id");
}

} // namespace qv
