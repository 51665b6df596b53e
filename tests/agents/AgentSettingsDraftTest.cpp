// The settings section of an agent's screen over its real neighbours: the engine profiles of
// Claude Code and Codex, a plugin connection store in a temporary folder, and the
// availability record before and after a probe against a stand-in login shell. The three row
// models run under the item-model tester throughout.
#include "agents/settings/AgentChatDefaults.h"
#include "agents/settings/AgentPlacesMenu.h"
#include "agents/settings/AgentPluginAccess.h"
#include "agents/settings/AgentSettingsDraft.h"
#include "chat/ChatEffort.h"
#include "plugins/PluginConnectionStore.h"
#include "terminal/agents/AgentAvailability.h"
#include "ui/kit/ChatSelectPanelSpec.h"

#include "ProbedAvailability.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimeZone>
#include <gtest/gtest.h>

namespace qv {
namespace {

using namespace Qt::StringLiterals;
using Value = ChatProviderOptionValue;

// Two different ids, because the section treats a second profile with the same id as a stored
// change to merge into the draft, and a profile with another id as a new agent whose profile
// becomes the draft.
const QUuid kAda = QUuid::fromString(u"4b0e6a0e-1f53-4a8e-9a43-2d1c3c1f0a11"_s);
const QUuid kBob = QUuid::fromString(u"9d2a3b1c-7e44-4f3a-8b21-6c5d4e3f2a10"_s);

// The baseline for the tests: Claude Code as the engine, and no model, budget, options, places or
// disabled plugins set here. Tests call it again to build the expected value, so two calls have to
// compare equal.
AgentProfile ada()
{
    AgentProfile p(kAda, u"Ada"_s);
    p.engine = CodingAgent::claude;
    p.brief = u"Ships the site."_s;
    // A fixed time in UTC keeps profiles from separate calls equal. With the current time, a
    // comparison such as the one of the draft with a new ada() after a revert would fail.
    p.createdAt = QDateTime(QDate(2026, 3, 1), QTime(9, 0), QTimeZone::utc());
    return p;
}

// Lists the row keys in model order, so a comparison with a list checks which rows exist and how
// they are sorted at once.
QStringList keys(const KeyedRowsModel& model)
{
    QStringList out;
    for (const QVariantMap& row : model.rows())
        out << row.value(u"key"_s).toString();
    return out;
}

// Returns a copy of the menu as it stands now. It does not follow later edits, so a test has to
// read it again after it changes the draft. A row without a menu gives a default-constructed spec.
ChatSelectMenuSpec menuOf(const KeyedRowsModel& model, const QString& key)
{
    return model.row(key).value(u"menu"_s).value<ChatSelectMenuSpec>();
}

// Finds the first row with this id, or null. The pointer leads into the spec's own list, so it
// holds only while that spec lives and its rows stay unchanged. Most callers use the result
// without a null check, so a row that has gone crashes the test.
const ChatSelectRow* rowOf(const ChatSelectMenuSpec& spec, const QString& id)
{
    for (const ChatSelectRow& row : spec.rows)
        if (row.id == id)
            return &row;
    return nullptr;
}

// A settings section of its own availability record (never probed unless the test asks) and
// plugin store, with testers on its three models.
class AgentSettingsTest : public ::testing::Test {
protected:
    // The folder is checked first because the store is given its path. A failed ASSERT here keeps
    // the test body from running with no settings object.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        PluginConnectionStore::Options options;
        options.directory = QUrl::fromLocalFile(dir.path());
        store = std::make_unique<PluginConnectionStore>(std::move(options));
        make(&unprobed);
    }
    // Replaces the settings object and keeps the plugin store. The new section has no profile, so
    // a test that calls this midway must call setProfile again, and a signal spy on the old object
    // hears nothing from the new one.
    void make(AgentAvailability* availability,
              std::function<std::optional<ChatEngineProfile>(CodingAgent)> chatProfile = {})
    {
        // The testers watch models of the settings object that the next statement destroys, so
        // they have to go before it.
        testers.clear();
        settings = std::make_unique<AgentSettingsDraft>(
            AgentSettingsDraft::Environment{availability, store.get(), std::move(chatProfile)});
        // Fatal mode ends the run at the first broken model rule, such as rows that change without
        // the matching signals. That check runs during the edits of each fixture test, even where
        // the test itself looks at no model.
        for (QAbstractItemModel* model : {static_cast<QAbstractItemModel*>(&settings->engines()),
                                          static_cast<QAbstractItemModel*>(&settings->plugins()),
                                          static_cast<QAbstractItemModel*>(&settings->chatDefaults())})
            testers.push_back(std::make_unique<QAbstractItemModelTester>(
                model, QAbstractItemModelTester::FailureReportingMode::Fatal));
    }
    // Puts a connection straight into the store without a sign-in. The tests read the plugin rows
    // directly afterwards and run no event loop between, so the section has to reflect the change
    // by the time this returns.
    void connect(const QString& id, PluginConnection connection)
    {
        store->setConnectionForTesting(id, connection);
    }

