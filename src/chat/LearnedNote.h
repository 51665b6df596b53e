#pragma once

#include "agents/AgentMindChange.h"
#include "agents/mind/LearnedSkill.h"
#include "chat/ChatItem.h"
#include "chat/ThreadEventReducer.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

namespace qv {

// The transcript line for a change an agent made to itself: "Remembered: …", "Used skill
// review (read)", "Scheduled: nightly · 02:00", "Messaged Scout: …".
QString learnedNoteText(const AgentMindChange& change);

// The note item for a change, under a "learn-" id the index does not hold yet. Only a
// skill's note carries a title (the skill's name).
ChatItem learnedNoteItem(const AgentMindChange& change, const ChatItemIndex& index, const ChatItemIDSource& newID,
                         const QDateTime& now);

// Tool item text worth a look for skill use: detail, text and title, the absent ones left
// out, a line feed between them.
QString skillSearchText(const ChatItem& item);

// The first of the agent's skills that the text names: by its SKILL.md path, or by
// "/skills/<id>/". A skills folder path alone, or another agent's skill, names none.
std::optional<LearnedSkill> findUsedSkill(const QList<LearnedSkill>& skills, QStringView text);

} // namespace qv
