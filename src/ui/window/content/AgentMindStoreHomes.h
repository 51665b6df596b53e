#pragma once

#include "ui/window/content/AgentMindStoreInterface.h"

namespace qv {

class AgentMindStore;

// The window's agent home folders on the agent mind store, so that a home prepared for a
// terminal launch is made private and alike to one the store loads.
class AgentMindStoreHomes final : public AgentMindStoreInterface {
public:
    explicit AgentMindStoreHomes(AgentMindStore& store) : m_store(store) {}

    QString base() const override;
    void prepareHome(const QString& root) override;
    std::optional<QString> trashHome(const QUuid& agent) override;

private:
    AgentMindStore& m_store;
};

} // namespace qv