    // The order of these members matters, as they are destroyed from the last to the first: the
    // testers, then the settings whose models they watch, then the availability record and the
    // store the settings point to, and the folder at the end.
    QTemporaryDir dir;
    std::unique_ptr<PluginConnectionStore> store;
    AgentAvailability unprobed{AgentAvailability::Options{u"/nonexistent/sh"_s}};
    std::unique_ptr<AgentSettingsDraft> settings;
    std::vector<std::unique_ptr<QAbstractItemModelTester>> testers;
};

// --- The draft and its save bar ---------------------------------------------------------

TEST_F(AgentSettingsTest, NameEditsDecideTheSaveBarAndWhatIsSaved)
{
    settings->setProfile(ada());
    QSignalSpy saved(settings.get(), &AgentSettingsDraft::saveRequested);

    // The name is compared after trimming: "  Ada \n" becomes "Ada", which equals the stored name,
    // so the save below has nothing to send and emits no signal.
    settings->setName(u"  Ada \n"_s);
    EXPECT_FALSE(settings->hasUnsavedChanges()) << "white space around the name is no change";
    settings->save();
    EXPECT_EQ(saved.count(), 0);

    // A blank name trims to nothing. That differs from "Ada", so the draft counts as changed, but
    // it cannot be saved. Unsaved and savable are two separate answers, and the status text gives
    // the reason.
    settings->setName(u"   "_s);
    EXPECT_TRUE(settings->hasUnsavedChanges());
    EXPECT_FALSE(settings->canSave());
    EXPECT_EQ(settings->statusText(), u"An agent needs a name."_s);
    // Submitting the name field passes the same check as save(): with an unusable name it emits
    // nothing.
    settings->submitName();
    EXPECT_EQ(saved.count(), 0);

    settings->setName(u"  Ada Lovelace "_s);
    settings->setBrief(u"  Ships the site.  "_s);
    EXPECT_TRUE(settings->canSave());
    EXPECT_EQ(settings->statusText(), u"Unsaved changes."_s);
    settings->submitName();
    ASSERT_EQ(saved.count(), 1);
    // The first index picks the emission, the second its argument: the profile as it is to be
    // stored, with the name already trimmed.
    const AgentProfile out = saved.at(0).at(0).value<AgentProfile>();
    EXPECT_EQ(out.name, u"Ada Lovelace"_s);
    EXPECT_EQ(out.brief, u"  Ships the site.  "_s) << "the brief is saved exactly as typed";
    // Trimming touches the outgoing copy and leaves the text in the field as typed. The draft
    // takes the clean name when setProfile hands the stored profile back.
    EXPECT_EQ(settings->name(), u"  Ada Lovelace "_s) << "the draft waits for the stored profile";

    // No stored profile came back after the save above, so reverting returns to Ada as first set
    // and not to the profile that was sent out.
    settings->revert();
    EXPECT_FALSE(settings->hasUnsavedChanges());
    EXPECT_EQ(settings->draft(), ada());
}

TEST_F(AgentSettingsTest, ChoosingAnEngineResetsWhatBelongsToTheOldOne)
{
    // Each field that an engine change may touch gets a value other than its default, so a reset
    // can be told from a field that was empty from the start.
    AgentProfile stored = ada();
    stored.defaultModel = u"opus"_s;
    stored.defaultMode = ChatRunMode::fullAccess;
    stored.defaultPlan = true;
    stored.defaultProviderOptions = {{u"effort"_s, Value::string(u"max"_s)}};
    settings->setProfile(stored);

    settings->selectEngine(CodingAgent::claude);
    EXPECT_EQ(settings->draft(), stored) << "the engine already chosen changes nothing";
    EXPECT_FALSE(settings->engineIsChanged());

    settings->selectEngine(u"codex"_s);
    EXPECT_TRUE(settings->engineIsChanged());
    // A changed engine has its own status text, which takes the place of the plain "Unsaved
    // changes." because saving has a larger effect here.
    EXPECT_EQ(settings->statusText(), u"Save re-powers Ada with Codex and starts its chats fresh."_s);
    EXPECT_TRUE(settings->poweredByHint().startsWith(u"Changing the engine starts this agent's chats"_s));
    EXPECT_EQ(settings->draft().defaultModel, std::nullopt);
    // The stored mode and the mode in effect are separate. The draft still says fullAccess, while
    // effectiveRunMode() works out what Codex can do and answers acceptEdits, so a return to
    // Claude Code does not lose the choice.
    EXPECT_EQ(settings->draft().defaultMode, ChatRunMode::fullAccess) << "kept until the user picks a mode";
    EXPECT_EQ(settings->draft().effectiveRunMode(), ChatRunMode::acceptEdits) << "Codex offers no full access";
    EXPECT_FALSE(settings->draft().defaultPlan) << "Codex does not plan";
    // The new engine's default is written out as a selection, "low" for the automatic Codex model,
    // in place of the old engine's effort "max".
    EXPECT_EQ(settings->draft().defaultProviderOptions,
              (QList<ChatProviderOptionSelection>{{u"reasoningEffort"_s, Value::string(u"low"_s)}}));

    settings->selectEngine(u"claude"_s);
    // The engine is compared with the stored one, so going there and back counts as no engine
    // change. The stored "opus" and "max" do not return by themselves: the model is none and the
    // effort is Claude's default, "high".
    EXPECT_FALSE(settings->engineIsChanged());
    EXPECT_TRUE(settings->poweredByHint().startsWith(u"The engine that does the work."_s));
    EXPECT_TRUE(settings->hasUnsavedChanges()) << "the reset model and options stay until saved or reverted";
    EXPECT_EQ(settings->draft().defaultModel, std::nullopt);
    EXPECT_EQ(settings->draft().defaultProviderOptions,
              (QList<ChatProviderOptionSelection>{{u"effort"_s, Value::string(u"high"_s)}}));

    // A terminal-only engine clears the model and options and leaves mode and plan alone.
    settings->revert();
    // After the revert the draft holds the stored values again, so what follows shows the effect
    // of Gemini alone and not what the switches above left behind.
    settings->selectEngine(u"gemini"_s);
    EXPECT_EQ(settings->draft().defaultModel, std::nullopt);
    EXPECT_TRUE(settings->draft().defaultProviderOptions.isEmpty());
    EXPECT_EQ(settings->draft().defaultMode, ChatRunMode::fullAccess);
    EXPECT_TRUE(settings->draft().defaultPlan);
    EXPECT_EQ(settings->statusText(), u"Save re-powers Ada with Gemini CLI and starts its chats fresh."_s);

    // A raw id that matches no engine is ignored, and the draft keeps the engine it had.
    settings->selectEngine(u"no-such-engine"_s);
    EXPECT_EQ(settings->engineRaw(), u"gemini"_s);
}

TEST_F(AgentSettingsTest, ChipsForTheNotesCapAndLearning)
{
    // Collects every selected label instead of looking for one, so that no selected chip and two
    // selected chips both show up as a wrong list.
    const auto selectedLabels = [](const QVariantList& chips) {
        QStringList out;
        for (const QVariant& chip : chips)
            if (chip.toMap().value(u"isSelected"_s).toBool())
                out << chip.toMap().value(u"label"_s).toString();
        return out;
    };
    AgentProfile stored = ada();
    settings->setProfile(stored);
    QStringList labels, notes;
    for (const QVariant& chip : settings->budgetChips()) {
        labels << chip.toMap().value(u"label"_s).toString();
        notes << chip.toMap().value(u"note"_s).toString();
    }
    EXPECT_EQ(labels, (QStringList{u"2.2k chars"_s, u"3.5k chars"_s, u"6k chars"_s, u"12k chars"_s}));
    EXPECT_EQ(notes, (QStringList{u"default"_s, {}, {}, {}}));
    // Ada has no budget set, and the chip for 2200 is selected for her. That is the chip with the
    // note "default".
    EXPECT_EQ(selectedLabels(settings->budgetChips()), QStringList{u"2.2k chars"_s}) << "none counts as 2200";

    settings->setMemoryBudget(6000);
    EXPECT_EQ(settings->draft().memoryBudget, 6000);
    // The default is folded back into no value. Ada's stored budget is none too, so going to 6000
    // and then to 2200 ends at the stored profile and leaves nothing to save.
    settings->setMemoryBudget(2200);
    EXPECT_EQ(settings->draft().memoryBudget, std::nullopt) << "2200 is stored as none";
    EXPECT_FALSE(settings->hasUnsavedChanges());

    // 5000 lies between the 3.5k and 6k chips. The budget is neither rounded to a neighbour nor
    // shown as the default.
    stored.memoryBudget = 5000;
    settings->setProfile(stored);
    EXPECT_TRUE(selectedLabels(settings->budgetChips()).isEmpty()) << "an unknown budget selects no chip";

    QStringList reflectionNotes;
    // Label and note are joined with a colon, so one comparison covers both. "Auto:" means a chip
    // with an empty note.
    for (const QVariant& chip : settings->reflectionChips())
        reflectionNotes << chip.toMap().value(u"label"_s).toString() + u":"_s + chip.toMap().value(u"note"_s).toString();
    EXPECT_EQ(reflectionNotes, (QStringList{u"Ask:default"_s, u"Auto:"_s, u"Off:"_s}));
    settings->setReflectionMode(u"off"_s);
    EXPECT_EQ(selectedLabels(settings->reflectionChips()), QStringList{u"Off"_s});
}

TEST_F(AgentSettingsTest, PermissionsDeleteAndTheEngineChoices)
{
    settings->setProfile(ada());
    settings->setAllowAgentScheduling(false);
    settings->setAllowAgentMessaging(false);
    EXPECT_FALSE(settings->draft().allowAgentScheduling);
    EXPECT_FALSE(settings->draft().allowAgentMessaging);

    // An unsaved name is put in place first to show which of the two names the delete title reads.
    // The same edit does not hold back the delete request below.
    settings->setName(u"Grace"_s);
    EXPECT_EQ(settings->deleteTitle(), u"Delete Ada\u2026"_s) << "the stored name, not the edited one";
    QSignalSpy deleted(settings.get(), &AgentSettingsDraft::deleteRequested);
    settings->requestDelete();
    EXPECT_EQ(deleted.count(), 1);

    // Before a probe the engines stand in this declared order. The list also guards the raw ids,
    // which the rows use as their keys.
    const QStringList declared{u"claude"_s, u"codex"_s,    u"cursor"_s, u"gemini"_s,      u"copilot"_s, u"droid"_s,
                               u"opencode"_s, u"deepseek"_s, u"grok"_s, u"amp"_s, u"antigravity"_s, u"aider"_s};
    EXPECT_EQ(keys(settings->engines()), declared);
    for (const QVariantMap& row : settings->engines().rows())
        EXPECT_TRUE(row.value(u"installed"_s).toBool()) << "every engine counts as installed before the probe";
    EXPECT_TRUE(settings->engines().row(u"claude"_s).value(u"isSelected"_s).toBool());

    // A new section over the probed record. It starts without a profile, so Ada is set again
    // before the rows are read.
    make(&test::probedAvailability());
    settings->setProfile(ada());
    const QStringList order = keys(settings->engines());
    // After the probe, engines that were found move to the front and keep their declared order
    // among themselves: codex stands before gemini in both lists. The others stay in the list,
    // which still has twelve rows, and Claude Code is marked as not installed even though Ada uses
    // it.
    EXPECT_EQ(order.mid(0, 2), (QStringList{u"codex"_s, u"gemini"_s}));
    EXPECT_EQ(order.size(), 12);
    EXPECT_FALSE(settings->engines().row(u"claude"_s).value(u"installed"_s).toBool());
}

// --- A stored change while the draft holds edits ---------------------------------------

TEST_F(AgentSettingsTest, AStoredChangeMergesFieldByField)
{
    // One three-way merge: Ada is the common base, edit changes the draft, storedChange changes
    // the stored profile. The draft should then hold the edit where the user touched a field and
    // the new stored value elsewhere.
    struct Case {
        const char* what;
        std::function<void(AgentSettingsDraft&)> edit;
        std::function<void(AgentProfile&)> storedChange;
        // Names just the fields where the draft should differ from the new stored profile. A field
        // left out here is thereby expected to have followed the stored change.
        std::function<void(AgentProfile&)> expectedDraft; // applied to the new stored profile
        bool unsaved;
    };
    const Case cases[] = {
        {"an untouched field takes the stored value",
         [](AgentSettingsDraft& s) { s.setBrief(u"New brief"_s); },
         [](AgentProfile& p) { p.name = u"Ada L."_s; },
         [](AgentProfile& p) { p.brief = u"New brief"_s; }, true},
        {"a touched field keeps the edit",
         [](AgentSettingsDraft& s) { s.setName(u"Countess"_s); },
         [](AgentProfile& p) { p.name = u"Ada L."_s; },
         [](AgentProfile& p) { p.name = u"Countess"_s; }, true},
        {"both changed: the edit wins, the rest follows",
         [](AgentSettingsDraft& s) { s.setName(u"Countess"_s); s.setPluginEnabled(u"github"_s, false); },
         [](AgentProfile& p) { p.name = u"Ada L."_s; p.brief = u"Other"_s; p.setDisabledPluginIDs({u"stripe"_s}); },
         [](AgentProfile& p) { p.name = u"Countess"_s; p.setDisabledPluginIDs({u"github"_s}); }, true},
        {"a changed engine keeps its own model",
         [](AgentSettingsDraft& s) { s.selectEngine(CodingAgent::codex); },
         [](AgentProfile& p) { p.defaultModel = u"opus"_s; p.brief = u"B"_s; },
         [](AgentProfile& p) {
             // The engine, model and options come from the user's switch to Codex, so the stored
             // "opus", a model of Claude Code, must not slip in under the new engine. The brief is
             // not listed, so it has to become the stored "B".
             p.engine = CodingAgent::codex;
             p.defaultModel = std::nullopt;
             p.defaultProviderOptions = {{u"reasoningEffort"_s, Value::string(u"low"_s)}};
         }, true},
        {"the user's edit equal to the new stored value leaves nothing unsaved",
         [](AgentSettingsDraft& s) { s.setName(u"Ada L."_s); },
         [](AgentProfile& p) { p.name = u"Ada L."_s; },
         [](AgentProfile&) {}, false},
        {"white space around the stored name alone changes nothing",
         [](AgentSettingsDraft& s) { s.setBrief(u"Edit"_s); },
         [](AgentProfile& p) { p.name = u" Ada "_s; },
         [](AgentProfile& p) { p.name = u"Ada"_s; p.brief = u"Edit"_s; }, true},
    };
    // The list of disabled plugins merges as one field and not entry by entry: with github off in
    // the draft and stripe off in the new stored profile, the draft ends with github alone.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new section for each case, so that the edits of the case before cannot count as edits
        // in this one.
        make(&unprobed);
        settings->setProfile(ada());
        c.edit(*settings);
        AgentProfile after = ada();
        c.storedChange(after);
        // The second call with the same id is the one that merges. The first, before the edit, set
        // the base that both sides are compared with.
        settings->setProfile(after);
        AgentProfile expected = after;
        c.expectedDraft(expected);
        EXPECT_EQ(settings->draft(), expected);
        // Checked against the new stored profile, not the old one: a name edited to "Ada L." is no
        // longer unsaved once the store says "Ada L." too.
        EXPECT_EQ(settings->hasUnsavedChanges(), c.unsaved);
    }
}

