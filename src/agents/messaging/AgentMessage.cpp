/*
 * Turns messages and their senders into JSON and back, and hashes messages. Reading a message
 * leaves its sender to Party's own conversion, and a failed read gives an error instead of a
 * partly filled value. The overload without a read time supplies the current one and hands over to
 * the other.
 */
#include "AgentMessage.h"

#include "app/store/JSONObjectReader.h"
#include "app/store/JSONObjectWriter.h"

#include <QHashFunctions>

namespace qv {

Expected<AgentMessage::Party, JSONDecodeError> AgentMessage::Party::fromJSON(const QJsonValue& value)
{
    JSONObjectReader reader(value);
    const QString kind = reader.required<QString>(u"kind");
    // Checked before `kind` is compared, so a missing or mistyped kind reports the reader's own
    // error and not an unknown party.
    if (reader.hasFailed())
        return unexpected(*reader.error());
    if (kind == QLatin1String("builder"))
        return builder();
    if (kind == QLatin1String("agent")) {
        const QUuid id = reader.required<QUuid>(u"id");
        return reader.result(agent(id));
    }
    return unexpected(JSONDecodeError::because(QStringLiteral("Unknown message party ") + kind).inKey(u"kind"));
}

QJsonValue AgentMessage::Party::toJSON() const
{
    JSONObjectWriter writer;
    writer.set(u"kind", QString::fromLatin1(isBuilder() ? "builder" : "agent"));
    writer.setOptional(u"id", m_agentID);
    return writer;
}

Expected<AgentMessage, JSONDecodeError> AgentMessage::fromJSON(const QJsonValue& value, const QDateTime& readAt)
{
    JSONObjectReader reader(value);
    AgentMessage message;
    message.id = reader.required<QUuid>(u"id");
    message.from = reader.required<Party>(u"from");
    message.fromName = reader.optional<QString>(u"fromName").value_or(QString());
    message.to = reader.required<QUuid>(u"to");
    message.text = reader.required<QString>(u"text");
    message.createdAt = reader.optional<QDateTime>(u"createdAt").value_or(readAt);
    message.deliveredAt = reader.optional<QDateTime>(u"deliveredAt");
    message.hop = reader.optional<qint64>(u"hop").value_or(0);
    message.originThreadID = reader.optional<QUuid>(u"originThreadID");
    return reader.result(std::move(message));
}

Expected<AgentMessage, JSONDecodeError> AgentMessage::fromJSON(const QJsonValue& value)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Drops the milliseconds, so 12:00:05.730 becomes 12:00:05.000, the same whole seconds the
    // store uses for its read time.
    return fromJSON(value, now.addMSecs(-now.time().msec()));
}

QJsonValue AgentMessage::toJSON() const
{
    JSONObjectWriter writer;
    writer.set(u"id", id);
    writer.set(u"from", from);
    writer.set(u"fromName", fromName);
    writer.set(u"to", to);
    writer.set(u"text", text);
    writer.set(u"createdAt", createdAt);
    writer.setOptional(u"deliveredAt", deliveredAt);
    writer.set(u"hop", hop);
    writer.setOptional(u"originThreadID", originThreadID);
    return writer;
}

size_t qHash(const AgentMessage& message, size_t seed)
{
    // Leaves out fields such as `deliveredAt`, which equality does compare: equal messages still
    // hash alike, while a pending message and its delivered copy share a hash but stay unequal.
    return qHashMulti(seed, message.id, message.to, message.text, message.hop);
}

} // namespace qv
