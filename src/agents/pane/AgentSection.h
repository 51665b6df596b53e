#pragma once

#include <QString>

#include <array>
#include <optional>

namespace qv {

// The four faces of a standing agent's screen, in the order the section switch shows them.
// Stored and compared by raw value; converting any other text (a capitalised one included)
// gives no section.
enum class AgentSection { chats, memory, skills, settings };

namespace agentSection {

const std::array<AgentSection, 4>& allCases();
QString rawValue(AgentSection section);
std::optional<AgentSection> fromRawValue(const QString& raw);
QString title(AgentSection section);
// The one-line description the switch shows as the segment's tooltip.
QString subtitle(AgentSection section);

} // namespace agentSection

} // namespace qv