TEST_F(AgentSettingsTest, ASaveCompletesAndAnotherAgentReplacesTheDraft)
{
    settings->setProfile(ada());
    QSignalSpy saved(settings.get(), &AgentSettingsDraft::saveRequested);
    settings->setName(u"  Ada Byron "_s);
    settings->selectEngine(CodingAgent::codex);
    settings->setPluginEnabled(u"github"_s, false);
    settings->save();
    ASSERT_EQ(saved.count(), 1);
    const AgentProfile stored = saved.at(0).at(0).value<AgentProfile>();
    // Plays the part of the store by handing the saved profile back. The field held "  Ada Byron "
    // until now; it counts as the name just saved, so the draft takes the trimmed form and the
    // engine is no longer changed.
    settings->setProfile(stored);
    EXPECT_EQ(settings->draft(), stored) << "the draft is the stored profile, name trimmed";
    EXPECT_FALSE(settings->hasUnsavedChanges());
    EXPECT_FALSE(settings->engineIsChanged());

    AgentProfile bob(kBob, u"Bob"_s);
    // Another id means another agent: Bob's profile becomes the draft whole, and nothing of Ada's
    // engine or disabled plugins carries over.
    settings->setProfile(bob);
    EXPECT_EQ(settings->draft(), bob);
    EXPECT_FALSE(settings->hasUnsavedChanges());
}

