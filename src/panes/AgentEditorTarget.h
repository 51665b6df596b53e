#pragma once

#include <QUuid>

#include <optional>

namespace qv {

// Which agent profile the profile editor works on: an existing one, named by its id, or a
// new one.
class AgentEditorTarget {
public:
    static AgentEditorTarget edit(QUuid profileID) { return AgentEditorTarget(profileID); }
    static AgentEditorTarget newProfile() { return AgentEditorTarget(std::nullopt); }

    bool isNew() const { return !m_profileID; }
    const std::optional<QUuid>& profileID() const { return m_profileID; }
    bool operator==(const AgentEditorTarget&) const = default;

private:
    explicit AgentEditorTarget(std::optional<QUuid> id) : m_profileID(id) {}
    std::optional<QUuid> m_profileID;
};

} // namespace qv
