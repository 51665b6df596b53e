/*
 * Builds the run mode, provider, model and model option pickers from plain values and checks the
 * menu description each returns. A picker's menu() turns its fields into a trigger, with title,
 * icon and help, and into rows; running a row's action reports that row's value through the
 * picker's onSelect. The tests therefore set onSelect before calling menu(), and call menu() again
 * after changing a field. Small helpers reduce a menu to lists of row ids and build the model and
 * option data the pickers read.
 */
#include "chat/ComposerPickers.h"

#include <gtest/gtest.h>

using namespace qv;

namespace {

// Keeps the menu's order, so comparing the result checks the order of the rows as well as which
// ones exist.
QStringList ids(const ChatSelectMenuSpec& spec)
{
    QStringList out;
    for (const ChatSelectRow& row : spec.rows)
        out.append(row.id);
    return out;
}

// Returns a list because the traits menu marks one row per option. For a menu with a single
// choice, comparing with a one-element list also catches a second row marked by mistake.
QStringList selectedIDs(const ChatSelectMenuSpec& spec)
{
    QStringList out;
    for (const ChatSelectRow& row : spec.rows) {
        if (row.isSelected)
            out.append(row.id);
    }
    return out;
}

TEST(ModePickerMenu, TriggerFollowsTheSelectionInEveryForm)
{
    struct Case {
        ChatRunMode mode;
        const char* full;
        const char* compact;
        const char* icon;
    };
    const Case cases[] = {
        {ChatRunMode::acceptEdits, "Auto-accept edits", "Edits", "pencil"},
        {ChatRunMode::fullAccess, "Full access", "Full", "bolt.fill"},
        {ChatRunMode::readOnly, "Read only", "Read", "eye"},
    };
    for (const Case& c : cases) {
        // One picker is changed in place from full to compact to icon-only. The menu description
        // is held by value, so each change shows up in a new menu() call and not in one taken
        // earlier.
        ModePicker picker{.modes = allChatRunModes(), .selection = c.mode};
        EXPECT_EQ(picker.menu().title, c.full);
        picker.compact = true;
        EXPECT_EQ(picker.menu().title, c.compact);
        picker.iconOnly = true; // wins over compact
        const ChatSelectMenuSpec spec = picker.menu();
        EXPECT_EQ(spec.title, "");
        EXPECT_EQ(spec.icon, c.icon);
        // With the title empty, the help text is what still names the mode in words, so it must be
        // the long description of the selected mode.
        EXPECT_EQ(spec.help, ModePicker::longDescription(c.mode));
        EXPECT_EQ(selectedIDs(spec), QStringList{rawValue(c.mode)});
    }
    const ChatSelectMenuSpec spec = ModePicker{.modes = allChatRunModes(), .selection = ChatRunMode::readOnly}.menu();
    EXPECT_EQ(spec.panelTitle, "Permissions");
    EXPECT_EQ(spec.panelDetail, "How far this agent may go without asking.");
    EXPECT_EQ(spec.panelIcon, "lock.shield");
    EXPECT_EQ(spec.accessibilityName, "Permissions");
    EXPECT_EQ(spec.help, QString::fromUtf8("Reads and reports; changes nothing \u2014 including its own memory."));
    // These details are checked by position, and rows follow the order of the modes given.
    // Reordering allChatRunModes() would break these three lines even if the texts stayed the
    // same.
    EXPECT_EQ(spec.rows.at(0).detail, "Writes without asking");
    EXPECT_EQ(spec.rows.at(1).detail, "Commands and changes");
    EXPECT_EQ(spec.rows.at(2).detail, "Looks, doesn't touch");
}

TEST(ModePickerMenu, SelectionOutsideTheModesStillDescribesTheTriggerAndMarksNoRow)
{
    QList<ChatRunMode> chosen;
    // The selection is left out of the modes on purpose: the trigger must be described from the
    // selection itself, while the rows come from the list. Looking the title up among the rows
    // would find nothing here.
    ModePicker picker{.modes = {ChatRunMode::acceptEdits, ChatRunMode::readOnly}, .selection = ChatRunMode::fullAccess};
    picker.onSelect = [&](ChatRunMode m) { chosen.append(m); };
    const ChatSelectMenuSpec spec = picker.menu();
    EXPECT_EQ(spec.title, "Full access");
    EXPECT_EQ(spec.icon, "bolt.fill");
    EXPECT_EQ(ids(spec), (QStringList{"acceptEdits", "readOnly"}));
    EXPECT_TRUE(selectedIDs(spec).isEmpty());
    // Runs the action as a click would. Row 1 is readOnly while the selection is fullAccess, so
    // the callback must receive the row's own mode.
    spec.rows.at(1).action();
    EXPECT_EQ(chosen, QList<ChatRunMode>{ChatRunMode::readOnly});
}

TEST(ProviderPickerMenu, EveryToolReadsAsItsRowAndTheLockSaysWhy)
{
    // The table below is matched to this list by index, so it has to follow the order of
    // CodingAgent::allCases(). A new agent needs a table row at the same position, and the two
    // counts of 13 raised.
    const QList<CodingAgent> all(CodingAgent::allCases().begin(), CodingAgent::allCases().end());
    const char* expected[][3] = {
        {"claude", "Claude Code", "Anthropic"}, {"codex", "Codex", "OpenAI"},
        {"cursor", "Cursor Agent", "Cursor"},   {"gemini", "Gemini CLI", "Google"},
        {"copilot", "GitHub Copilot", "GitHub"}, {"droid", "Droid", "Factory"},
        {"opencode", "OpenCode", "OpenCode"},   {"deepseek", "DeepSeek Harness", "DeepSeek"},
        {"grok", "Grok Build", "xAI"},          {"amp", "Amp", "Sourcegraph"},
        {"antigravity", "Antigravity", "Google"}, {"aider", "Aider", "Aider"},
        {"shell", "Terminal", "Teammate"},
    };
    std::optional<CodingAgent> chosen;
    ProviderPicker picker{.providers = all, .selection = CodingAgent::codex};
    picker.onSelect = [&](CodingAgent a) { chosen = a; };
    const ChatSelectMenuSpec spec = picker.menu();
    // Fatal, because the loop indexes both the rows and the table up to 12 and would run past the
    // end of a shorter list.
    ASSERT_EQ(spec.rows.size(), 13);
    for (int i = 0; i < 13; ++i) {
        const ChatSelectRow& row = spec.rows.at(i);
        EXPECT_EQ(row.id, expected[i][0]);
        EXPECT_EQ(row.title, expected[i][1]);
        EXPECT_EQ(row.detail, expected[i][2]) << row.id.toStdString();
        EXPECT_EQ(row.agent, all.at(i));
        // Codex, the selection, is at index 1 in the table, so exactly that row may be marked.
        EXPECT_EQ(row.isSelected, i == 1);
    }
    spec.rows.last().action();
    EXPECT_EQ(chosen, CodingAgent::shell);
    EXPECT_EQ(spec.title, "Codex");
    EXPECT_EQ(spec.help, "Provider");
    // The provider trigger is drawn from the agent, so the symbol name stays empty. Unlike the
    // mode picker, it gives its panel no title.
    EXPECT_EQ(spec.agent, CodingAgent::codex);
    EXPECT_TRUE(spec.icon.isEmpty());
    EXPECT_TRUE(spec.panelTitle.isEmpty());

    picker.selection = CodingAgent::claude;
    picker.compact = true;
    EXPECT_EQ(picker.menu().title, CodingAgent(CodingAgent::claude).shortName());
    picker.iconOnly = true;
    EXPECT_EQ(picker.menu().title, "");

    // The picker is still icon-only here, so the help text alone explains the lock. Locking
    // changes the enabled flag and the help; the agent and the marked row must still follow the
    // selection.
    picker.enabled = false;
    const ChatSelectMenuSpec locked = picker.menu();
    EXPECT_FALSE(locked.enabled);
    EXPECT_EQ(locked.help, "Provider is locked after the first message");
    EXPECT_EQ(locked.agent, CodingAgent::claude);
    EXPECT_EQ(selectedIDs(locked), QStringList{"claude"});
}

// Does not check that the default id is among the models, so a test can pass one that names
// nothing, as the case without models does with "x".
ChatEngineProfile profileWith(QList<ChatModelOption> models, QString defaultID)
{
    ChatEngineProfile profile;
    profile.models = std::move(models);
    profile.defaultModelID = std::move(defaultID);
    return profile;
}

// An absent and an unlisted selection share the automatic title, which names the default model,
// but differ in the rows: absent marks the "default" row, while an unlisted id marks none.
TEST(ModelPickerMenu, TitleAndRowsForAbsentUnlistedAndListedSelections)
{
    const QList<ChatModelOption> models{{"opus", "Claude Opus 5", "Deepest", {}},
                                        {"sonnet", "Claude Sonnet 5", "Balanced", {}}};
    struct Case {
        const char* name;
        std::optional<QString> selection;
        const char* title;
        QStringList selected;
    };
    const Case cases[] = {
        {"absent", std::nullopt, "Automatic \u00B7 Sonnet 5", {"default"}},
        {"unlisted", QString("gone"), "Automatic \u00B7 Sonnet 5", {}},
        {"listed", QString("opus"), "Claude Opus 5", {"opus"}},
    };
    for (const Case& c : cases) {
        // Starts from a value no row can report. If it began as nullopt, a first row whose action
        // did nothing would still pass the check below.
        std::optional<QString> chosen = QString("untouched");
        int calls = 0;
        ModelPicker picker{.engine = CodingAgent::claude, .profile = profileWith(models, "sonnet"), .models = models,
                           .selection = c.selection};
        picker.onSelect = [&](std::optional<QString> id) { chosen = id; ++calls; };
        const ChatSelectMenuSpec spec = picker.menu();
        EXPECT_EQ(spec.title, QString::fromUtf8(c.title)) << c.name;
        EXPECT_EQ(selectedIDs(spec), c.selected) << c.name;
        EXPECT_EQ(ids(spec), (QStringList{"default", "opus", "sonnet"})) << c.name;
        // The rows keep the full names; only the trigger drops "Claude ".
        EXPECT_EQ(spec.rows.at(0).detail, QString::fromUtf8("Claude Sonnet 5 \u00B7 provider default")) << c.name;
        EXPECT_EQ(spec.rows.at(1).title, "Claude Opus 5");
        // The first row's id is "default", but its action must report nullopt, not that string: no
        // stored choice means the provider decides.
        spec.rows.at(0).action();
        EXPECT_EQ(chosen, std::nullopt);
        spec.rows.at(1).action();
        EXPECT_EQ(chosen, QString("opus"));
        EXPECT_EQ(calls, 2);
    }
    ModelPicker icons{.engine = CodingAgent::claude, .profile = profileWith(models, "sonnet"), .models = models};
    icons.iconOnly = true;
    const ChatSelectMenuSpec spec = icons.menu();
    EXPECT_EQ(spec.title, "");
    EXPECT_EQ(spec.help, "Model");
    EXPECT_EQ(spec.agent, CodingAgent::claude);
    EXPECT_EQ(spec.panelTitle, "Claude Code models");
    EXPECT_EQ(spec.panelDetail, "Choose the model for this chat.");
    EXPECT_EQ(spec.accessibilityName, "Model");
}

TEST(ModelPickerMenu, BadgesFollowTheDefaultIdInAnyOrderAndOnlyTheFirstModelHasARule)
{
    const ChatModelOption a{"a", "Alpha", "", {}}, b{"b", "Beta", "", {}}, c{"c", "Gamma", "", {}};
    // The default, "b", stands second, second and first in these orders, so a badge given by
    // position would fail in at least one of them. The profile keeps its own order; the rows come
    // from the models field.
    for (const QList<ChatModelOption>& order : {QList{a, b, c}, QList{c, b, a}, QList{b, c, a}}) {
        const ChatSelectMenuSpec spec = ModelPicker{.engine = CodingAgent::codex, .profile = profileWith({a, b, c}, "b"), .models = order}.menu();
        for (const ChatSelectRow& row : spec.rows) {
            EXPECT_EQ(row.badge, row.id == "b" ? "Default" : "") << row.id.toStdString();
            // Row 0 is the provider default, so the rule before row 1 separates it from the
            // models. Comparing addresses works because spec is const: neither the loop nor at()
            // detaches the list, so both refer to the same stored row.
            EXPECT_EQ(row.showsRuleBefore, &row == &spec.rows.at(1));
        }
    }
}

TEST(ModelPickerMenu, AProfileWithoutModelsOffersOnlyTheProviderDefault)
{
    // The default id "x" matches no model, so the title and the row fall back to the words
    // "Provider default" in place of a model name. With no selection set, that one row is the
    // marked one.
    const ChatSelectMenuSpec spec = ModelPicker{.engine = CodingAgent::codex, .profile = profileWith({}, "x")}.menu();
    EXPECT_EQ(spec.title, QString::fromUtf8("Automatic \u00B7 Provider default"));
    ASSERT_EQ(spec.rows.size(), 1);
    EXPECT_EQ(spec.rows.at(0).detail, "Provider default");
    EXPECT_TRUE(spec.rows.at(0).isSelected);
    EXPECT_FALSE(spec.rows.at(0).showsRuleBefore);
}

// The default is the last choice, so kLevels gives "high". With no choices it is still "high", a
// value that then names nothing. The id "effort" is the key that stored selections in these tests
// must use.
ChatProviderOptionDescriptor reasoning(QList<ChatProviderOptionChoice> choices)
{
    ChatProviderOptionDescriptor d;
    d.id = "effort";
    d.role = ChatProviderOptionRole::reasoning;
    d.label = "Reasoning";
    d.detail = "How hard it thinks.";
    d.kind = ChatProviderOptionKind::select;
    d.choices = std::move(choices);
    d.defaultValue = ChatProviderOptionValue::string(d.choices.isEmpty() ? "high" : d.choices.last().id);
    return d;
}

// Uses the speed role, so this option never counts as reasoning when the trigger's icon is chosen.
ChatProviderOptionDescriptor toggle(QString id, QString label, bool on)
{
    ChatProviderOptionDescriptor d;
    d.id = std::move(id);
    d.role = ChatProviderOptionRole::speed;
    d.label = std::move(label);
    d.detail = "Answers sooner.";
    d.kind = ChatProviderOptionKind::boolean;
    d.defaultValue = ChatProviderOptionValue::boolean(on);
    return d;
}

// "high" is last, so reasoning() makes it the default, and its last field is true. Both facts
// agree with the "Default" badge expected on that row further down.
const QList<ChatProviderOptionChoice> kLevels{
    {"low", "Low", "Fast", false}, {"high", "High", "Deep", true}};

// effortOption() has a value in just one case: a single reasoning option that has choices. The
// icon depends on less, as the brain also shows without choices or with a second option after it.
// One option lends its own label as the accessibility name; none or several give "Model options".
TEST(ProviderTraitsPickerMenu, FormIconAndAccessibilityNameFollowTheOptions)
{
    ChatProviderOptionDescriptor reasoningNoChoices = reasoning({});
    ChatProviderOptionDescriptor selectNotReasoning = reasoning(kLevels);
    // Only the role differs from the first case. The label stays "Reasoning", so an icon chosen by
    // label instead of role would fail.
    selectNotReasoning.role = ChatProviderOptionRole::variant;
    struct Case {
        const char* name;
        QList<ChatProviderOptionDescriptor> descriptors;
        bool effort;
        const char* icon;
        const char* accessibility;
    };
    const Case cases[] = {
        {"one reasoning option with choices", {reasoning(kLevels)}, true, "brain", "Reasoning"},
        {"one reasoning option without choices", {reasoningNoChoices}, false, "brain", "Reasoning"},
        {"one switch", {toggle("fast", "Fast mode", false)}, false, "slider.horizontal.3", "Fast mode"},
        {"one select of another role", {selectNotReasoning}, false, "slider.horizontal.3", "Reasoning"},
        {"reasoning first of two", {reasoning(kLevels), toggle("fast", "Fast mode", false)}, false, "brain",
         "Model options"},
        {"no options", {}, false, "slider.horizontal.3", "Model options"},
    };
    for (const Case& c : cases) {
        ProviderTraitsPicker picker{.model = {"m", "Model M", "", c.descriptors}, .descriptors = c.descriptors};
        EXPECT_EQ(picker.effortOption().has_value(), c.effort) << c.name;
        const ChatSelectMenuSpec spec = picker.menu();
        EXPECT_EQ(spec.icon, c.icon) << c.name;
        EXPECT_EQ(spec.accessibilityName, c.accessibility) << c.name;
        EXPECT_EQ(spec.panelDetail, "Model M") << c.name;
    }
    // A select option makes one row per choice, so without choices it adds none, not even a
    // heading row.
    EXPECT_TRUE(ProviderTraitsPicker{.descriptors = {reasoningNoChoices}}.menu().rows.isEmpty());
}

TEST(ProviderTraitsPickerMenu, SummaryDropsUnknownChoicesAndShowsSwitchDefaults)
{
    const QList<ChatProviderOptionDescriptor> both{reasoning(kLevels), toggle("fast", "Fast mode", true)};
    struct Case {
        const char* name;
        QList<ChatProviderOptionDescriptor> descriptors;
        QList<ChatProviderOptionSelection> selections;
        const char* summary;
    };
    const Case cases[] = {
        {"defaults", both, {}, "High \u00B7 Fast mode On"},
        {"stored values", both,
         {{"effort", ChatProviderOptionValue::string("low")}, {"fast", ChatProviderOptionValue::boolean(false)}},
         "Low \u00B7 Fast mode Off"},
        // The descriptor refuses a switch value for a select option: its default stands.
        {"a refused value", both, {{"effort", ChatProviderOptionValue::boolean(true)}}, "High \u00B7 Fast mode On"},
        {"an unknown choice drops out", {reasoning(kLevels)}, {}, "High"},
    };
    for (const Case& c : cases) {
        ProviderTraitsPicker picker{.descriptors = c.descriptors, .selections = c.selections};
        EXPECT_EQ(picker.menu().title, QString::fromUtf8(c.summary)) << c.name;
    }
    // A default naming no choice, and nothing else: the title is empty.
    ChatProviderOptionDescriptor stale = reasoning(kLevels);
    stale.defaultValue = ChatProviderOptionValue::string("gone");
    ProviderTraitsPicker picker{.descriptors = {stale}};
    EXPECT_EQ(picker.menu().title, "");
    EXPECT_TRUE(selectedIDs(picker.menu()).isEmpty());
    picker.descriptors = both;
    picker.iconOnly = true;
    EXPECT_EQ(picker.menu().title, "");
}

TEST(ProviderTraitsPickerMenu, RowsCarryOptionIdsSectionsAndValues)
{
    QList<std::pair<QString, ChatProviderOptionValue>> chosen;
    // The switch comes first and has no stored value, while the select has "low" stored. The rows
    // must keep this order, with the switch marked from its default and the select from its
    // selection.
    ProviderTraitsPicker picker{.descriptors = {toggle("fast", "Fast mode", false), reasoning(kLevels)},
                                .selections = {{"effort", ChatProviderOptionValue::string("low")}}};
    picker.onSelect = [&](const QString& id, const ChatProviderOptionValue& v) { chosen.append({id, v}); };
    const ChatSelectMenuSpec spec = picker.menu();
    // Row ids join option id and value, which keeps them distinct across options. A switch becomes
    // two rows, true before false.
    EXPECT_EQ(ids(spec), (QStringList{"fast:true", "fast:false", "effort:low", "effort:high"}));
    EXPECT_EQ(selectedIDs(spec), (QStringList{"fast:false", "effort:low"}));
    QStringList sections, titles, icons, badges;
    for (const ChatSelectRow& row : spec.rows) {
        sections.append(row.sectionTitle);
        titles.append(row.title);
        icons.append(row.icon);
        badges.append(row.badge);
        EXPECT_FALSE(row.showsRuleBefore);
    }
    // Only the first row of each option carries the section title; the rows after it leave it
    // empty and so belong to the section above.
    EXPECT_EQ(sections, (QStringList{"Fast mode", "", "Reasoning", ""}));
    EXPECT_EQ(titles, (QStringList{"On", "Off", "Low", "High"}));
    EXPECT_EQ(icons, (QStringList{"", "", "brain", "brain"}));
    EXPECT_EQ(badges, (QStringList{"", "", "", "Default"}));
    EXPECT_EQ(spec.rows.at(0).detail, "Answers sooner.");
    EXPECT_EQ(spec.rows.at(3).detail, "Deep");
    // Rows 0 and 3 are both unmarked, so each action reports a change. The callback gets the bare
    // option id and a typed value: a boolean for the switch, not the text "true" from the row id.
    spec.rows.at(0).action();
    spec.rows.at(3).action();
    ASSERT_EQ(chosen.size(), 2);
    EXPECT_EQ(chosen.at(0).first, "fast");
    EXPECT_EQ(chosen.at(0).second, ChatProviderOptionValue::boolean(true));
    EXPECT_EQ(chosen.at(1).first, "effort");
    EXPECT_EQ(chosen.at(1).second, ChatProviderOptionValue::string("high"));
}

} // namespace