// --- Plugin access -----------------------------------------------------------------------

TEST(AgentPluginAccess, ListingFollowsConnectionAndBothDisabledLists)
{
    using State = PluginConnection::State;
    // Builds a connection for a state through the factory that belongs to it. The two states that
    // know an account get one, failed gets a message, and disconnected leaves the switch for the
    // last return.
    const auto connection = [](State state) {
        switch (state) {
        case State::connected: return PluginConnection::connected(PluginAccount{u"octo"_s, std::nullopt});
        case State::needsReauth: return PluginConnection::needsReauth(PluginAccount{u"octo"_s, std::nullopt});
        case State::failed: return PluginConnection::failed(u"boom"_s);
        case State::connecting: return PluginConnection::connecting();
        case State::disconnected: break;
        }
        return PluginConnection::disconnected();
    };
    // The stored and the draft list are separate inputs because either one alone can keep a row
    // for a plugin that has no connection.
    struct Case {
        std::optional<State> state; // none: no entry
        bool storedOff;
        bool draftOff;
        bool listed;
    };
    // The four states other than disconnected list the plugin in each of their rows, whatever the
    // two lists say. Disconnected and absent behave alike: the plugin is hidden with both lists
    // empty and listed as soon as one of them names it.
    const Case cases[] = {
        {State::connected, false, false, true},     {State::connected, true, false, true},
        {State::connected, false, true, true},      {State::needsReauth, false, false, true},
        {State::needsReauth, false, true, true},    {State::failed, false, false, true},
        {State::connecting, false, false, true},    {State::disconnected, false, false, false},
        {std::nullopt, false, false, false},        {State::disconnected, true, false, true},
        {std::nullopt, false, true, true},          {std::nullopt, true, false, true},
    };
    for (const Case& c : cases) {
        // Names the state and both flags in a failure, since the rows of the table share one
        // expectation.
        SCOPED_TRACE(testing::Message() << (c.state ? PluginConnection::stateName(*c.state) : u"absent"_s).toStdString()
                                        << " stored off " << c.storedOff << " draft off " << c.draftOff);
        QMap<QString, PluginConnection> connections;
        if (c.state)
            connections.insert(u"github"_s, connection(*c.state));
        const QList<Plugin> listed = AgentPluginAccess::listedPlugins(
            connections, c.storedOff ? QStringList{u"github"_s} : QStringList(),
            c.draftOff ? QStringList{u"github"_s} : QStringList());
        // github is the one id given in this loop, so the size alone tells whether it was listed.
        EXPECT_EQ(listed.size(), c.listed ? 1 : 0);
    }

    // x and unknown ids never; the rest in catalogue order, whatever order they came in.
    QMap<QString, PluginConnection> connections{{u"slack"_s, connection(State::connected)},
                                                {u"x"_s, connection(State::connected)},
                                                {u"stripe"_s, connection(State::connected)},
                                                {u"nope"_s, connection(State::connected)}};
    // GitHub has no connection here and is listed because the draft list names it; "Github" with a
    // small h matches nothing. The map hands out "slack" before "stripe", so Stripe coming first
    // shows that the catalogue sets the order.
    QStringList names;
    for (const Plugin& plugin :
         AgentPluginAccess::listedPlugins(connections, {u"x"_s, u"ghost"_s}, {u"github"_s, u"Github"_s}))
        names << plugin.name;
    EXPECT_EQ(names, (QStringList{u"GitHub"_s, u"Stripe"_s, u"Slack"_s}));
}

TEST(AgentPluginAccess, TheSwitchEditsTheDisabledList)
{
    using AgentPluginAccess::withPluginEnabled;
    // Turning a plugin off adds its id and sorts the list, so the same set of plugins gives the
    // same list and an edit that is undone compares equal to the stored profile.
    EXPECT_EQ(withPluginEnabled({u"stripe"_s}, u"github"_s, false), (QStringList{u"github"_s, u"stripe"_s}));
    // Turning off a plugin that is already off adds no second entry.
    EXPECT_EQ(withPluginEnabled({u"github"_s, u"stripe"_s}, u"stripe"_s, false), (QStringList{u"github"_s, u"stripe"_s}));
    // Turning on removes both copies of the id. What remains keeps its order, and "zed" stays, so
    // the order here is not proof of sorting: the list was simply left as it came.
    EXPECT_EQ(withPluginEnabled({u"slack"_s, u"github"_s, u"zed"_s, u"github"_s}, u"github"_s, true),
              (QStringList{u"slack"_s, u"zed"_s}));
    // Scalar order puts U+FF21 before U+1F600, which UTF-16 code units would not.
    EXPECT_EQ(withPluginEnabled({u"\U0001F600"_s}, u"\uFF21"_s, false), (QStringList{u"\uFF21"_s, u"\U0001F600"_s}));
}

