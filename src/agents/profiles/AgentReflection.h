#pragma once

#include "agents/profiles/AgentReflectionMode.h"
#include "chat/ChatItem.h"

#include <QList>
#include <QString>

#include <optional>

namespace qv::AgentReflection {

// How many of the thread's last items the reflection reviews.
inline constexpr qsizetype kWindow = 16;

// Whether the builder's message corrects the agent ("no, actually", "i said", ...), tested
// as plain substrings of the lowercased text. The phrases hold a plain apostrophe, so "don’t
// do" written with a typographic one is no correction.
bool isCorrectionPhrase(const QString& text);

// The prompt of the reflection turn: the fixed instruction, then the builder's messages,
// the agent's answers and its memory and skill notes among the thread's last 16 items.
QString composeReflectionPrompt(const QList<ChatItem>& items);

// Whether a reflection follows a finished turn of an agent's thread. `threadItems` is none
// when the thread is gone, `mode` none when the agent's profile is unknown. A thread in
// which the agent used tools or ran commands always reflects; a plain conversation only
// after a correction or every fifth builder message.
bool follows(bool finishedOK, const std::optional<QList<ChatItem>>& threadItems, std::optional<AgentReflectionMode> mode);

} // namespace qv::AgentReflection
