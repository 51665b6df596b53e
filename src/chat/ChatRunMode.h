#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace qv {

// What an agent tool may do in a chat turn without asking: edit files, do anything, or
// only read. Carried by threads, turn requests and agent profiles; stored as its raw value.
enum class ChatRunMode { acceptEdits, fullAccess, readOnly };

// acceptEdits, fullAccess, readOnly.
QList<ChatRunMode> allChatRunModes();
QString rawValue(ChatRunMode mode);
std::optional<ChatRunMode> chatRunModeFromRawValue(const QString& raw);
size_t qHash(ChatRunMode mode, size_t seed = 0);

} // namespace qv