TEST_F(AgentSettingsTest, PluginRowsFollowTheDraftAndTheStore)
{
    // With no connection and no disabled plugin there is nothing to list, and the hint explains
    // where plugins come from instead of describing the switches.
    settings->setProfile(ada());
    EXPECT_EQ(settings->plugins().count(), 0);
    EXPECT_EQ(settings->pluginHint(),
              u"Connect plugins on the Plugins screen \u2014 every agent can use them unless you turn one off here."_s);

    connect(u"github"_s, PluginConnection::connected(PluginAccount{u"octo"_s, std::nullopt}));
    ASSERT_EQ(keys(settings->plugins()), QStringList{u"github"_s});
    QVariantMap row = settings->plugins().row(u"github"_s);
    EXPECT_EQ(row.value(u"status"_s).toString(), u"On for this agent"_s);
    EXPECT_TRUE(row.value(u"isOn"_s).toBool());
    // The divider belongs to the top of a row, so the first row has none. It shows once stripe
    // stands below github further down.
    EXPECT_FALSE(row.value(u"showsDivider"_s).toBool());
    EXPECT_TRUE(settings->pluginHint().startsWith(u"Connected plugins are on for every agent."_s));

    settings->setPluginEnabled(u"github"_s, false);
    row = settings->plugins().row(u"github"_s);
    EXPECT_EQ(row.value(u"status"_s).toString(), u"Turned off for this agent"_s);
    EXPECT_FALSE(row.value(u"isOn"_s).toBool());
    EXPECT_EQ(settings->draft().disabledPluginIDs(), QStringList{u"github"_s});
    EXPECT_TRUE(settings->hasUnsavedChanges());

    // Stored off, then the connection goes: the row stays with the warning, and switching it
    // on keeps the row until the draft is saved, so it can be switched off again.
    AgentProfile stored = ada();
    stored.setDisabledPluginIDs({u"github"_s});
    // The draft already has github off, so this stored profile agrees with the edit. From here on,
    // "off" is the saved state and "on" would be the change.
    settings->setProfile(stored);
    connect(u"github"_s, PluginConnection::disconnected());
    connect(u"stripe"_s, PluginConnection::needsReauth(PluginAccount{u"acct"_s, std::nullopt}));
    EXPECT_EQ(keys(settings->plugins()), (QStringList{u"github"_s, u"stripe"_s}));
    row = settings->plugins().row(u"github"_s);
    // The lost connection outranks the switch in the status text: the plugin is still off for this
    // agent, yet the row asks for a reconnect.
    EXPECT_EQ(row.value(u"status"_s).toString(), u"Reconnect on the Plugins screen"_s);
    EXPECT_TRUE(row.value(u"statusIsWarning"_s).toBool());
    EXPECT_TRUE(settings->plugins().row(u"stripe"_s).value(u"showsDivider"_s).toBool());
    settings->setPluginEnabled(u"github"_s, true);
    // The draft no longer names github, but the stored list does, and one of the two is enough to
    // keep the row.
    EXPECT_EQ(keys(settings->plugins()), (QStringList{u"github"_s, u"stripe"_s}));
    EXPECT_TRUE(settings->plugins().row(u"github"_s).value(u"isOn"_s).toBool());
    settings->setPluginEnabled(u"github"_s, false);
    // Off again equals the stored list, so the round trip leaves nothing to save.
    EXPECT_FALSE(settings->hasUnsavedChanges());
    // A plugin waiting for a new sign-in can be turned off.
    settings->setPluginEnabled(u"stripe"_s, false);
    EXPECT_EQ(settings->draft().disabledPluginIDs(), (QStringList{u"github"_s, u"stripe"_s}));

    settings->setPluginEnabled(u"github"_s, true);
    AgentProfile savedProfile = settings->draft();
    // Handing the draft back as the stored profile completes a save. Now neither list names github
    // and it has no connection, so its row goes. stripe stays because it still has a connection
    // waiting for a sign-in.
    settings->setProfile(savedProfile);
    EXPECT_EQ(keys(settings->plugins()), QStringList{u"stripe"_s}) << "once saved on, the gone plugin's row goes";
}

// --- Chat defaults -----------------------------------------------------------------------

