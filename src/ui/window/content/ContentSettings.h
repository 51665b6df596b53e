#pragma once

#include "ui/window/WorkMode.h"

#include <QString>

namespace qv {

class Preferences;

// The stored settings of the signed-in window and the app-wide readers other areas share.
inline constexpr const char* kWorkModeKey = "qvone.workMode";
inline constexpr const char* kChatProviderKey = "qvone.chatProvider";
inline constexpr const char* kFnOnboardedKey = "qvone.fnOnboarded";
inline constexpr const char* kAutoCheckForUpdatesKey = "qvone.autoCheckForUpdates";
inline constexpr const char* kFnPushToTalkKey = "qvone.fnPushToTalk";
inline constexpr const char* kAgentMessagingKey = "qvone.agentMessaging";

// The one rule for a stored work mode, used wherever the window reads it: "flow" (written
// by earlier versions) is code; "agent", "code" and "chat" are themselves; anything else,
// another letter case and the empty text included, is agent.
WorkMode storedWorkMode(const QString& raw);

// Each is the stored boolean when there is one, else true: a missing key and a value of
// another type both read as "never chosen", and only a stored false switches it off.
bool autoCheckForUpdatesEnabled(const Preferences& defaults);
bool fnPushToTalkEnabled(const Preferences& defaults);
bool agentMessagingEnabled(const Preferences& defaults);

} // namespace qv
