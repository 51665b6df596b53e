#pragma once

#include "agents/profiles/AgentProfile.h"
#include "app/store/JSONStoreFile.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

#include <optional>

namespace qv {

// The owner of every standing agent's profile for the signed-in session, kept in
// "agents.json" in the order the agents were made. It reads the file once, when made, and
// writes the whole list, owner-only (it holds the agents' briefs), after every change.
//
// A file that could not be read nor set aside is never saved over: it is the only copy of
// the user's agents, so the store turns read-only and says so. Every failure ends in
// `lastPersistenceError`; nothing throws. Main thread; every operation is synchronous.
class AgentProfileStore : public QObject {
    Q_OBJECT
public:
    static constexpr const char* readOnlyMessage =
        "Agents are read-only because the unreadable original could not be preserved.";
    static constexpr const char* saveFailedPrefix = "Couldn't save your agents: ";

    // Loads the file (normally "agents.json" in the data folder); never writes.
    explicit AgentProfileStore(const QString& filePath, QObject* parent = nullptr);

    const QList<AgentProfile>& profiles() const { return m_profiles; }
    // For the agent-deletion flow, which removes profiles and then calls save().
    void setProfiles(const QList<AgentProfile>& profiles);

    const std::optional<QString>& lastPersistenceError() const { return m_lastPersistenceError; }
    // Why the last save failed, without the sentence around it; none after a good save.
    const std::optional<QString>& lastSaveFailure() const { return m_lastSaveFailure; }
    bool isReadOnly() const { return m_readOnly; }
    // What the agents screen says of the file for the whole session: how many agents the
    // load could not read and the full path of the original it set aside ("1 agent couldn't
    // be read; the original is kept at …"), then the last save's failure; empty when all is well.
    QString notice() const;
    const JSONStoreFile& file() const { return m_file; }

    // The first profile with the id.
    std::optional<AgentProfile> lookUpProfile(const QUuid& id) const;
    // Appends a new agent with the trimmed name and the brief as given, saves and reports
    // "agent_created". None, and nothing changed, for a blank name. The profile stays in the
    // list even when the save fails; the failure is published.
    std::optional<AgentProfile> createProfile(const QString& name, CodingAgent engine, const QString& brief);
    // Replaces the first profile with the same id, its name trimmed, and saves. False for
    // an unknown id or a blank name (nothing changes) and when the save fails.
    bool updateProfile(const AgentProfile& profile);
    bool save();
    // The whole list written first and published only once it is on disk: a failed write
    // changes nothing in memory, so a view that shows the list never sees an edit come and
    // go. False, with the failure published, when the write fails.
    bool commitProfiles(const QList<AgentProfile>& profiles);

signals:
    void profilesChanged();
    void lastPersistenceErrorChanged();

private:
    void setLastPersistenceError(const std::optional<QString>& message);
    bool write(const QList<AgentProfile>& profiles);
    qsizetype indexOf(const QUuid& id) const;

    JSONStoreFile m_file;
    QList<AgentProfile> m_profiles;
    std::optional<QString> m_lastPersistenceError;
    std::optional<QString> m_lastSaveFailure;
    bool m_readOnly = false;
    QString m_loadNotice;
};

} // namespace qv
