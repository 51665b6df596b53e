#pragma once

#include "app/store/JSONDecodeError.h"
#include "base/Expected.h"

#include <QDateTime>
#include <QJsonValue>
#include <QString>
#include <QUuid>

#include <optional>

namespace qv {

// One message between standing agents, or from the builder to an agent: one element of the
// array in "messages.json". Pending until `deliveredAt` is set, which happens once, when a
// turn of the recipient that carries the message has started.
struct AgentMessage {
    // Who sent it: an agent (by its profile id) or the builder, who carries nothing.
    class Party {
    public:
        // The builder.
        Party() = default;
        static Party agent(const QUuid& id) { return Party(id); }
        static Party builder() { return Party(std::nullopt); }

        bool isBuilder() const { return !m_agentID.has_value(); }
        // The sending agent's profile id; none for the builder.
        const std::optional<QUuid>& agentID() const { return m_agentID; }
        bool isAgent(const QUuid& id) const { return m_agentID == id; }

        // {"kind": "agent", "id": ...} or {"kind": "builder"}; an "id" beside "builder" is
        // ignored, any other kind fails as "Unknown message party <kind>".
        static Expected<Party, JSONDecodeError> fromJSON(const QJsonValue& value);
        QJsonValue toJSON() const;

        bool operator==(const Party&) const = default;

    private:
        explicit Party(std::optional<QUuid> id) : m_agentID(std::move(id)) {}
        std::optional<QUuid> m_agentID;
    };

    QUuid id;
    Party from;
    // The sender's name when it was sent; empty for the builder.
    QString fromName;
    QUuid to;
    QString text;
    QDateTime createdAt;
    std::optional<QDateTime> deliveredAt;
    // Relay depth: 0 from the builder, else one more than the depth of the sender's thread.
    qint64 hop = 0;
    std::optional<QUuid> originThreadID;

    bool isPending() const { return !deliveredAt.has_value(); }

    // "id", "from", "to" and "text" are required; a missing "createdAt" reads as `readAt`,
    // the other keys as empty, pending, hop 0 and no origin. Unknown keys are ignored.
    static Expected<AgentMessage, JSONDecodeError> fromJSON(const QJsonValue& value, const QDateTime& readAt);
    static Expected<AgentMessage, JSONDecodeError> fromJSON(const QJsonValue& value);
    // Every key; "deliveredAt" and "originThreadID" only when set.
    QJsonValue toJSON() const;

    bool operator==(const AgentMessage&) const = default;
};

size_t qHash(const AgentMessage& message, size_t seed = 0);

} // namespace qv
