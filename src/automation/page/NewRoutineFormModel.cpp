/*
 * Collects what is typed and chosen in the form and turns it into a Routine on request. A setter
 * ignores an unchanged value, otherwise stores it and signals; the agent, name and prompt setters
 * then call updateCanCreate, because those three decide whether the form is complete. The preset
 * has a value from the start, so it plays no part in that. create emits the result of build and
 * stores nothing itself, and a refusal comes back through setRefusal.
 */
#include "automation/page/NewRoutineFormModel.h"

#include "automation/RoutineCadence.h"
#include "ui/kit/ChatSelectPanelSpec.h"

#include <QPointer>

namespace qv {

namespace {

struct PresetEntry {
    RoutineCadencePreset preset;
    const char* raw;
    const char* title;
};

// One row ties a preset to its raw string and title, and the row order is the order offered. The
// raw string goes out through presets() and comes back through selectPreset, so both directions
// must read this table.
constexpr PresetEntry kPresets[] = {
    {RoutineCadencePreset::everyHour, "everyHour", "Every hour"},
    {RoutineCadencePreset::dailyNine, "dailyNine", "Every day at 9:00"},
    {RoutineCadencePreset::weekdaysNine, "weekdaysNine", "Weekdays at 9:00"},
    {RoutineCadencePreset::everyFifteen, "everyFifteen", "Every 15 minutes"},
};

const PresetEntry& entry(RoutineCadencePreset preset)
{
    for (const PresetEntry& e : kPresets)
        if (e.preset == preset)
            return e;
    // Row 1 is dailyNine, the model's initial preset as well. Reordering the table changes this
    // fallback.
    return kPresets[1];
}

} // namespace

QString rawValue(RoutineCadencePreset preset)
{
    return QString::fromLatin1(entry(preset).raw);
}

// The match is exact, case included: "everyHour" is found, "EveryHour" gives none.
std::optional<RoutineCadencePreset> routineCadencePresetFromRawValue(QStringView raw)
{
    for (const PresetEntry& e : kPresets)
        if (raw == QLatin1String(e.raw))
            return e.preset;
    return std::nullopt;
}

QString presetTitle(RoutineCadencePreset preset)
{
    return QString::fromLatin1(entry(preset).title);
}

// Intervals are in seconds, 3600 for an hour and 900 for fifteen minutes. The titles in kPresets
// state the same schedules in words, so the two must be changed together.
RoutineCadence presetCadence(RoutineCadencePreset preset)
{
    switch (preset) {
    case RoutineCadencePreset::everyHour:
        return RoutineCadence::interval(3600);
    case RoutineCadencePreset::dailyNine:
        return RoutineCadence::clock(9, 0);
    case RoutineCadencePreset::weekdaysNine:
        return RoutineCadence::clock(9, 0, RoutineWeekdays{2, 3, 4, 5, 6});
    case RoutineCadencePreset::everyFifteen:
        return RoutineCadence::interval(900);
    }
    // Reached only for a value outside the enumerators, and gives the same schedule as the
    // fallback in entry.
    return RoutineCadence::clock(9, 0);
}

QList<RoutineCadencePreset> allRoutineCadencePresets()
{
    QList<RoutineCadencePreset> presets;
    for (const PresetEntry& e : kPresets)
        presets.append(e.preset);
    return presets;
}

NewRoutineFormModel::NewRoutineFormModel(QObject* parent)
    : QObject(parent)
{
}

void NewRoutineFormModel::setProfiles(QList<RoutineAgentChoice> profiles)
{
    if (m_profiles == profiles)
        return;
    m_profiles = std::move(profiles);
    // The title and the menu are both derived from this list, so they are announced even though
    // the chosen id stays. canCreate doesn't look at the list and needs no update.
    emit agentChanged();
}

void NewRoutineFormModel::selectDefaultAgent()
{
    // Needs setProfiles to have run: with an empty list nothing is chosen until the next call. A
    // chosen agent that has left the list isn't replaced.
    if (!m_agentID && !m_profiles.isEmpty())
        setAgentID(m_profiles.first().id);
}

void NewRoutineFormModel::selectAgent(const QUuid& id)
{
    setAgentID(id);
}

void NewRoutineFormModel::setAgentID(std::optional<QUuid> id)
{
    if (m_agentID == id)
        return;
    m_agentID = id;
    emit agentChanged();
    updateCanCreate();
}

void NewRoutineFormModel::selectPreset(const QString& raw)
{
    // An unknown string is ignored and the current preset stays.
    if (const auto preset = routineCadencePresetFromRawValue(raw))
        selectPreset(*preset);
}

void NewRoutineFormModel::selectPreset(RoutineCadencePreset preset)
{
    if (m_preset == preset)
        return;
    m_preset = preset;
    emit presetChanged();
}

QString NewRoutineFormModel::agentTitle() const
{
    // A chosen agent that left the list still counts as chosen, but has no name to show.
    for (const RoutineAgentChoice& profile : m_profiles)
        if (m_agentID && profile.id == *m_agentID)
            return profile.name;
    return QStringLiteral("Choose an agent");
}

QVariant NewRoutineFormModel::agentMenu() const
{
    ChatSelectMenuSpec menu;
    menu.title = agentTitle();
    menu.help = QStringLiteral("Which agent runs this job");
    menu.icon = QStringLiteral("person");
    menu.triggerStyle = ChatSelectTriggerStyle::field;
    // The menu is a value that can outlive the form, so its actions hold a guarded pointer and do
    // nothing once the form is gone. The cast is needed because this getter is const while
    // selectAgent is not.
    QPointer<NewRoutineFormModel> self(const_cast<NewRoutineFormModel*>(this));
    for (const RoutineAgentChoice& profile : m_profiles) {
        ChatSelectRow row;
        row.id = profile.id.toString(QUuid::WithoutBraces).toUpper();
        row.title = profile.name;
        row.detail = QStringLiteral("Powered by ") + profile.engine.displayName();
        row.isSelected = m_agentID && profile.id == *m_agentID;
        // Copied for the closure, since profile refers into m_profiles, which setProfiles may
        // replace while the menu is open.
        const QUuid id = profile.id;
        row.action = [self, id] {
            if (self)
                self->selectAgent(id);
        };
        menu.rows.append(std::move(row));
    }
    return QVariant::fromValue(menu);
}

void NewRoutineFormModel::setName(const QString& name)
{
    if (m_name == name)
        return;
    m_name = name;
    emit nameChanged();
    updateCanCreate();
}

void NewRoutineFormModel::setPrompt(const QString& prompt)
{
    if (m_prompt == prompt)
        return;
    m_prompt = prompt;
    emit promptChanged();
    updateCanCreate();
}

QVariantList NewRoutineFormModel::presets() const
{
    QVariantList list;
    for (const RoutineCadencePreset preset : allRoutineCadencePresets())
        list.append(QVariantMap{{QStringLiteral("raw"), rawValue(preset)},
                                {QStringLiteral("title"), presetTitle(preset)},
                                {QStringLiteral("selected"), preset == m_preset}});
    return list;
}

bool NewRoutineFormModel::canCreate() const
{
    // Blanks alone don't count as input, though the text itself is kept untrimmed. Length limits
    // and duplicate names aren't tested here; RoutineStore::create checks those.
    return m_agentID.has_value() && !m_name.trimmed().isEmpty() && !m_prompt.trimmed().isEmpty();
}

void NewRoutineFormModel::updateCanCreate()
{
    const bool can = canCreate();
    // m_canCreate is the value last announced, not the source of truth. Typing "a" into the last
    // empty field signals once; going on to "ab" signals nothing.
    if (can == m_canCreate)
        return;
    m_canCreate = can;
    emit canCreateChanged();
}

void NewRoutineFormModel::setRefusal(const QString& sentence)
{
    if (m_refusal == sentence)
        return;
    m_refusal = sentence;
    emit refusalChanged();
}

std::optional<Routine> NewRoutineFormModel::build() const
{
    if (!canCreate())
        return std::nullopt;
    // Read once, so the creation time and the next run start from the same instant.
    const QDateTime now = m_env.now ? m_env.now() : QDateTime::currentDateTimeUtc();
    const QTimeZone zone = m_env.zone ? m_env.zone() : routineTimeZone();
    Routine routine;
    routine.id = m_env.makeID ? m_env.makeID() : QUuid::createUuid();
    // The agent is certain to be set here, because canCreate requires it.
    routine.agentID = *m_agentID;
    routine.name = m_name;
    routine.prompt = m_prompt;
    routine.cadence = presetCadence(m_preset);
    routine.enabled = true;
    routine.author = RoutineAuthor::builder;
    routine.createdAt = now;
    // Must follow the cadence assignment. Built at 10:00 with the daily preset, the routine is
    // first due at 9:00 the next day.
    routine.nextRunAt = routine.cadence.nextRun(now, zone);
    return routine;
}

void NewRoutineFormModel::create()
{
    // build checks completeness again, so a call while the form is incomplete emits nothing. The
    // typed fields stay as they are.
    if (const auto routine = build())
        emit createRequested(*routine);
}

void NewRoutineFormModel::cancel()
{
    emit cancelRequested();
}

} // namespace qv
