/*
 * Turns each section into its raw value, title or tooltip text, and a raw value back into a
 * section. The reverse lookup compares against the output of `rawValue` instead of a table of its
 * own, so the two directions cannot drift apart.
 */
#include "agents/pane/AgentSection.h"

namespace qv::agentSection {

// The order here must stay that of the enumerators: the segment model takes a section's integer
// value as its row and indexes this array to get back. A section moved in one place alone would
// make a click select a different face than the row shows.
const std::array<AgentSection, 4>& allCases()
{
    static const std::array<AgentSection, 4> cases{AgentSection::chats, AgentSection::memory, AgentSection::skills,
                                                   AgentSection::settings};
    return cases;
}

QString rawValue(AgentSection section)
{
    switch (section) {
    case AgentSection::chats: return QStringLiteral("chats");
    case AgentSection::memory: return QStringLiteral("memory");
    case AgentSection::skills: return QStringLiteral("skills");
    case AgentSection::settings: return QStringLiteral("settings");
    }
    return {};
}

std::optional<AgentSection> fromRawValue(const QString& raw)
{
    for (AgentSection section : allCases())
        if (rawValue(section) == raw)
            return section;
    return std::nullopt;
}

QString title(AgentSection section)
{
    switch (section) {
    case AgentSection::chats: return QStringLiteral("Chats");
    case AgentSection::memory: return QStringLiteral("Memory");
    case AgentSection::skills: return QStringLiteral("Skills");
    case AgentSection::settings: return QStringLiteral("Settings");
    }
    return {};
}

QString subtitle(AgentSection section)
{
    switch (section) {
    case AgentSection::chats: return QStringLiteral("The work \u2014 one conversation per task");
    case AgentSection::memory: return QStringLiteral("What this agent knows between chats");
    case AgentSection::skills: return QStringLiteral("Procedures this agent wrote for itself");
    case AgentSection::settings: return QStringLiteral("Name, engine, brief, and the defaults new chats inherit");
    }
    return {};
}

} // namespace qv::agentSection
