#pragma once

#include "agents/messaging/AgentMessage.h"
#include "app/store/JSONStoreFile.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

#include <optional>

namespace qv {

// The one owner of "messages.json": every message between agents, pending ones in sending
// order and at most the newest 200 delivered ones as history. It reads the file once, when
// made, and writes the whole list, owner-only, at every change; a change that could not be
// written is not published, so the list never runs ahead of the file.
//
// A file that could not be read nor set aside is never saved over: the store turns
// read-only for the run and says so. Main thread; every operation is synchronous.
class AgentMessageStore : public QObject {
    Q_OBJECT
public:
    static constexpr const char* readOnlyMessage =
        "Agent messages are read-only because the unreadable original could not be preserved.";
    static constexpr const char* saveFailedPrefix = "Couldn't save agent messages: ";
    static constexpr qsizetype kDeliveredHistory = 200;

    // Loads the file (normally "messages.json" in the data folder); never writes.
    explicit AgentMessageStore(const QString& filePath, QObject* parent = nullptr);

    // The application's store, on "messages.json" in the flavour's data folder (made when
    // missing), loaded on first use; in a flavour without a data folder it lives in memory
    // only and is read-only.
    static AgentMessageStore& shared();

    const QList<AgentMessage>& messages() const { return m_messages; }
    const std::optional<QString>& lastPersistenceError() const { return m_lastPersistenceError; }
    bool allowsPersistence() const { return m_allowsPersistence; }
    const JSONStoreFile& file() const { return m_file; }

    bool append(const AgentMessage& message);
    // Messages to the agent not yet delivered, in store order.
    QList<AgentMessage> pendingMessages(const QUuid& agentID) const;
    // Messages from the agent, to anyone, not yet delivered.
    qsizetype undeliveredCount(const QUuid& agentID) const;
    // Stamps the pending ones among `ids` with `date` (a delivered message keeps its first
    // time) and drops the oldest delivered ones beyond 200. True when nothing had to
    // change or the write succeeded.
    bool markDelivered(const QList<QUuid>& ids, const QDateTime& date);
    // Drops every message to or from the agent. True when nothing had to change or the
    // write succeeded.
    bool removeMessages(const QUuid& agentID);
    // Writes the whole list and publishes it; false, and nothing published, when it could
    // not be written.
    bool save(const QList<AgentMessage>& messages);

signals:
    void messagesChanged();
    void lastPersistenceErrorChanged();

private:
    void setLastPersistenceError(const std::optional<QString>& message);

    JSONStoreFile m_file;
    QList<AgentMessage> m_messages;
    std::optional<QString> m_lastPersistenceError;
    bool m_allowsPersistence = true;
};

} // namespace qv
