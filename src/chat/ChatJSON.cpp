// The stored JSON form of threads, items, usage tallies and option selections.
#include "chat/ChatItem.h"
#include "chat/ChatProviderOption.h"
#include "chat/ChatThread.h"
#include "chat/ChatUsage.h"

#include "app/store/JSONObjectReader.h"
#include "app/store/JSONObjectWriter.h"
#include "app/store/Salvageable.h"

namespace qv {

namespace {

// What a record without its date was stored at. The moment of reading would make every
// load a change of the record.
QDateTime missingDate() { return QDateTime::fromSecsSinceEpoch(0, Qt::UTC); }

// An enumeration key whose raw value must be known: none when absent, a failure when unknown.
template <class E>
std::optional<E> strictEnum(JSONObjectReader& r, QStringView key, std::optional<E> (*fromRaw)(const QString&))
{
    const std::optional<QString> raw = r.optional<QString>(key);
    if (!raw)
        return std::nullopt;
    std::optional<E> value = fromRaw(*raw);
    if (!value)
        r.fail(key, QStringLiteral("unknown value \"%1\"").arg(*raw));
    return value;
}

// An optional array whose elements are read one by one, the unreadable ones left out; a
// value that is not an array fails the record.
template <class T>
QList<T> salvagedArray(JSONObjectReader& r, QStringView key)
{
    const QJsonValue value = r.object().value(key);
    if (r.hasFailed() || value.isUndefined() || value.isNull())
        return {};
    if (!value.isArray()) {
        r.fail(key, jsonTypeMismatch("an array", value).reason);
        return {};
    }
    return salvageArray<T>(value.toArray()).elements;
}

} // namespace

QJsonValue ChatUsage::toJSON() const
{
    JSONObjectWriter w;
    w.set(u"inputTokens", qint64(inputTokens));
    w.set(u"outputTokens", qint64(outputTokens));
    w.set(u"costUsd", costUsd);
    return w;
}

Expected<ChatUsage, JSONDecodeError> ChatUsage::fromJSON(const QJsonValue& value)
{
    JSONObjectReader r(value);
    ChatUsage usage;
    usage.inputTokens = r.required<qint64>(u"inputTokens");
    usage.outputTokens = r.required<qint64>(u"outputTokens");
    usage.costUsd = r.required<double>(u"costUsd");
    return r.result(usage);
}

QJsonValue ChatProviderOptionValue::toJSON() const
{
    return isBoolean() ? QJsonValue(booleanValue()) : QJsonValue(stringValue());
}

Expected<ChatProviderOptionValue, JSONDecodeError> ChatProviderOptionValue::fromJSON(const QJsonValue& value)
{
    if (value.isBool())
        return boolean(value.toBool());
    if (value.isString())
        return string(value.toString());
    return unexpected(jsonTypeMismatch("a flag or text", value));
}

QJsonValue ChatProviderOptionSelection::toJSON() const
{
    JSONObjectWriter w;
    w.set(u"id", id);
    w.set(u"value", value);
    return w;
}

Expected<ChatProviderOptionSelection, JSONDecodeError> ChatProviderOptionSelection::fromJSON(const QJsonValue& value)
{
    JSONObjectReader r(value);
    ChatProviderOptionSelection selection;
    selection.id = r.required<QString>(u"id");
    if (std::optional<ChatProviderOptionValue> chosen = r.optional<ChatProviderOptionValue>(u"value"))
        selection.value = *chosen;
    else
        r.fail(u"value", QStringLiteral("required key is missing"));
    return r.result(std::move(selection));
}

QJsonValue ChatItem::toJSON() const
{
    JSONObjectWriter w;
    w.set(u"id", id);
    w.set(u"kind", rawValue(kind));
    w.set(u"text", text);
    w.setOptional(u"title", title);
    w.setOptional(u"detail", detail);
    w.setOptional(u"toolName", toolName);
    if (status)
        w.set(u"status", rawValue(*status));
    w.set(u"streaming", streaming);
    w.setOptional(u"exitCode", std::optional<qint64>(exitCode));
    w.set(u"createdAt", createdAt);
    w.set(u"attachments", attachments);
    return w;
}

Expected<ChatItem, JSONDecodeError> ChatItem::fromJSON(const QJsonValue& value)
{
    JSONObjectReader r(value);
    ChatItem item;
    item.id = r.required<QString>(u"id");
    const QString kindText = r.required<QString>(u"kind");
    if (!r.hasFailed()) {
        if (std::optional<Kind> k = chatItemKindFromRawValue(kindText))
            item.kind = *k;
        else
            r.fail(u"kind", QStringLiteral("unknown value \"%1\"").arg(kindText));
    }
    item.text = r.optional<QString>(u"text").value_or(QString());
    item.title = r.optional<QString>(u"title");
    item.detail = r.optional<QString>(u"detail");
    item.toolName = r.optional<QString>(u"toolName");
    item.status = strictEnum<ChatItemStatus>(r, u"status", &chatItemStatusFromRawValue);
    item.streaming = r.optional<bool>(u"streaming").value_or(false);
    item.exitCode = r.optional<qint64>(u"exitCode");
    item.createdAt = r.optional<QDateTime>(u"createdAt").value_or(missingDate());
    // One attachment that cannot be read (a file renamed with a control character, say)
    // costs only itself, not the message it belongs to.
    item.attachments = salvagedArray<LocalFileAttachment>(r, u"attachments");
    return r.result(std::move(item));
}

QJsonValue ChatThread::toJSON() const
{
    JSONObjectWriter w;
    w.set(u"id", m_id);
    w.setOptional(u"profileID", m_profileID);
    w.set(u"provider", m_provider.rawValue());
    w.set(u"places", m_places);
    w.set(u"title", m_title);
    w.set(u"items", m_items);
    w.setOptional(u"resumeCursor", m_resumeCursor);
    w.set(u"mode", rawValue(m_mode));
    w.set(u"plan", m_plan);
    w.setOptional(u"model", m_model);
    w.set(u"providerOptions", m_providerOptions);
    w.set(u"status", rawValue(m_status));
    w.set(u"usage", m_usage);
    w.setOptional(u"engineUsageTotal", m_engineUsageTotal);
    w.setOptional(u"routineID", m_routineID);
    w.set(u"createdAt", m_createdAt);
    w.set(u"updatedAt", m_updatedAt);
    return w;
}

Expected<ChatThread, JSONDecodeError> ChatThread::fromJSON(const QJsonValue& value)
{
    JSONObjectReader r(value);
    const QUuid id = r.required<QUuid>(u"id");
    const std::optional<QUuid> profileID = r.optional<QUuid>(u"profileID");
    // A provider this version does not know is never run as some other tool.
    const CodingAgent provider = r.optional<CodingAgent>(u"provider").value_or(CodingAgent::claude);

    QStringList places;
    if (std::optional<QStringList> stored = r.optional<QStringList>(u"places")) {
        places = *stored;
    } else {
        const std::optional<QString> legacy = r.optional<QString>(u"workspaceID");
        if (profileID && legacy && *legacy != QLatin1String("chat"))
            places = {*legacy};
    }
    const QString title = r.optional<QString>(u"title").value_or(kUntitled);
    // An unreadable item is skipped; the rest of the conversation stays.
    QList<ChatItem> items = salvagedArray<ChatItem>(r, u"items");
    const std::optional<QString> resumeCursor = r.optional<QString>(u"resumeCursor");
    const std::optional<QString> modeText = r.optional<QString>(u"mode");
    const bool plan = r.optional<bool>(u"plan").value_or(false);
    const std::optional<QString> model = r.optional<QString>(u"model");
    const QList<ChatProviderOptionSelection> options =
        r.optional<QList<ChatProviderOptionSelection>>(u"providerOptions").value_or(QList<ChatProviderOptionSelection>());
    const std::optional<QString> statusText = r.optional<QString>(u"status");
    const ChatUsage usage = r.optional<ChatUsage>(u"usage").value_or(ChatUsage());
    const std::optional<ChatUsage> engineUsageTotal = r.optional<ChatUsage>(u"engineUsageTotal");
    const std::optional<QUuid> routineID = r.optional<QUuid>(u"routineID");
    const QDateTime createdAt = r.optional<QDateTime>(u"createdAt").value_or(missingDate());
    const QDateTime updatedAt = r.optional<QDateTime>(u"updatedAt").value_or(missingDate());
    if (r.hasFailed())
        return unexpected(*r.error());

    ChatThread thread(provider, id, createdAt);
    thread.m_profileID = profileID;
    thread.m_places = normalizedPlaces(places);
    thread.m_title = title;
    thread.m_items = std::move(items);
    thread.m_resumeCursor = resumeCursor;
    thread.m_mode = modeText ? chatRunModeFromRawValue(*modeText).value_or(ChatRunMode::acceptEdits) : ChatRunMode::acceptEdits;
    thread.m_plan = plan;
    thread.m_model = model;
    thread.m_providerOptions = options;
    thread.m_status = statusText ? chatThreadStatusFromRawValue(*statusText).value_or(ChatThreadStatus::idle)
                                 : ChatThreadStatus::idle;
    thread.m_usage = usage;
    thread.m_engineUsageTotal = engineUsageTotal;
    thread.m_routineID = routineID;
    thread.m_updatedAt = updatedAt;
    return thread;
}

} // namespace qv
