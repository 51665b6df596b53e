#pragma once

#include "agents/profiles/AgentReflectionMode.h"
#include "app/store/JSONDecodeError.h"
#include "app/workspaces/CodingAgent.h"
#include "base/Expected.h"
#include "chat/ChatProviderOption.h"
#include "chat/ChatRunMode.h"

#include <QDateTime>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

namespace qv {

// One standing agent: who it is, which agent tool runs its turns, its brief, the defaults its
// new chats start from, the folders it may write in, its memory cap, the plugins turned off
// for it and what it may do on its own. One element of the array in "agents.json".
//
// The two lists with rules of their own are reached through setters that keep them
// normalised, so no way of building a profile can hold a place twice or an unsorted list of
// disabled plugins. Equality covers every field.
class AgentProfile {
public:
    AgentProfile() = default;
    AgentProfile(QUuid id, QString name);

    QUuid id;
    QString name;
    CodingAgent engine = CodingAgent::claude;
    QString brief;
    QDateTime createdAt;
    std::optional<ChatRunMode> defaultMode;
    bool defaultPlan = false;
    std::optional<QString> defaultModel;
    QList<ChatProviderOptionSelection> defaultProviderOptions;
    // MEMORY.md's cap in characters; none leaves the consumers' default of 2200.
    std::optional<qint64> memoryBudget;
    AgentReflectionMode reflectionMode = AgentReflectionMode::ask;
    bool allowAgentScheduling = true;
    bool allowAgentMessaging = true;

    // Absolute folders the agent's chats may write in besides its home, normalised as chat
    // threads normalise theirs.
    const QStringList& places() const { return m_places; }
    void setPlaces(const QStringList& places);
    // Plugin ids turned off for this agent, each once, in ascending order.
    const QStringList& disabledPluginIDs() const { return m_disabledPluginIDs; }
    void setDisabledPluginIDs(const QStringList& ids);

    // The access mode a new chat of this agent starts in: the default mode when its engine
    // offers it, else accept-edits when offered, else the engine's first mode.
    ChatRunMode effectiveRunMode() const;
    // The same among the modes an engine profile offers.
    ChatRunMode effectiveRunMode(const QList<ChatRunMode>& offered) const;
    // The provider options a new chat starts with: one per option of the default model (or
    // the engine's default model), holding the stored choice when the option accepts it.
    QList<ChatProviderOptionSelection> effectiveProviderOptions() const;
    // Those of `pluginIDs`, in their order and with their repeats, not turned off here.
    QStringList enabledPluginIDs(const QStringList& pluginIDs) const;

    // Decodes one element of agents.json. Absent keys take their defaults; a present key of
    // the wrong type fails, except "defaultMode" and "reflectionMode", whose bad values read
    // as none and ask. An absent "places" falls back to the legacy "defaultWorkspaceID".
    static Expected<AgentProfile, JSONDecodeError> fromJSON(const QJsonValue& value);
    // Every key; "defaultMode", "defaultModel" and "memoryBudget" only when set.
    QJsonValue toJSON() const;

    bool operator==(const AgentProfile&) const = default;

private:
    QStringList m_places;
    QStringList m_disabledPluginIDs;
};

size_t qHash(const AgentProfile& profile, size_t seed = 0);

} // namespace qv
