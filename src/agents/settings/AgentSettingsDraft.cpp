/*
 * Holds an editable copy of a stored agent profile beside the stored one and derives the settings'
 * rows, hints and save state from the pair. Edits go through edit or selectEngine into setDraft,
 * which replaces the copy, rebuilds the affected rows and emits changed. Saving only emits a
 * request; the draft becomes clean when the stored profile comes back through setProfile, which
 * merges outside changes into fields the user has not touched. Until a profile is set, edits are
 * ignored and the plugin and chat rows stay empty.
 */
#include "agents/settings/AgentSettingsDraft.h"

#include "agents/settings/AgentChatDefaults.h"
#include "agents/settings/AgentPlacesMenu.h"
#include "agents/settings/AgentPluginAccess.h"
#include "chat/ChatEngineProfile.h"
#include "plugins/PluginConnectionStore.h"
#include "terminal/agents/AgentAvailability.h"
#include "ui/kit/Formatting.h"

namespace qv {

namespace {

// Names are compared and saved without surrounding white space, while the draft keeps the text as
// typed.
AgentProfile withTrimmedName(AgentProfile profile)
{
    profile.name = profile.name.trimmed();
    return profile;
}

// These role lists repeat the keys of the row maps and have to stay in step with them:
// refreshEngines builds the first set, AgentPluginAccess::rows the second and
// AgentChatDefaults::rows the third.
const QList<QByteArray> kEngineRoles{"key", "agent", "installed", "probed", "isSelected"};
const QList<QByteArray> kPluginRoles{"key",  "name",      "status", "statusIsWarning", "isOn",          "logoDark",
                                     "logoLight", "symbol", "showsDivider", "accessibleName", "accessibleHint"};
const QList<QByteArray> kChatDefaultRoles{"key", "kind",   "title",  "detail",        "showsDivider",
                                          "menu", "isOn",  "effort", "accessibleName", "optionID"};

} // namespace

// Three-way merge, field by field: where the draft still equals before, the stored change wins;
// where the user edited, the draft wins. With before "Bob", a draft of "Ada " and after "Ada", the
// name counts as edited and stays "Ada " at first, but the check at the end finds the trimmed
// result equal to after and returns after.
AgentProfile mergedDraft(const AgentProfile& draft, const AgentProfile& before, const AgentProfile& after)
{
    // Another agent's profile shares no history with this draft, so there is nothing to merge and
    // the edits are dropped.
    if (after.id != before.id || draft.id != before.id)
        return after;
    AgentProfile out = draft;
    const auto follow = [](auto& field, const auto& draftValue, const auto& beforeValue, const auto& afterValue) {
        if (draftValue == beforeValue)
            field = afterValue;
    };
    // White space around the name is no edit of it.
    if (draft.name.trimmed() == before.name.trimmed())
        out.name = after.name;
    follow(out.engine, draft.engine, before.engine, after.engine);
    follow(out.brief, draft.brief, before.brief, after.brief);
    follow(out.createdAt, draft.createdAt, before.createdAt, after.createdAt);
    follow(out.defaultMode, draft.defaultMode, before.defaultMode, after.defaultMode);
    follow(out.defaultPlan, draft.defaultPlan, before.defaultPlan, after.defaultPlan);
    // A model and its options belong to an engine: with the engine changed in the draft, a
    // stored model of the old engine would not fit the new one.
    if (draft.engine == before.engine) {
        // Skipped when the draft's engine was changed, which leaves the model and options that
        // withEngine chose for the new engine.
        follow(out.defaultModel, draft.defaultModel, before.defaultModel, after.defaultModel);
        follow(out.defaultProviderOptions, draft.defaultProviderOptions, before.defaultProviderOptions,
               after.defaultProviderOptions);
    }
    follow(out.memoryBudget, draft.memoryBudget, before.memoryBudget, after.memoryBudget);
    follow(out.reflectionMode, draft.reflectionMode, before.reflectionMode, after.reflectionMode);
    follow(out.allowAgentScheduling, draft.allowAgentScheduling, before.allowAgentScheduling, after.allowAgentScheduling);
    follow(out.allowAgentMessaging, draft.allowAgentMessaging, before.allowAgentMessaging, after.allowAgentMessaging);
    // Lists are followed whole, not item by item. If the draft added /a while the stored profile
    // gained /b, the draft's list stays and /b is not merged in.
    if (draft.places() == before.places())
        out.setPlaces(after.places());
    if (draft.disabledPluginIDs() == before.disabledPluginIDs())
        out.setDisabledPluginIDs(after.disabledPluginIDs());
    // A save coming back: the draft is the stored profile again, name included.
    if (withTrimmedName(out) == after)
        return after;
    return out;
}

// Moves a draft to another engine and drops or adjusts the chat defaults that depend on it. The
// profile passed in has to be the new engine's, not the draft's present one.
AgentProfile withEngine(const AgentProfile& draft, CodingAgent engine, const std::optional<ChatEngineProfile>& profile)
{
    // Choosing the current engine again must not reset the model and its options.
    if (draft.engine == engine)
        return draft;
    AgentProfile out = draft;
    out.engine = engine;
    out.defaultModel = std::nullopt;
    // Without a chat profile there are no modes to check against, so the default mode and plan are
    // left as they were.
    if (!profile) {
        out.defaultProviderOptions.clear();
        return out;
    }
    out.defaultProviderOptions = profile->resolvedOptions(std::nullopt, {});
    // A mode the new engine offers is kept. Otherwise acceptEdits is preferred, then the engine's
    // first mode, and an engine that lists no modes leaves the default unset.
    const ChatRunMode mode = out.effectiveRunMode(profile->modes);
    if (!profile->modes.contains(mode)) {
        if (profile->modes.contains(ChatRunMode::acceptEdits))
            out.defaultMode = ChatRunMode::acceptEdits;
        else if (!profile->modes.isEmpty())
            out.defaultMode = profile->modes.first();
        else
            out.defaultMode = std::nullopt;
    }
    if (!profile->supportsPlan)
        out.defaultPlan = false;
    return out;
}

AgentSettingsDraft::AgentSettingsDraft(Environment environment, QObject* parent)
    : QObject(parent),
      m_env(environment),
      m_engines(kEngineRoles),
      m_plugins(kPluginRoles),
      m_chatDefaults(kChatDefaultRoles)
{
    // Probe results and connection changes can arrive at any time, so each signal rebuilds the
    // rows that depend on it. The plugin store may be absent, and then no plugin counts as
    // connected.
    AgentAvailability* probe = &availability();
    connect(probe, &AgentAvailability::installedChanged, this, &AgentSettingsDraft::refreshEngines);
    connect(probe, &AgentAvailability::hasProbedChanged, this, &AgentSettingsDraft::refreshEngines);
    if (m_env.plugins)
        connect(m_env.plugins, &PluginConnectionStore::connectionsChanged, this, &AgentSettingsDraft::refreshPlugins);
    // Fills the engine rows at once, before any signal. The plugin and chat rows need a profile
    // and are filled by setProfile.
    refreshEngines();
}

AgentSettingsDraft::~AgentSettingsDraft() = default;

AgentAvailability& AgentSettingsDraft::availability() const
{
    return m_env.availability ? *m_env.availability : AgentAvailability::shared();
}

// An injected lookup takes precedence over the built-in profiles. Every use in this class goes
// through here, so rows and edits agree on what an engine offers.
std::optional<ChatEngineProfile> AgentSettingsDraft::chatProfile(CodingAgent engine) const
{
    return m_env.chatProfile ? m_env.chatProfile(engine) : ChatEngineProfile::forAgent(engine);
}

// Takes in a new stored profile, or none. The first profile is copied into the draft, a later one
// is merged into it, and none resets the draft. A difference only in white space around the stored
// name leaves the draft alone.
void AgentSettingsDraft::setProfile(const std::optional<AgentProfile>& profile)
{
    if (profile == m_profile)
        return;
    const std::optional<AgentProfile> before = m_profile;
    m_profile = profile;
    // Any change of the stored profile makes an earlier save failure out of date.
    m_saveFailure.clear();
    if (!profile) {
        m_draft = AgentProfile();
    } else if (!before) {
        m_draft = *profile;
    } else if (withTrimmedName(*before) != withTrimmedName(*profile)) {
        m_draft = mergedDraft(m_draft, *before, *profile);
    }
    // The rows read both m_profile and m_draft, so they are rebuilt only after both have been
    // settled.
    refreshEngines();
    refreshPlugins();
    refreshChatDefaults();
    emit changed();
}

void AgentSettingsDraft::setWorkspaces(const QList<Workspace>& workspaces)
{
    if (workspaces == m_workspaces)
        return;
    m_workspaces = workspaces;
    // Workspaces appear only in the chat default rows, so nothing else is rebuilt and changed is
    // not emitted.
    refreshChatDefaults();
}

// The one way user edits reach m_draft. Without a stored profile, or with an equal draft, it does
// nothing and emits nothing.
void AgentSettingsDraft::setDraft(const AgentProfile& draft)
{
    if (!m_profile || draft == m_draft)
        return;
    // Both comparisons need the old draft, so they come before the assignment.
    const bool engineMoved = draft.engine != m_draft.engine;
    const bool pluginsMoved = draft.disabledPluginIDs() != m_draft.disabledPluginIDs();
    m_draft = draft;
    if (engineMoved)
        refreshEngines();
    if (pluginsMoved)
        refreshPlugins();
    // The chat rows depend on many fields of the draft, so they are rebuilt on every change
    // instead of being tested for one.
    refreshChatDefaults();
    emit changed();
}

// Runs the change on a copy and passes it on only when the callback reports a change, so a
// rejected edit leaves m_draft untouched.
void AgentSettingsDraft::edit(const std::function<bool(AgentProfile&)>& change)
{
    AgentProfile next = m_draft;
    if (change(next))
        setDraft(next);
}

void AgentSettingsDraft::setName(const QString& name)
{
    // exchange stores the new value and returns the old one, so one expression both applies the
    // edit and tells whether it was one. The setters below use the same form.
    edit([&](AgentProfile& d) { return std::exchange(d.name, name) != name; });
}

void AgentSettingsDraft::setBrief(const QString& brief)
{
    edit([&](AgentProfile& d) { return std::exchange(d.brief, brief) != brief; });
}

void AgentSettingsDraft::setAllowAgentScheduling(bool allow)
{
    edit([&](AgentProfile& d) { return std::exchange(d.allowAgentScheduling, allow) != allow; });
}

void AgentSettingsDraft::setAllowAgentMessaging(bool allow)
{
    edit([&](AgentProfile& d) { return std::exchange(d.allowAgentMessaging, allow) != allow; });
}

// Trimming both sides means that typing "Ada " over a stored "Ada" is not an unsaved change.
bool AgentSettingsDraft::hasUnsavedChanges() const
{
    return m_profile && withTrimmedName(m_draft) != withTrimmedName(*m_profile);
}

bool AgentSettingsDraft::canSave() const
{
    return hasUnsavedChanges() && !m_draft.name.trimmed().isEmpty();
}

bool AgentSettingsDraft::engineIsChanged() const
{
    return m_profile && m_draft.engine != m_profile->engine;
}

// The sentences are in order of urgency: a blank name blocks saving, so it hides the engine
// notice. The last return does not test for changes; hasUnsavedChanges tells that.
QString AgentSettingsDraft::statusText() const
{
    if (m_draft.name.trimmed().isEmpty())
        return QStringLiteral("An agent needs a name.");
    if (engineIsChanged())
        return QStringLiteral("Save re-powers ") + storedName() + QStringLiteral(" with ") + m_draft.engine.displayName()
               + QStringLiteral(" and starts its chats fresh.");
    return QStringLiteral("Unsaved changes.");
}

QString AgentSettingsDraft::poweredByHint() const
{
    if (engineIsChanged())
        return QStringLiteral("Changing the engine starts this agent's chats on a fresh session \u2014 transcripts stay, "
                              "continuity doesn't. Memory and skills carry over; they're files.");
    return QStringLiteral(
        "The engine that does the work. It decides how well tasks get executed, not what this agent is for.");
}

QString AgentSettingsDraft::deleteTitle() const
{
    return QStringLiteral("Delete ") + storedName() + QStringLiteral("\u2026");
}

QString AgentSettingsDraft::pluginHint() const
{
    // Reads the row count, so it is right only after refreshPlugins, which emits changed when the
    // list becomes empty or stops being so.
    return AgentPluginAccess::hint(m_plugins.count() > 0);
}

QString AgentSettingsDraft::chatDefaultsHint() const
{
    return AgentChatDefaults::sectionHint(m_draft.engine, chatProfile(m_draft.engine));
}

QVariantList AgentSettingsDraft::budgetChips() const
{
    // An unset budget selects the default's chip. A budget that is not among the options selects
    // none.
    const qint64 current = m_draft.memoryBudget.value_or(defaultBudget);
    QVariantList out;
    for (qint64 option : budgetOptions) {
        out.append(QVariantMap{
            {QStringLiteral("label"), compactCount(option) + QStringLiteral(" chars")},
            {QStringLiteral("note"), option == defaultBudget ? QStringLiteral("default") : QString()},
            {QStringLiteral("isSelected"), option == current},
            {QStringLiteral("value"), option},
        });
    }
    return out;
}

QVariantList AgentSettingsDraft::reflectionChips() const
{
    QVariantList out;
    // The raw value stored with each chip is what the string overload of setReflectionMode parses.
    const std::pair<AgentReflectionMode, const char*> modes[] = {
        {AgentReflectionMode::ask, "Ask"}, {AgentReflectionMode::auto_, "Auto"}, {AgentReflectionMode::off, "Off"}};
    for (const auto& [mode, label] : modes) {
        out.append(QVariantMap{
            {QStringLiteral("label"), QString::fromLatin1(label)},
            {QStringLiteral("note"), mode == AgentReflectionMode::ask ? QStringLiteral("default") : QString()},
            {QStringLiteral("isSelected"), m_draft.reflectionMode == mode},
            {QStringLiteral("value"), rawValue(mode)},
        });
    }
    return out;
}

// The plain shell is not an engine an agent can run on. Installed engines move to the front only
// once a probe has finished; before that the order is that of allCases.
QList<CodingAgent> AgentSettingsDraft::engineChoices() const
{
    QList<CodingAgent> all;
    for (CodingAgent agent : CodingAgent::allCases()) {
        if (agent != CodingAgent::shell)
            all.append(agent);
    }
    const AgentAvailability& probe = availability();
    return probe.hasProbed() ? probe.installedFirst(all) : all;
}

void AgentSettingsDraft::refreshEngines()
{
    const AgentAvailability& probe = availability();
    const bool probed = probe.hasProbed();
    QList<QVariantMap> rows;
    for (CodingAgent agent : engineChoices()) {
        // Before the first probe each engine counts as installed, so none is shown as missing on
        // no evidence. The selection also needs a profile, since without one m_draft is a blank
        // AgentProfile whose engine nobody chose.
        rows.append(QVariantMap{
            {QStringLiteral("key"), agent.rawValue()},
            {QStringLiteral("agent"), agent.rawValue()},
            {QStringLiteral("installed"), !probed || probe.isAvailable(agent)},
            {QStringLiteral("probed"), probed},
            {QStringLiteral("isSelected"), m_profile && m_draft.engine == agent},
        });
    }
    m_engines.setRows(rows);
}

void AgentSettingsDraft::refreshPlugins()
{
    // Gives the reference an empty map to bind to when there is no plugin store.
    static const QMap<QString, PluginConnection> none;
    const QMap<QString, PluginConnection>& connections = m_env.plugins ? m_env.plugins->connections() : none;
    if (!m_profile) {
        m_plugins.setRows({});
        return;
    }
    // Taken before the rows are replaced. The plugin hint differs only between no rows and some,
    // so going from 0 to 2 rows emits changed while going from 2 to 3 does not.
    const bool hadRows = m_plugins.count() > 0;
    const QList<Plugin> listed =
        AgentPluginAccess::listedPlugins(connections, m_profile->disabledPluginIDs(), m_draft.disabledPluginIDs());
    m_plugins.setRows(AgentPluginAccess::rows(listed, connections, m_draft.disabledPluginIDs()));
    if (hadRows != (m_plugins.count() > 0))
        emit changed();
}

void AgentSettingsDraft::refreshChatDefaults()
{
    if (!m_profile) {
        m_chatDefaults.setRows({});
        return;
    }
    // The callbacks go into the row menus and may be called later. Each tests the guarded pointer
    // first, so a call after this object is destroyed does nothing.
    QPointer<AgentSettingsDraft> self(this);
    AgentChatDefaults::Actions actions;
    actions.setMode = [self](ChatRunMode mode) { if (self) self->setDefaultMode(mode); };
    actions.setPlan = [self](bool plan) { if (self) self->setDefaultPlan(plan); };
    actions.useAutomaticModel = [self] { if (self) self->useAutomaticModel(); };
    actions.chooseModel = [self](const QString& id) { if (self) self->chooseDefaultModel(id); };
    actions.setOption = [self](const QString& id, const ChatProviderOptionValue& value) {
        if (self)
            self->setDefaultProviderOption(id, value);
    };
    actions.placesHomeOnly = [self] { if (self) self->setPlacesHomeOnly(); };
    actions.togglePlace = [self](const QString& path) { if (self) self->togglePlace(path); };
    m_chatDefaults.setRows(AgentChatDefaults::rows(m_draft, chatProfile(m_draft.engine), m_workspaces, actions));
}

void AgentSettingsDraft::selectEngine(CodingAgent engine)
{
    // Looks up the profile of the engine being chosen, because m_draft still names the old one.
    setDraft(withEngine(m_draft, engine, chatProfile(engine)));
}

void AgentSettingsDraft::selectEngine(const QString& raw)
{
    // An unknown raw value changes nothing.
    if (const std::optional<CodingAgent> engine = CodingAgent::fromRawValue(raw))
        selectEngine(*engine);
}

void AgentSettingsDraft::setMemoryBudget(qint64 budget)
{
    // The default is stored as unset, so choosing it on a draft without a budget is no edit and
    // hasUnsavedChanges stays false.
    const std::optional<qint64> value = budget == defaultBudget ? std::nullopt : std::optional<qint64>(budget);
    edit([&](AgentProfile& d) { return std::exchange(d.memoryBudget, value) != value; });
}

void AgentSettingsDraft::setReflectionMode(AgentReflectionMode mode)
{
    edit([&](AgentProfile& d) { return std::exchange(d.reflectionMode, mode) != mode; });
}

void AgentSettingsDraft::setReflectionMode(const QString& raw)
{
    if (const std::optional<AgentReflectionMode> mode = agentReflectionModeFromRawValue(raw))
        setReflectionMode(*mode);
}

void AgentSettingsDraft::setPluginEnabled(const QString& pluginID, bool on)
{
    edit([&](AgentProfile& d) {
        // The helper returns an equal list when the switch already stands that way, which the
        // comparison turns into no edit.
        const QStringList next = AgentPluginAccess::withPluginEnabled(d.disabledPluginIDs(), pluginID, on);
        if (next == d.disabledPluginIDs())
            return false;
        d.setDisabledPluginIDs(next);
        return true;
    });
}

void AgentSettingsDraft::setDefaultMode(ChatRunMode mode)
{
    edit([&](AgentProfile& d) { return AgentChatDefaults::setDefaultMode(d, mode); });
}

void AgentSettingsDraft::setDefaultPlan(bool plan)
{
    edit([&](AgentProfile& d) { return AgentChatDefaults::setDefaultPlan(d, plan); });
}

void AgentSettingsDraft::useAutomaticModel()
{
    // The profile is looked up for the copy's own engine, so the model and its options are
    // resolved for the engine the draft now has, saved or not.
    edit([this](AgentProfile& d) { return AgentChatDefaults::useAutomaticModel(d, chatProfile(d.engine)); });
}

void AgentSettingsDraft::chooseDefaultModel(const QString& modelID)
{
    edit([&](AgentProfile& d) { return AgentChatDefaults::chooseDefaultModel(d, chatProfile(d.engine), modelID); });
}

void AgentSettingsDraft::setDefaultProviderOption(const QString& optionID, const ChatProviderOptionValue& value)
{
    edit([&](AgentProfile& d) {
        const std::optional<ChatEngineProfile> profile = chatProfile(d.engine);
        // The id is resolved against the model in use at the time of the call. If that model no
        // longer has the option, there is no descriptor and the edit is dropped.
        const std::optional<ChatProviderOptionDescriptor> descriptor
            = AgentChatDefaults::optionDescriptor(d, profile, optionID);
        return descriptor && AgentChatDefaults::setDefaultProviderOption(d, profile, *descriptor, value);
    });
}

void AgentSettingsDraft::setDefaultProviderSwitch(const QString& optionID, bool on)
{
    setDefaultProviderOption(optionID, ChatProviderOptionValue::boolean(on));
}

void AgentSettingsDraft::setPlacesHomeOnly()
{
    edit([](AgentProfile& d) {
        if (d.places().isEmpty())
            return false;
        d.setPlaces({});
        return true;
    });
}

void AgentSettingsDraft::togglePlace(const QString& path)
{
    edit([&](AgentProfile& d) {
        // A path that normalises to nothing returns the same list and so counts as no edit.
        const QStringList next = AgentPlacesMenu::togglePlace(path, d.places());
        if (next == d.places())
            return false;
        d.setPlaces(next);
        return true;
    });
}

// Sends a trimmed copy and leaves m_draft as it is. The draft still counts as unsaved until the
// owner passes the stored result to setProfile, so a failed save loses no edits.
void AgentSettingsDraft::save()
{
    if (!canSave())
        return;
    emit saveRequested(withTrimmedName(m_draft));
}

void AgentSettingsDraft::setSaveFailure(const QString& sentence)
{
    if (sentence == m_saveFailure)
        return;
    m_saveFailure = sentence;
    emit changed();
}

// The failure is cleared separately, because setDraft returns early when the draft already equals
// the stored profile. Comparing untrimmed drafts there also lets this undo stray white space in
// the name.
void AgentSettingsDraft::revert()
{
    setSaveFailure({});
    if (m_profile)
        setDraft(*m_profile);
}

void AgentSettingsDraft::requestDelete()
{
    if (m_profile)
        emit deleteRequested();
}

void AgentSettingsDraft::appeared()
{
    // What the probe finds reaches the engine rows through the signals connected in the
    // constructor.
    availability().probe(false);
}

} // namespace qv
