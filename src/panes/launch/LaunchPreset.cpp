/*
 * Holds the fixed table of launch presets and expands a preset or a custom choice into the
 * sessions to start. launchSlots() matches roles to slots by position: a role's agent replaces the
 * chosen one, and its instruction goes in front of the shared task. The table is built on first
 * use and never changed, so pointers and references into it can be kept.
 */
#include "LaunchPreset.h"

#include "terminal/session/AgentPaneTitle.h"

namespace qv {

const QList<LaunchPreset>& LaunchPreset::all()
{
    // Order matters beyond display: solo() takes the first entry and swarm() the last, so a new
    // preset belongs between them.
    static const QList<LaunchPreset> presets{
        {QStringLiteral("solo"), QStringLiteral("Solo"), QStringLiteral("One agent in one terminal."),
         QStringLiteral("person.fill"), CodingAgent::claude, 1, {}},
        {QStringLiteral("pair"), QStringLiteral("Pair"), QStringLiteral("One builds, one reviews the same tree."),
         QStringLiteral("person.2.fill"), CodingAgent::claude, 2,
         {{QStringLiteral("builder"),
           QStringLiteral("You are the builder on this task. Implement it end to end."), std::nullopt},
          {QStringLiteral("reviewer"),
           QStringLiteral("You are the reviewer. Read the working tree and report bugs, missing tests, and edge "
                          "cases \u2014 don't write code unless asked."),
           std::nullopt}}},
        {QStringLiteral("workbench"), QStringLiteral("Workbench"), QStringLiteral("An agent plus a shell for git and tests."),
         QStringLiteral("hammer.fill"), CodingAgent::claude, 2,
         {{QStringLiteral("agent"), std::nullopt, std::nullopt},
          {QStringLiteral("shell"), std::nullopt, CodingAgent(CodingAgent::shell)}}},
        {QStringLiteral("swarm"), QStringLiteral("Swarm"), QStringLiteral("Four agents fan out on parallel work."),
         QStringLiteral("point.3.connected.trianglepath.dotted"), CodingAgent::claude, 4, {}},
    };
    return presets;
}

const LaunchPreset& LaunchPreset::solo() { return all().constFirst(); }
const LaunchPreset& LaunchPreset::swarm() { return all().constLast(); }

// Gives nullptr for an unknown id; otherwise the pointer leads into the static table and must not
// be deleted.
const LaunchPreset* LaunchPreset::find(const QString& id)
{
    for (const LaunchPreset& preset : all())
        if (preset.id == id)
            return &preset;
    return nullptr;
}

QList<LaunchSlot> LaunchPreset::launchSlots(const LaunchPreset* preset, CodingAgent agent, int count, const QString& task)
{
    QList<LaunchSlot> out;
    if (count <= 0)
        return out;
    const QString trimmed = AgentPaneTitle::trimmedWhitespaceAndNewlines(task);
    // A task of whitespace alone counts as no task, so no slot gets a prompt or a title.
    const bool hasTask = !trimmed.isEmpty();
    // The title depends on the task alone, so it is made once for every slot.
    const std::optional<QString> title = hasTask ? AgentPaneTitle::titleFromPrompt(trimmed) : std::nullopt;
    out.reserve(count);
    for (int i = 0; i < count; ++i) {
        // Roles may be fewer than slots: with two roles and a count of 3, slot 2 has none and
        // takes the plain agent and task.
        const AgentRole* role = preset && i < preset->roles.size() ? &preset->roles[i] : nullptr;
        LaunchSlot slot;
        slot.index = i;
        slot.agent = role && role->agent ? *role->agent : agent;
        // A shell slot gets no prompt, since the task is meant for an agent. For Pair with the
        // task "Fix login", slot 0 starts with "You are the builder on this task. Implement it end
        // to end. Task: Fix login".
        if (hasTask && slot.agent != CodingAgent::shell) {
            slot.prompt = role && role->instruction ? *role->instruction + QStringLiteral(" Task: ") + trimmed : trimmed;
            slot.workTitle = title;
        }
        // A label appears only where the role makes a difference. Workbench's "shell" always shows
        // because it sets the agent, its "agent" role never does, and Pair's two labels need a
        // task.
        if (role && (role->agent || (role->instruction && hasTask)))
            slot.roleLabel = role->label;
        out << std::move(slot);
    }
    return out;
}

size_t qHash(const LaunchPreset& preset, size_t seed)
{
    seed = qHashMulti(seed, preset.id, preset.name, preset.blurb, preset.icon, int(preset.defaultAgent.value()),
                      preset.count);
    // Each role's hash seeds the next one, so the order of the roles counts, as it does in
    // operator==.
    for (const AgentRole& role : preset.roles)
        seed = qHash(role, seed);
    return seed;
}

} // namespace qv
