#pragma once

// Agent profiles held in memory for the sidebar's tests: listed and looked up; every save
// is refused, since the sidebar itself never saves a profile.

#include "ui/window/content/AgentProfileStoreInterface.h"

namespace qv::test {

class MemoryProfiles final : public AgentProfileStoreInterface {
public:
    QList<AgentProfileSummary> list;

    void set(QList<AgentProfileSummary> profiles)
    {
        list = std::move(profiles);
        emit profilesChanged();
    }
    QList<AgentProfileSummary> profiles() const override { return list; }
    std::optional<AgentProfileSummary> lookUpProfile(const QUuid& id) const override
    {
        for (const AgentProfileSummary& p : list)
            if (p.id == id)
                return p;
        return std::nullopt;
    }
    Expected<Ok, AgentProfileSaveError> updateProfile(const AgentProfileSummary&) override
    {
        return unexpected(AgentProfileSaveError{AgentProfileSaveError::Kind::unknownAgent, {}});
    }
    QString storeNotice() const override { return {}; }
    std::optional<QString> removeProfile(const QUuid&) override { return QStringLiteral("Not stored here."); }
    Expected<AgentProfileSummary, AgentProfileSaveError> createProfile(const QString&, CodingAgent, const QString&) override
    {
        return unexpected(AgentProfileSaveError{AgentProfileSaveError::Kind::emptyName, {}});
    }
};

} // namespace qv::test