TEST_F(AgentSettingsTest, TheCardFollowsTheEngineProfile)
{
    struct Case {
        CodingAgent engine;
        std::optional<QString> model;
        QStringList rows;
    };
    // The rows come from what the engine and the chosen model offer. Haiku takes no options and
    // loses the effort row, Codex does not plan and loses the plan row, and Aider has no chat,
    // which leaves the places.
    const Case cases[] = {
        {CodingAgent::claude, std::nullopt, {u"access"_s, u"plan"_s, u"model"_s, u"option:effort"_s, u"places"_s}},
        {CodingAgent::claude, u"haiku"_s, {u"access"_s, u"plan"_s, u"model"_s, u"places"_s}},
        {CodingAgent::codex, std::nullopt, {u"access"_s, u"model"_s, u"option:reasoningEffort"_s, u"places"_s}},
        {CodingAgent::aider, std::nullopt, {u"places"_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.engine.rawValue().toStdString());
        AgentProfile p = ada();
        p.engine = c.engine;
        p.defaultModel = c.model;
        // The same id comes in four times, but the draft holds no edits between the calls, so each
        // stored profile is taken over whole.
        settings->setProfile(p);
        EXPECT_EQ(keys(settings->chatDefaults()), c.rows);
        const QList<QVariantMap>& rows = settings->chatDefaults().rows();
        // The divider goes by position and not by kind of row: whichever row comes first has none,
        // be it access or places.
        for (qsizetype i = 0; i < rows.size(); ++i)
            EXPECT_EQ(rows[i].value(u"showsDivider"_s).toBool(), i > 0);
    }
    // The loop ended on Aider, and that profile is still set here.
    EXPECT_EQ(settings->chatDefaultsHint(),
              u"Aider runs in a terminal, not a chat, so these don't apply until you pick Claude Code or Codex."_s);
    // An unsaved engine choice is enough to change the hint and the rows. They follow the draft,
    // not the stored profile.
    settings->selectEngine(CodingAgent::claude);
    EXPECT_EQ(settings->chatDefaultsHint(), u"Defaults only \u2014 the composer can still change any of these per chat."_s);
    EXPECT_EQ(settings->chatDefaults().row(u"option:effort"_s).value(u"kind"_s).toString(), u"effort"_s);
}

TEST_F(AgentSettingsTest, TheModelMenuAndItsResolution)
{
    settings->setProfile(ada());
    ChatSelectMenuSpec menu = menuOf(settings->chatDefaults(), u"model"_s);
    // No model is stored, so the title names both facts: that the choice is automatic, and the
    // model it currently leads to.
    EXPECT_EQ(menu.title, u"Automatic \u00b7 Claude Sonnet 5"_s);
    EXPECT_EQ(menu.panelTitle, u"Claude Code models"_s);
    // The row "default" stands for no stored model. ASSERT stops the test here, as the next lines
    // read through the pointer.
    ASSERT_NE(rowOf(menu, u"default"_s), nullptr);
    EXPECT_TRUE(rowOf(menu, u"default"_s)->isSelected);
    EXPECT_EQ(rowOf(menu, u"default"_s)->detail, u"Claude Sonnet 5 \u00b7 provider default"_s);
    // Sonnet carries the badge because the automatic choice leads to it, yet it is not selected.
    // Choosing Sonnet by name would be a different setting from leaving the choice automatic.
    EXPECT_EQ(rowOf(menu, u"sonnet"_s)->badge, u"Default"_s);
    EXPECT_FALSE(rowOf(menu, u"sonnet"_s)->isSelected);
    EXPECT_TRUE(rowOf(menu, u"sonnet"_s)->showsRuleBefore);

    // Choosing through the menu row; the options follow the new model.
    settings->setDefaultProviderOption(u"effort"_s, Value::string(u"max"_s));
    // The effort was set to "max" just before so that there is something to drop. The action edits
    // the draft, while the menu held here stays as it was, so the title below is read from a new
    // copy.
    rowOf(menu, u"haiku"_s)->action();
    EXPECT_EQ(settings->draft().defaultModel, u"haiku"_s);
    EXPECT_TRUE(settings->draft().defaultProviderOptions.isEmpty()) << "Haiku takes no options";
    EXPECT_EQ(menuOf(settings->chatDefaults(), u"model"_s).title, u"Claude Haiku 4.5"_s);

    settings->chooseDefaultModel(u"gpt-5.6-sol"_s);
    EXPECT_EQ(settings->draft().defaultModel, u"haiku"_s) << "a model Claude Code does not list is refused";

    // Codex: ultra survives a move to Terra, and falls back to the default on Luna.
    AgentProfile codex = ada();
    codex.engine = CodingAgent::codex;
    settings->setProfile(codex);
    // Clearing the profile drops the draft. Without it, the Haiku choice above would count as an
    // edit of the same agent, and the merge could carry it into the Codex profile.
    settings->setProfile(std::nullopt);
    settings->setProfile(codex);
    settings->setDefaultProviderOption(u"reasoningEffort"_s, Value::string(u"ultra"_s));
    settings->chooseDefaultModel(u"gpt-5.6-terra"_s);
    EXPECT_EQ(settings->draft().defaultProviderOptions,
              (QList<ChatProviderOptionSelection>{{u"reasoningEffort"_s, Value::string(u"ultra"_s)}}));
    // Luna does not offer "ultra", so the selection is replaced by Luna's own default, "medium",
    // and not removed.
    settings->chooseDefaultModel(u"gpt-5.6-luna"_s);
    EXPECT_EQ(settings->draft().defaultProviderOptions,
              (QList<ChatProviderOptionSelection>{{u"reasoningEffort"_s, Value::string(u"medium"_s)}}));
    settings->useAutomaticModel();
    EXPECT_EQ(settings->draft().defaultModel, std::nullopt);
    // "medium" is kept because the automatic model accepts it. A fresh switch to Codex would give
    // "low", so this shows that a valid selection is carried over and not reset.
    EXPECT_EQ(settings->draft().defaultProviderOptions,
              (QList<ChatProviderOptionSelection>{{u"reasoningEffort"_s, Value::string(u"medium"_s)}}));
}

TEST_F(AgentSettingsTest, OptionEditsKeepOneValidSelection)
{
    AgentProfile stored = ada();
    // A stored option that the model does not know. The first edit below clears it out, since an
    // edit rebuilds the list from the options the model takes.
    stored.defaultProviderOptions = {{u"stale"_s, Value::boolean(true)}};
    settings->setProfile(stored);

    settings->setDefaultProviderOption(u"effort"_s, Value::string(u"low"_s));
    // The second value replaces the first; it is not added next to it.
    settings->setDefaultProviderOption(u"effort"_s, Value::string(u"xhigh"_s));
    EXPECT_EQ(settings->draft().defaultProviderOptions,
              (QList<ChatProviderOptionSelection>{{u"effort"_s, Value::string(u"xhigh"_s)}}))
        << "one selection for the option, and nothing the model does not take";

    // Keeping the whole draft for the comparison shows that a refused value changes no other field
    // either.
    const AgentProfile before = settings->draft();
    const std::pair<QString, Value> refused[] = {
        {u"effort"_s, Value::boolean(true)},        // a boolean given to a select
        {u"effort"_s, Value::string(u"ultra"_s)},   // a choice Sonnet does not offer
        {u"effort"_s, Value::string(u"High"_s)},    // ids match exactly
        {u"speed"_s, Value::string(u"fast"_s)},     // no such option on the model
    };
    for (const auto& [id, value] : refused)
        settings->setDefaultProviderOption(id, value);
    EXPECT_EQ(settings->draft(), before);

    // The effort picker's choice goes to the same edit.
    const ChatEffortOption effort =
        settings->chatDefaults().row(u"option:effort"_s).value(u"effort"_s).value<ChatEffortOption>();
    // The row hands the effort picker a descriptor and a callback, so the picker needs no access
    // to the settings object.
    EXPECT_EQ(effort.descriptor.id, u"effort"_s);
    // The callback runs the same edit as setDefaultProviderOption, which is why the list again
    // holds one entry, with "xhigh" replaced.
    effort.onSelect(Value::string(u"medium"_s));
    EXPECT_EQ(settings->draft().defaultProviderOptions,
              (QList<ChatProviderOptionSelection>{{u"effort"_s, Value::string(u"medium"_s)}}));
}

// Neither real engine has a switch or a plain select among its options, so an engine profile
// made for the test has both: Alpha (the default) with a "fast" switch and a "context"
// select, Beta with a "context" select of other choices and no switch.
ChatEngineProfile switchAndSelectProfile()
{
    using Kind = ChatProviderOptionKind;
    using Role = ChatProviderOptionRole;
    // The empty braces are the list of choices: a switch has none, and its default is a boolean
    // value.
    const ChatProviderOptionDescriptor fast{u"fast"_s, Role::speed, u"Fast mode"_s, u"Answers sooner."_s, Kind::boolean,
                                            {}, Value::boolean(false)};
    // The last field marks the default choice, and it has to agree with the default value of the
    // descriptor below. "short" is made here but goes to Beta alone, so that there is a choice
    // which is valid on one model and not on the other.
    const ChatProviderOptionChoice standard{u"standard"_s, u"Standard"_s, u"200k tokens"_s, true};
    const ChatProviderOptionChoice wide{u"long"_s, u"Long"_s, u"1M tokens"_s, false};
    const ChatProviderOptionChoice narrow{u"short"_s, u"Short"_s, u"32k tokens"_s, false};
    ChatProviderOptionDescriptor context{u"context"_s, Role::context, u"Context"_s, u"How much it keeps in view."_s,
                                         Kind::select, {standard, wide}, Value::string(u"standard"_s)};
    ChatEngineProfile profile;
    // Two modes are offered and nothing is said about planning, so the card built from this
    // profile has an access row and no plan row.
    profile.modes = {ChatRunMode::acceptEdits, ChatRunMode::readOnly};
    profile.defaultModelID = u"alpha"_s;
    // Alpha takes its own copy of the context option here. The choices must not change before this
    // line, or Alpha would offer "short" as well.
    profile.models.append({u"alpha"_s, u"Alpha"_s, u"Large"_s, {fast, context}});
    context.choices = {standard, wide, narrow};
    profile.models.append({u"beta"_s, u"Beta"_s, u"Small"_s, {context}});
    return profile;
}

TEST_F(AgentSettingsTest, ASwitchAndAPlainSelectOption)
{
    // Claude gets the made profile and other engines get none. The lambda takes the place of the
    // usual lookup, so the names and options below come from this profile and not from the real
    // Claude Code.
    make(&unprobed, [](CodingAgent engine) {
        return engine == CodingAgent::claude ? std::optional(switchAndSelectProfile()) : std::nullopt;
    });
    settings->setProfile(ada());
    // These lambdas read the draft or the row anew at each call, so they can be used again after
    // an edit.
    const auto options = [this] { return settings->draft().defaultProviderOptions; };
    const auto isOn = [this] { return settings->chatDefaults().row(u"option:fast"_s).value(u"isOn"_s).toBool(); };
    // Writes a menu as short strings: "*" marks the selected row and "!" a row with a badge.
    // "standard*!" is therefore the default choice and also the one in use.
    const auto selected = [](const ChatSelectMenuSpec& menu) {
        QStringList out;
        for (const ChatSelectRow& row : menu.rows)
            out << row.id + (row.isSelected ? u"*"_s : QString()) + (row.badge.isEmpty() ? QString() : u"!"_s);
        return out;
    };

    // Option rows stand between the model and the places, in the order in which the model lists
    // its options.
    EXPECT_EQ(keys(settings->chatDefaults()),
              (QStringList{u"access"_s, u"model"_s, u"option:fast"_s, u"option:context"_s, u"places"_s}));
    EXPECT_EQ(settings->chatDefaults().row(u"option:fast"_s).value(u"kind"_s).toString(), u"switch"_s);
    // Nothing is stored for the switch yet, so it shows the default from the descriptor, which is
    // off.
    EXPECT_FALSE(isOn());
    ChatSelectMenuSpec context = menuOf(settings->chatDefaults(), u"option:context"_s);
    EXPECT_EQ(settings->chatDefaults().row(u"option:context"_s).value(u"kind"_s).toString(), u"select"_s);
    EXPECT_EQ(context.title, u"Standard"_s);
    EXPECT_EQ(context.help, u"How much it keeps in view."_s);
    EXPECT_EQ(context.icon, u"slider.horizontal.3"_s);
    EXPECT_EQ(context.panelTitle, u"Context"_s);
    // The panel names the model whose choices it shows. The draft has no model set, so this is the
    // one the automatic choice leads to.
    EXPECT_EQ(context.panelDetail, u"Alpha"_s);
    EXPECT_EQ(context.accessibilityName, u"Default context"_s);
    EXPECT_EQ(selected(context), (QStringList{u"standard*!"_s, u"long"_s}));

    // Each set twice: the switch through the view's call, the select through its menu row.
    settings->setDefaultProviderSwitch(u"fast"_s, true);
    // The same value again must neither flip the switch back nor add a second entry.
    settings->setDefaultProviderSwitch(u"fast"_s, true);
    EXPECT_TRUE(isOn());
    rowOf(context, u"long"_s)->action();
    settings->setDefaultProviderOption(u"context"_s, Value::string(u"long"_s));
    context = menuOf(settings->chatDefaults(), u"option:context"_s);
    EXPECT_EQ(context.title, u"Long"_s);
    // The badge stays on the model's default while the selection moves to "long".
    EXPECT_EQ(selected(context), (QStringList{u"standard!"_s, u"long*"_s}));
    const QList<ChatProviderOptionSelection> set{{u"fast"_s, Value::boolean(true)}, {u"context"_s, Value::string(u"long"_s)}};
    EXPECT_EQ(options(), set) << "one selection per option, in the model's order";

    const std::pair<QString, Value> refused[] = {
        {u"context"_s, Value::boolean(true)},      // a boolean given to a select
        {u"context"_s, Value::string(u"short"_s)}, // a choice of another model
        {u"context"_s, Value::string(u"huge"_s)},  // no such choice
        {u"fast"_s, Value::string(u"true"_s)},     // a string given to a switch
        {u"tone"_s, Value::string(u"warm"_s)},     // no such option
    };
    // The refusals cover both directions of a wrong type. The string "true" is not read as a
    // boolean for the switch.
    for (const auto& [id, value] : refused)
        settings->setDefaultProviderOption(id, value);
    // The call for switches refuses a select option too, so the context is not overwritten with a
    // boolean.
    settings->setDefaultProviderSwitch(u"context"_s, false);
    EXPECT_EQ(options(), set);

    // Another model keeps what it can take and drops what it has not.
    settings->chooseDefaultModel(u"beta"_s);
    // Beta offers "long", so that selection stays. It has no switch, and the entry for it goes
    // from the draft.
    EXPECT_EQ(options(), (QList<ChatProviderOptionSelection>{{u"context"_s, Value::string(u"long"_s)}}));
    EXPECT_EQ(keys(settings->chatDefaults()), (QStringList{u"access"_s, u"model"_s, u"option:context"_s, u"places"_s}));
    context = menuOf(settings->chatDefaults(), u"option:context"_s);
    EXPECT_EQ(context.panelDetail, u"Beta"_s);
    EXPECT_EQ(selected(context), (QStringList{u"standard!"_s, u"long*"_s, u"short"_s}));
    // With Beta in use there is no switch to set, and the call leaves no entry behind.
    settings->setDefaultProviderSwitch(u"fast"_s, true);
    // The same value was refused a few lines up. It is accepted now because values are checked
    // against the model in use.
    settings->setDefaultProviderOption(u"context"_s, Value::string(u"short"_s));
    EXPECT_EQ(options(), (QList<ChatProviderOptionSelection>{{u"context"_s, Value::string(u"short"_s)}}));

    // Back on Alpha "short" is no choice and the switch returns at its default.
    settings->useAutomaticModel();
    // The switch was on before the move to Beta and comes back off: a dropped selection is not
    // remembered. Both options are written out at their defaults, so the list is not simply
    // emptied.
    EXPECT_EQ(options(), (QList<ChatProviderOptionSelection>{{u"fast"_s, Value::boolean(false)},
                                                             {u"context"_s, Value::string(u"standard"_s)}}));
    EXPECT_FALSE(isOn());
    EXPECT_EQ(menuOf(settings->chatDefaults(), u"option:context"_s).title, u"Standard"_s);
}

TEST_F(AgentSettingsTest, AccessAndPlan)
{
    AgentProfile stored = ada();
    stored.engine = CodingAgent::codex;
    stored.defaultMode = ChatRunMode::fullAccess; // Codex does not offer it
    settings->setProfile(stored);
    ChatSelectMenuSpec access = menuOf(settings->chatDefaults(), u"access"_s);
    // The menu shows the mode in effect. The stored fullAccess is not offered by Codex, so the
    // title, icon and help are those of acceptEdits.
    EXPECT_EQ(access.title, u"Auto-accept edits"_s);
    EXPECT_EQ(access.icon, u"pencil"_s);
    EXPECT_EQ(access.help,
              u"Writes in this agent's home and its granted places without asking; refuses anything riskier."_s);
    QStringList ids;
    for (const ChatSelectRow& row : access.rows)
        ids << row.id + (row.isSelected ? u"*"_s : QString());
    // The selected row is the mode in effect, so the menu has a selection even though the stored
    // mode has no row.
    EXPECT_EQ(ids, (QStringList{u"acceptEdits*"_s, u"readOnly"_s}));
    EXPECT_EQ(settings->draft().defaultMode, ChatRunMode::fullAccess) << "kept until the user picks a mode";
    // Picking a row is what finally replaces the stored fullAccess in the draft.
    rowOf(access, u"readOnly"_s)->action();
    EXPECT_EQ(settings->draft().defaultMode, ChatRunMode::readOnly);
    EXPECT_EQ(menuOf(settings->chatDefaults(), u"access"_s).icon, u"eye"_s);

    // A new section drops the Codex draft with its edit, so the next check starts from Ada alone.
    make(&unprobed);
    settings->setProfile(ada());
    settings->setDefaultPlan(true);
    AgentProfile expected = ada();
    expected.defaultPlan = true;
    // Comparing whole profiles catches a switch that would also write a mode, a model or options.
    EXPECT_EQ(settings->draft(), expected) << "the switch sets only the plan";
    EXPECT_TRUE(settings->chatDefaults().row(u"plan"_s).value(u"isOn"_s).toBool());
}

// --- Places --------------------------------------------------------------------------------

Workspace workspace(const QString& path, std::optional<QString> name = std::nullopt)
{
    // Sets the path and perhaps a name. Without a name the menus fall back to the last folder of
    // the path: "/srv/api" shows as "api".
    Workspace w;
    w.path = path;
    w.customName = std::move(name);
    return w;
}

TEST(AgentPlacesMenu, SummaryAndToggle)
{
    // Expected paths are built from the home folder of whoever runs the test, because the code
    // under test expands "~" to it.
    const QString home = QDir::homePath();
    // One workspace has a name and a path with "~", the other neither, which covers both ways to
    // label a place and both ways to write a path.
    const QList<Workspace> workspaces{workspace(u"~/code/site"_s, u"Website"_s), workspace(u"/srv/api"_s)};
    struct Case {
        QStringList places;
        QString title;
    };
    // A stored absolute path has to match the workspace written as "~/code/site" to get the name
    // "Website". A place of no workspace is called by its last folder, "reports". With three
    // places the title gives the count instead of names.
    const Case cases[] = {
        {{}, u"Home only"_s},
        {{home + u"/code/site"_s}, u"Home + Website"_s},
        {{u"/srv/api"_s}, u"Home + api"_s},
        {{u"/var/data/reports"_s}, u"Home + reports"_s},
        {{u"/a"_s, u"/b"_s, u"/c"_s}, u"Home + 3 places"_s},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AgentPlacesMenu::summary(c.places, workspaces), c.title) << c.places.join(u',').toStdString();

    using AgentPlacesMenu::togglePlace;
    // The place to toggle stands in the middle, so a removal that disturbs the order, or a return
    // to the old position, would show.
    const QStringList start{u"/outside"_s, u"/srv/api"_s, u"/other"_s};
    EXPECT_EQ(togglePlace(u"/srv/api"_s, start), (QStringList{u"/outside"_s, u"/other"_s}));
    EXPECT_EQ(togglePlace(u"/srv/api"_s, togglePlace(u"/srv/api"_s, start)),
              (QStringList{u"/outside"_s, u"/other"_s, u"/srv/api"_s}))
        << "back at the end";
    // The path is brought to one form before it is stored: outer blanks and the last slash go, and
    // "~" becomes the home folder.
    EXPECT_EQ(togglePlace(u" ~/code/site/ "_s, {}), QStringList{home + u"/code/site"_s});
    // The comparison uses that same form, so "~/code/site" finds the stored absolute path and
    // removes it. Comparing the raw text would add the place a second time.
    EXPECT_EQ(togglePlace(u"~/code/site"_s, {home + u"/code/site"_s}), QStringList());
    // The root folder is refused and the list comes back unchanged, as it does for a blank path on
    // the next line.
    EXPECT_EQ(togglePlace(u"/"_s, start), start);
    EXPECT_EQ(togglePlace(u"  "_s, start), start);
    // A toggle also tidies the list it was given: the second "/a" and the empty entry go, and the
    // new place is added at the end.
    EXPECT_EQ(togglePlace(u"/new"_s, {u"/a"_s, u"/a"_s, u""_s}), (QStringList{u"/a"_s, u"/new"_s}));
}

TEST_F(AgentSettingsTest, ThePlacesMenuEditsTheDraft)
{
    const QString home = QDir::homePath();
    settings->setWorkspaces({workspace(u"~/code/site"_s, u"Website"_s), workspace(u"/srv/api"_s)});
    AgentProfile stored = ada();
    // A place that belongs to no workspace. It counts in the title but has no row of its own in
    // the menu.
    stored.setPlaces({u"/outside"_s});
    settings->setProfile(stored);

    ChatSelectMenuSpec menu = menuOf(settings->chatDefaults(), u"places"_s);
    EXPECT_EQ(menu.title, u"Home + outside"_s);
    EXPECT_EQ(menu.help, u"Places new chats may write in"_s);
    // Each row is written as title, bar and detail, with "*" for selected and "^" for a rule above
    // it.
    QStringList rows;
    for (const ChatSelectRow& row : menu.rows)
        rows << row.title + u"|"_s + row.detail + (row.isSelected ? u"*"_s : QString())
                    + (row.showsRuleBefore ? u"^"_s : QString());
    // No row is selected: there is a place, so it is not "Home only", and that place is neither
    // workspace. The rule separates the home row from the workspaces, so the first of these
    // carries it.
    EXPECT_EQ(rows, (QStringList{u"Home only|Its own folder \u2014 memory, skills, work"_s, u"Website|~/code/site^"_s,
                                 u"api|/srv/api"_s}));

    // A workspace row has the expanded path as its id, although its detail shows the short "~"
    // form. The action adds the place after "/outside", which stays.
    rowOf(menu, home + u"/code/site"_s)->action();
    EXPECT_EQ(settings->draft().places(), (QStringList{u"/outside"_s, home + u"/code/site"_s}));
    menu = menuOf(settings->chatDefaults(), u"places"_s);
    EXPECT_EQ(menu.title, u"Home + 2 places"_s);
    EXPECT_TRUE(rowOf(menu, home + u"/code/site"_s)->isSelected);
    // The home row counts as selected when the list of places is empty, so one granted place is
    // enough to clear it.
    EXPECT_FALSE(rowOf(menu, u"home"_s)->isSelected);

    rowOf(menu, u"home"_s)->action();
    EXPECT_TRUE(settings->draft().places().isEmpty()) << "Home only drops places of no workspace too";
    // The menu here is a temporary. It lives until the end of the full expression, so the pointer
    // from rowOf is still valid when isSelected is read; kept in a variable, the pointer would be
    // dangling on the next line.
    EXPECT_TRUE(rowOf(menuOf(settings->chatDefaults(), u"places"_s), u"home"_s)->isSelected);
}

} // namespace
} // namespace qv
