#pragma once

#include "agents/mind/AgentMindStore.h"
#include "agents/profiles/AgentProfile.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace qv {

class UuidSource;

// The briefing: the system prompt that opens every chat turn of a standing agent. It says
// who the agent is, where it may write, how it answers, which plugins it has and which are
// turned off for it, what its two memory files hold and how to keep them, which skills it
// wrote and, when allowed, how it schedules its own routines.
//
// Pure text, composed anew for every turn from fresh inputs; it keeps no state. Memory
// entries are parsed, normalised, counted (user-perceived characters) and cut to the newest
// 24,000 characters by MemoryLedger, as the memory tools and the memory pane do. Each memory
// preview is fenced with a tag drawn from `uuids`.

// "## How you work" with its format and tools parts; the general chat prompt says the same.
const QString& howYouWorkBlock();
// "## Your routines": how to use the schedule tool.
const QString& routinesBlock();

// The briefing's sections joined by blank lines. `memoryCap` is MEMORY.md's cap (the
// profile's budget, or 2200); `connectedPluginIDs` the connected plugins' ids; `places` the
// chat's places that exist as folders, in order.
QString composeBriefing(const AgentProfile& profile, const AgentHome& home, const AgentMind& mind, qsizetype memoryCap,
                        const QStringList& connectedPluginIDs, const QStringList& places, UuidSource& uuids);

QString composeIdentitySection(const AgentProfile& profile);
QString composeWorkplaceSection(const AgentHome& home, const QStringList& places);
// None when no connected plugin is turned off for the agent.
std::optional<QString> composePluginsOffSection(const AgentProfile& profile, const QStringList& connectedPluginIDs);
QString composeMemorySection(const AgentHome& home, const AgentMind& mind, qsizetype memoryCap, UuidSource& uuids);
QString composeBuilderSection(const AgentHome& home, const AgentMind& mind, UuidSource& uuids);
QString composeSkillsSection(const AgentHome& home, const QList<LearnedSkill>& skills, UuidSource& uuids);

// What one memory file holds, for the briefing: its usage against `cap`, then the newest
// entries that fit 24,000 characters in a fenced block (noting how many older ones were
// left out). Without entries: "It currently reads: (" + `emptyText` + ")".
QString composeMemoryPreview(const QStringList& entries, qsizetype cap, const QString& emptyText, UuidSource& uuids);

} // namespace qv
