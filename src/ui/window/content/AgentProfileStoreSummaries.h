#pragma once

#include "ui/window/content/AgentProfileStoreInterface.h"

namespace qv {

class AgentProfile;
class AgentProfileStore;

// The window's reading and editing of agents on the agent profile store. Saving an edited
// agent changes its name, engine and brief and keeps every other field of the stored
// profile.
class AgentProfileStoreSummaries final : public AgentProfileStoreInterface {
public:
    explicit AgentProfileStoreSummaries(AgentProfileStore& store, QObject* parent = nullptr);

    QList<AgentProfileSummary> profiles() const override;
    std::optional<AgentProfileSummary> lookUpProfile(const QUuid& id) const override;
    Expected<Ok, AgentProfileSaveError> updateProfile(const AgentProfileSummary& profile) override;
    std::optional<QString> removeProfile(const QUuid& id) override;
    Expected<AgentProfileSummary, AgentProfileSaveError> createProfile(const QString& name, CodingAgent engine,
                                                                      const QString& brief) override;
    Expected<Ok, AgentProfileSaveError> updateAgentProfile(const AgentProfile& profile) override;
    QList<AgentProfile> agentProfiles() const override;
    std::optional<AgentProfile> agentProfile(const QUuid& id) const override;
    QString storeNotice() const override;

    static AgentProfileSummary summaryOf(const AgentProfile& profile);

private:
    AgentProfileStore& m_store;
};

} // namespace qv
