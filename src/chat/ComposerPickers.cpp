/*
 * Builds the select menus of the composer footer from plain picker values. Each menu() fills a
 * spec with the trigger's texts, then adds a row per choice, marks the current one and gives the
 * row an action that holds its own copy of the handler and the value. No picker changes its own
 * selection: a click reports the choice through onSelect, and with an empty onSelect it does
 * nothing. The traits picker can also hand out its single reasoning option for an effort control.
 */
#include "chat/ComposerPickers.h"

namespace qv {

namespace {

struct ModeTexts {
    const char* title;
    const char* shortTitle;
    const char* longDescription;
    const char* symbol;
    const char* summary;
};

// The entries are function-local statics, so the returned reference stays valid after the call.
// acceptEdits leaves the switch by break, so a value outside the enumerators also gets the edits
// texts.
const ModeTexts& texts(ChatRunMode mode)
{
    static const ModeTexts acceptEdits{
        "Auto-accept edits", "Edits",
        "Writes in this agent's home and its granted places without asking; refuses anything riskier.", "pencil",
        "Writes without asking"};
    static const ModeTexts fullAccess{"Full access", "Full", "Runs commands and makes changes without asking.",
                                      "bolt.fill", "Commands and changes"};
    static const ModeTexts readOnly{"Read only", "Read",
                                    "Reads and reports; changes nothing \u2014 including its own memory.", "eye",
                                    "Looks, doesn't touch"};
    switch (mode) {
    case ChatRunMode::fullAccess:
        return fullAccess;
    case ChatRunMode::readOnly:
        return readOnly;
    case ChatRunMode::acceptEdits:
        break;
    }
    return acceptEdits;
}

const QString kSeparator = QStringLiteral(" \u00B7 ");

} // namespace

QString ModePicker::title(ChatRunMode mode) { return QString::fromUtf8(texts(mode).title); }
QString ModePicker::shortTitle(ChatRunMode mode) { return QString::fromUtf8(texts(mode).shortTitle); }
QString ModePicker::summary(ChatRunMode mode) { return QString::fromUtf8(texts(mode).summary); }
QString ModePicker::longDescription(ChatRunMode mode) { return QString::fromUtf8(texts(mode).longDescription); }
QString ModePicker::symbol(ChatRunMode mode) { return QString::fromUtf8(texts(mode).symbol); }

ChatSelectMenuSpec ModePicker::menu() const
{
    ChatSelectMenuSpec spec;
    // iconOnly wins when both flags are set: the title is then empty, and help still carries the
    // long description.
    spec.title = iconOnly ? QString() : compact ? shortTitle(selection) : title(selection);
    spec.help = longDescription(selection);
    spec.icon = symbol(selection);
    spec.panelTitle = QStringLiteral("Permissions");
    spec.panelDetail = QStringLiteral("How far this agent may go without asking.");
    spec.panelIcon = QStringLiteral("lock.shield");
    spec.accessibilityName = QStringLiteral("Permissions");
    for (ChatRunMode mode : modes) {
        ChatSelectRow row;
        row.id = rawValue(mode);
        row.title = title(mode);
        row.detail = summary(mode);
        row.icon = symbol(mode);
        row.isSelected = mode == selection;
        // The action owns copies of the handler and the mode, so it stays callable after this
        // picker is gone.
        row.action = [onSelect = onSelect, mode] {
            if (onSelect)
                onSelect(mode);
        };
        spec.rows.append(std::move(row));
    }
    return spec;
}

ChatSelectMenuSpec ProviderPicker::menu() const
{
    ChatSelectMenuSpec spec;
    spec.title = iconOnly ? QString() : compact ? selection.shortName() : selection.displayName();
    spec.help = enabled ? QStringLiteral("Provider") : QStringLiteral("Provider is locked after the first message");
    spec.agent = selection;
    // A locked picker still gets all its rows and actions; the lock reaches the menu just through
    // this flag and the help text.
    spec.enabled = enabled;
    for (CodingAgent agent : providers) {
        ChatSelectRow row;
        row.id = agent.rawValue();
        row.title = agent.displayName();
        row.detail = agent.vendor().value_or(QStringLiteral("Teammate"));
        row.agent = agent;
        row.isSelected = agent == selection;
        row.action = [onSelect = onSelect, agent] {
            if (onSelect)
                onSelect(agent);
        };
        spec.rows.append(std::move(row));
    }
    return spec;
}

QString ModelPicker::triggerTitle() const
{
    if (iconOnly)
        return {};
    // An id that matches no listed model falls through to the automatic title, the same as no
    // selection. In menu() such an id marks no row, because the Automatic row is selected only
    // when there is no id at all.
    if (selection) {
        for (const ChatModelOption& model : models) {
            if (model.id == *selection)
                return model.label;
        }
    }
    const std::optional<ChatModelOption> fallback = profile.resolvedModel(std::nullopt);
    // remove() edits its string in place, so it works on a copy of the label: "Claude Opus" gives
    // "Opus", and the trigger reads "Automatic · Opus".
    const QString name = fallback ? QString(fallback->label).remove(QStringLiteral("Claude "))
                                  : QStringLiteral("Provider default");
    return QStringLiteral("Automatic") + kSeparator + name;
}

ChatSelectMenuSpec ModelPicker::menu() const
{
    ChatSelectMenuSpec spec;
    spec.title = triggerTitle();
    spec.help = QStringLiteral("Model");
    spec.agent = engine;
    spec.panelTitle = engine.displayName() + QStringLiteral(" models");
    spec.panelDetail = QStringLiteral("Choose the model for this chat.");
    spec.accessibilityName = QStringLiteral("Model");

    // Resolved without an id, so the Automatic row names the default even while another model is
    // selected.
    const std::optional<ChatModelOption> fallback = profile.resolvedModel(std::nullopt);
    ChatSelectRow automatic;
    automatic.id = QStringLiteral("default");
    automatic.title = QStringLiteral("Automatic");
    automatic.detail = fallback ? fallback->label + QStringLiteral(" \u00B7 provider default")
                                : QStringLiteral("Provider default");
    automatic.isSelected = !selection.has_value();
    // The handler receives an empty optional here, not the row's id "default", which serves the
    // menu alone.
    automatic.action = [onSelect = onSelect] {
        if (onSelect)
            onSelect(std::nullopt);
    };
    spec.rows.append(std::move(automatic));

    for (const ChatModelOption& model : models) {
        ChatSelectRow row;
        row.id = model.id;
        row.title = model.label;
        row.detail = model.detail;
        row.badge = model.id == profile.defaultModelID ? QStringLiteral("Default") : QString();
        row.isSelected = selection && *selection == model.id;
        // The Automatic row is already in the list, so the size is 1 just for the first model, and
        // the rule is drawn between the two.
        row.showsRuleBefore = spec.rows.size() == 1;
        row.action = [onSelect = onSelect, id = model.id] {
            if (onSelect)
                onSelect(id);
        };
        spec.rows.append(std::move(row));
    }
    return spec;
}

std::optional<ChatProviderOptionDescriptor> ProviderTraitsPicker::effortOption() const
{
    // Two or more descriptors need the ordinary menu. The test also guards first(), which requires
    // a non-empty list.
    if (descriptors.size() != 1)
        return std::nullopt;
    const ChatProviderOptionDescriptor& only = descriptors.first();
    // A boolean reasoning option or a select without choices has nothing for an effort control to
    // step through, so it gives nullopt too.
    if (only.role != ChatProviderOptionRole::reasoning || only.kind != ChatProviderOptionKind::select
        || only.choices.isEmpty())
        return std::nullopt;
    return only;
}

QString ProviderTraitsPicker::summary() const
{
    // A boolean is written with its option's label, a choice with its own label alone. With "Fast"
    // switched on and a select standing at "High", the result is "Fast On · High".
    QStringList parts;
    for (const ChatProviderOptionDescriptor& option : descriptors) {
        const ChatProviderOptionValue value = option.selectedValue(selections);
        if (value.isBoolean()) {
            parts.append(option.label + (value.booleanValue() ? QStringLiteral(" On") : QStringLiteral(" Off")));
            continue;
        }
        for (const ChatProviderOptionChoice& choice : option.choices) {
            if (choice.id == value.stringValue()) {
                parts.append(choice.label);
                break;
            }
        }
    }
    return parts.join(kSeparator);
}

ChatSelectMenuSpec ProviderTraitsPicker::menu() const
{
    ChatSelectMenuSpec spec;
    spec.title = iconOnly ? QString() : summary();
    spec.help = QStringLiteral("Model options");
    // The first descriptor alone decides the icon, and the emptiness test must come before
    // first().
    spec.icon = !descriptors.isEmpty() && descriptors.first().role == ChatProviderOptionRole::reasoning
        ? QStringLiteral("brain")
        : QStringLiteral("slider.horizontal.3");
    spec.panelTitle = QStringLiteral("Model options");
    spec.panelDetail = model.label;
    spec.panelIcon = QStringLiteral("slider.horizontal.3");
    spec.accessibilityName = descriptors.size() == 1 ? descriptors.first().label : QStringLiteral("Model options");

    for (const ChatProviderOptionDescriptor& option : descriptors) {
        const ChatProviderOptionValue current = option.selectedValue(selections);
        // Remembers where this option's rows begin, so its label can go on the first of them
        // afterwards. If the first option adds two rows, the second one starts at index 2.
        const qsizetype firstRow = spec.rows.size();
        // Fills in what boolean and choice rows share. The id joins option and value, so equal
        // values of different options stay apart: "a:true" and "b:true". The lambda runs at once
        // inside the loop, so capturing by reference is enough, while the row's action copies what
        // it needs for later.
        const auto add = [&](ChatSelectRow row, ChatProviderOptionValue value) {
            row.id = option.id + u':' + (value.isBoolean() ? (value.booleanValue() ? QStringLiteral("true")
                                                                                   : QStringLiteral("false"))
                                                           : value.stringValue());
            row.isSelected = current == value;
            row.action = [onSelect = onSelect, id = option.id, value] {
                if (onSelect)
                    onSelect(id, value);
            };
            spec.rows.append(std::move(row));
        };
        if (option.kind == ChatProviderOptionKind::boolean) {
            for (bool on : {true, false}) {
                ChatSelectRow row;
                row.title = on ? QStringLiteral("On") : QStringLiteral("Off");
                row.detail = option.detail;
                add(std::move(row), ChatProviderOptionValue::boolean(on));
            }
        } else {
            for (const ChatProviderOptionChoice& choice : option.choices) {
                ChatSelectRow row;
                row.title = choice.label;
                row.detail = choice.detail;
                row.icon = option.role == ChatProviderOptionRole::reasoning ? QStringLiteral("brain") : QString();
                row.badge = choice.isDefault ? QStringLiteral("Default") : QString();
                add(std::move(row), ChatProviderOptionValue::string(choice.id));
            }
        }
        // A select without choices adds no rows, and firstRow would then index past the end of the
        // list.
        if (spec.rows.size() > firstRow)
            spec.rows[firstRow].sectionTitle = option.label;
    }
    return spec;
}

} // namespace qv
