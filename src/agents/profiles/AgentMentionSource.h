#pragma once

#include "agents/AgentMessageSummary.h"
#include "agents/profiles/AgentProfile.h"
#include "chat/FileMentionEntry.h"

#include <QList>
#include <QString>

class QCollator;

namespace qv {

// @-mentions of standing agents: which agents of a roster a sent text names, and which to
// suggest for the mention being typed. Pure functions of their arguments.
namespace AgentMentionSource {

// The words of the name, split at whitespace, joined with "-": "Research  Lead" gives
// "Research-Lead". Empty for a name without words; such an agent is never mentioned.
QString handle(const QString& name);

// Whether the text holds "@" and the agent's handle, found regardless of case and
// diacritics, at the start of the text or after whitespace, and not running on into a
// letter, a digit or one of "._/-" (so "@ops" does not mention Ops inside "@ops-lead").
bool isMentioned(const AgentProfile& profile, const QString& text);
bool isHandleMentioned(const QString& handle, const QString& text);

// The roster's profiles that the text mentions, in roster order.
QList<AgentProfile> mentionedAgents(const QString& text, const QList<AgentProfile>& roster);

// Agents for the query typed after "@": prefix matches of the lowercased name or handle
// first, then substring matches, each by name in the user's collation; an empty query
// lists everyone. At most `limit`; none for a query holding "/", which is a file path.
QList<FileMentionEntry> suggestions(const QList<AgentProfile>& roster, const QString& query, qsizetype limit);

// The text with case folded and diacritics dropped, locale-free: two names that are equal
// here are the same name to a person ('Café' and 'CAFE').
QString folded(QStringView text);

// Whether `lhs` sorts before `rhs`: localized, case-insensitive, ascending.
bool mentionOrder(const QString& lhs, const QString& rhs);

} // namespace AgentMentionSource

} // namespace qv
