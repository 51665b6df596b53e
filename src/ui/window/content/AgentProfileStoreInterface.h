#pragma once

#include "agents/profiles/AgentProfile.h"
#include "base/Expected.h"
#include "ui/window/content/AgentProfileSaveError.h"
#include "ui/window/content/AgentProfileSummary.h"

#include <QList>
#include <QObject>

#include <optional>

namespace qv {

// What the window needs of the agent profile store: the profiles in store order, a lookup
// and saving an edited profile. Main thread.
class AgentProfileStoreInterface : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual QList<AgentProfileSummary> profiles() const = 0;
    virtual std::optional<AgentProfileSummary> lookUpProfile(const QUuid& id) const = 0;
    // Replaces the stored profile with the same id (its name trimmed) and saves. An empty
    // name, an unknown id or a failed save change nothing that is stored.
    virtual Expected<Ok, AgentProfileSaveError> updateProfile(const AgentProfileSummary& profile) = 0;
    // Drops every profile with the id, keeping the others in order, and saves. When the
    // save fails the list is as it was and the store's sentence comes back.
    virtual std::optional<QString> removeProfile(const QUuid& id) = 0;
    // Makes a new agent with the name trimmed and the brief as given, and saves. A blank
    // name or a failed save leave nothing stored.
    virtual Expected<AgentProfileSummary, AgentProfileSaveError> createProfile(const QString& name, CodingAgent engine,
                                                                              const QString& brief) = 0;
    // The whole profiles, for the agent message router: every field, in store order. A
    // store that keeps summaries only knows no profile here.
    virtual QList<AgentProfile> agentProfiles() const { return {}; }
    virtual std::optional<AgentProfile> agentProfile(const QUuid&) const { return std::nullopt; }
    // Replaces every field of the stored profile with the same id (its name trimmed) and
    // saves, as updateProfile does; a store that keeps summaries only refuses it.
    virtual Expected<Ok, AgentProfileSaveError> updateAgentProfile(const AgentProfile&)
    {
        return unexpected(AgentProfileSaveError{AgentProfileSaveError::Kind::unknownAgent, {}});
    }

    // What the agents screen says of the store: agents that could not be read and where the
    // original is kept, or the last failed save; empty when all is well.
    virtual QString storeNotice() const = 0;

signals:
    void profilesChanged();
    void storeNoticeChanged();
};

} // namespace qv
