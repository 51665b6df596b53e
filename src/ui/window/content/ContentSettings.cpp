/*
 * Turns raw stored preferences into the values the window acts on. The work mode goes through a
 * text mapping with a fallback, and the three switches share one reader, so they treat a missing
 * value in the same way.
 */
#include "ui/window/content/ContentSettings.h"

#include "base/Preferences.h"

namespace qv {

namespace {

bool enabledUnlessStoredFalse(const Preferences& defaults, const char* key)
{
    return defaults.boolValue(QString::fromLatin1(key)).value_or(true);
}

} // namespace

WorkMode storedWorkMode(const QString& raw)
{
    if (raw == QLatin1String("flow"))
        return WorkMode::code;
    return workModeFromRawValue(raw).value_or(WorkMode::agent);
}

bool autoCheckForUpdatesEnabled(const Preferences& defaults)
{
    return enabledUnlessStoredFalse(defaults, kAutoCheckForUpdatesKey);
}

bool fnPushToTalkEnabled(const Preferences& defaults)
{
    return enabledUnlessStoredFalse(defaults, kFnPushToTalkKey);
}

bool agentMessagingEnabled(const Preferences& defaults)
{
    return enabledUnlessStoredFalse(defaults, kAgentMessagingKey);
}

} // namespace qv
