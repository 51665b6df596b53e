/*
 * Turns usage events into the strings sent with them. An event maps to its wire name through one
 * switch, and a failed sign-in is boiled down to one short reason, taken from the API error's kind
 * when there is one and otherwise from phrases in the message. Both are plain lookups that share
 * no state.
 */
#include "AnalyticsEvent.h"

#include "account/AuthAPIError.h"

#include <initializer_list>

namespace qv {

const char* wireName(AnalyticsEvent event)
{
    // Having no default case lets the compiler warn when a new enumerator is left without a wire
    // name.
    switch (event) {
    case AnalyticsEvent::appLaunched: return "app_launched";
    case AnalyticsEvent::appInteractive: return "app_interactive";
    case AnalyticsEvent::authSignInStarted: return "auth_sign_in_started";
    case AnalyticsEvent::authSignInCompleted: return "auth_sign_in_completed";
    case AnalyticsEvent::authSignInFailed: return "auth_sign_in_failed";
    case AnalyticsEvent::authSignedOut: return "auth_signed_out";
    case AnalyticsEvent::workModeChanged: return "work_mode_changed";
    case AnalyticsEvent::paneOpened: return "pane_opened";
    case AnalyticsEvent::paneClosed: return "pane_closed";
    case AnalyticsEvent::chatMessageSent: return "chat_message_sent";
    case AnalyticsEvent::chatTurnCompleted: return "chat_turn_completed";
    case AnalyticsEvent::agentCreated: return "agent_created";
    case AnalyticsEvent::pluginConnectCompleted: return "plugin_connect_completed";
    case AnalyticsEvent::pluginConnectFailed: return "plugin_connect_failed";
    case AnalyticsEvent::autopilotEngaged: return "autopilot_engaged";
    case AnalyticsEvent::autopilotCompleted: return "autopilot_completed";
    case AnalyticsEvent::routineCreated: return "routine_created";
    case AnalyticsEvent::routineFired: return "routine_fired";
    case AnalyticsEvent::dictationCompleted: return "dictation_completed";
    case AnalyticsEvent::updateReady: return "update_ready";
    }
    // Reached only by a value outside the enumerators, such as one cast from an integer.
    return "";
}

namespace Analytics {

QString signInFailureReason(const QString& message, const AuthAPIError* error)
{
    // A null error means the failure has no API error, so the message text decides instead.
    if (error) {
        switch (error->kind) {
        case AuthAPIError::Kind::transport: return QStringLiteral("network");
        case AuthAPIError::Kind::decoding: return QStringLiteral("protocol");
        case AuthAPIError::Kind::http:
            // Status 404 gives "rejected", while 503, or a 302 that arrives as an error, gives
            // "network".
            return error->status >= 400 && error->status <= 499 ? QStringLiteral("rejected")
                                                                 : QStringLiteral("network");
        }
    }
    // The needles below are matched against lower-cased text, so a new one must be written in
    // lower case or it can never match.
    const QString text = message.toLower();
    const auto containsAny = [&](std::initializer_list<const char*> needles) {
        for (const char* n : needles)
            if (text.contains(QString::fromUtf8(n)))
                return true;
        return false;
    };
    // Order matters: the first family that matches wins.
    if (containsAny({"didn't come back", "five minutes"}))
        return QStringLiteral("timeout");
    // Both spellings count. A message such as "Cancelled after five minutes" never gets here,
    // because the timeout family has already taken it.
    if (containsAny({"cancelled", "canceled"}))
        return QStringLiteral("cancelled");
    if (containsAny({"couldn't reach", "could not reach"}))
        return QStringLiteral("network");
    if (containsAny({"unexpected redirect", "without a code", "doesn't understand"}))
        return QStringLiteral("protocol");
    if (containsAny({"didn't hand back"}))
        return QStringLiteral("rejected");
    // An empty message also ends here, since none of the phrases can be found in it.
    return QStringLiteral("unknown");
}

} // namespace Analytics

} // namespace qv
