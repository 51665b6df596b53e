#include "AppNotificationDisplay.h"

namespace qv {

namespace {

template <class T>
std::optional<T> ask(const std::function<std::optional<T>(const QUuid&)>& lookup, const QUuid& id)
{
    return lookup ? lookup(id) : std::nullopt;
}

} // namespace

AppNotificationDisplay AppNotificationDisplay::of(const AppNotificationRecord& record, const AppNotificationDisplaySources& sources)
{
    AppNotificationDisplay display;
    switch (record.target.source) {
    case AgentRunSource::agentChat: {
        const auto profile = record.profileID ? ask(sources.profileName, *record.profileID) : std::nullopt;
        const auto chat = ask(sources.chatTitle, record.target.id);
        display.actorName = profile.value_or(QStringLiteral("Agent removed"));
        display.taskName = chat;
        display.targetExists = profile && chat;
        display.unavailableDetail = profile ? QStringLiteral("Chat removed") : QStringLiteral("Agent removed");
        break;
    }
    case AgentRunSource::codeThread: {
        const auto pane = ask(sources.threadPane, record.target.id);
        display.actorName = pane ? pane->toolDisplayName : QStringLiteral("Code thread");
        // A thread's placeholder titles say nothing about the work.
        if (pane && pane->title != u"New chat" && pane->title != u"Thread")
            display.taskName = pane->title;
        display.targetExists = pane.has_value();
        display.unavailableDetail = QStringLiteral("Code thread closed");
        break;
    }
    case AgentRunSource::codeTerminal: {
        const auto pane = ask(sources.terminalPane, record.target.id);
        display.actorName = pane ? pane->toolDisplayName : QStringLiteral("Coding agent");
        if (pane)
            display.taskName = pane->title;
        display.targetExists = pane.has_value();
        display.unavailableDetail = QStringLiteral("Terminal pane closed");
        break;
    }
    }
    return display;
}

} // namespace qv
