#pragma once

#include "telemetry/analytics/AnalyticsValue.h"

#include <QString>

#include <optional>

namespace qv {

struct AuthAPIError;

// The kinds of usage event. Their wire names are what the analytics service receives and
// must never change.
enum class AnalyticsEvent {
    appLaunched,
    appInteractive,
    authSignInStarted,
    authSignInCompleted,
    authSignInFailed,
    authSignedOut,
    workModeChanged,
    paneOpened,
    paneClosed,
    chatMessageSent,
    chatTurnCompleted,
    agentCreated,
    pluginConnectCompleted,
    pluginConnectFailed,
    autopilotEngaged,
    autopilotCompleted,
    routineCreated,
    routineFired,
    dictationCompleted,
    updateReady,
};

const char* wireName(AnalyticsEvent event);

namespace Analytics {

// The short reason sent as "error_class" when a sign-in fails: "timeout", "cancelled",
// "network", "protocol", "rejected" or "unknown". An API error decides by its kind; any
// other failure is read from its message.
QString signInFailureReason(const QString& message, const AuthAPIError* error);

} // namespace Analytics

} // namespace qv
