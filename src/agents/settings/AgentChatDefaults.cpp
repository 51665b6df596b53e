#include "agents/settings/AgentChatDefaults.h"

#include "agents/settings/AgentPlacesMenu.h"
#include "chat/ChatEffort.h"
#include "ui/kit/ChatSelectPanelSpec.h"

namespace qv::AgentChatDefaults {

RunModeLook runModeLook(ChatRunMode mode)
{
    switch (mode) {
    case ChatRunMode::acceptEdits:
        return {QStringLiteral("acceptEdits"), QStringLiteral("Auto-accept edits"), QStringLiteral("Writes without asking"),
                QStringLiteral("Writes in this agent's home and its granted places without asking; refuses anything riskier."),
                QStringLiteral("pencil")};
    case ChatRunMode::fullAccess:
        return {QStringLiteral("fullAccess"), QStringLiteral("Full access"), QStringLiteral("Commands and changes"),
                QStringLiteral("Runs commands and makes changes without asking."), QStringLiteral("bolt.fill")};
    case ChatRunMode::readOnly:
        break;
    }
    return {QStringLiteral("readOnly"), QStringLiteral("Read only"), QStringLiteral("Looks, doesn't touch"),
            QStringLiteral("Reads and reports; changes nothing \u2014 including its own memory."), QStringLiteral("eye")};
}

QString sectionHint(CodingAgent engine, const std::optional<ChatEngineProfile>& profile)
{
    if (profile)
        return QStringLiteral("Defaults only \u2014 the composer can still change any of these per chat.");
    return engine.displayName()
           + QStringLiteral(" runs in a terminal, not a chat, so these don't apply until you pick Claude Code or Codex.");
}

bool setDefaultMode(AgentProfile& draft, ChatRunMode mode)
{
    if (draft.defaultMode == mode)
        return false;
    draft.defaultMode = mode;
    return true;
}

bool setDefaultPlan(AgentProfile& draft, bool plan)
{
    if (draft.defaultPlan == plan)
        return false;
    draft.defaultPlan = plan;
    return true;
}

namespace {

bool assign(AgentProfile& draft, std::optional<QString> model, QList<ChatProviderOptionSelection> options)
{
    if (draft.defaultModel == model && draft.defaultProviderOptions == options)
        return false;
    draft.defaultModel = std::move(model);
    draft.defaultProviderOptions = std::move(options);
    return true;
}

} // namespace

bool useAutomaticModel(AgentProfile& draft, const std::optional<ChatEngineProfile>& profile)
{
    if (!profile)
        return false;
    return assign(draft, std::nullopt, profile->resolvedOptions(std::nullopt, draft.defaultProviderOptions));
}

bool chooseDefaultModel(AgentProfile& draft, const std::optional<ChatEngineProfile>& profile, const QString& modelID)
{
    if (!profile)
        return false;
    const std::optional<QString> known = profile->knownModelID(modelID);
    if (!known)
        return false;
    return assign(draft, known, profile->resolvedOptions(known, draft.defaultProviderOptions));
}

bool setDefaultProviderOption(AgentProfile& draft, const std::optional<ChatEngineProfile>& profile,
                              const ChatProviderOptionDescriptor& descriptor, const ChatProviderOptionValue& value)
{
    if (!descriptor.accepts(value))
        return false;
    QList<ChatProviderOptionSelection> options;
    options.reserve(draft.defaultProviderOptions.size() + 1);
    for (const ChatProviderOptionSelection& selection : std::as_const(draft.defaultProviderOptions)) {
        if (selection.id != descriptor.id)
            options.append(selection);
    }
    options.append({descriptor.id, value});
    if (profile)
        options = profile->resolvedOptions(profile->knownModelID(draft.defaultModel), options);
    if (options == draft.defaultProviderOptions)
        return false;
    draft.defaultProviderOptions = std::move(options);
    return true;
}

std::optional<ChatProviderOptionDescriptor> optionDescriptor(const AgentProfile& draft,
                                                             const std::optional<ChatEngineProfile>& profile,
                                                             const QString& optionID)
{
    if (!profile)
        return std::nullopt;
    const std::optional<ChatModelOption> model = profile->resolvedModel(profile->knownModelID(draft.defaultModel));
    if (!model)
        return std::nullopt;
    for (const ChatProviderOptionDescriptor& descriptor : model->optionDescriptors) {
        if (descriptor.id == optionID)
            return descriptor;
    }
    return std::nullopt;
}

namespace {

QVariantMap row(const QString& key, const QString& kind, const QString& title, const QString& detail)
{
    return QVariantMap{
        {QStringLiteral("key"), key},
        {QStringLiteral("kind"), kind},
        {QStringLiteral("title"), title},
        {QStringLiteral("detail"), detail},
        {QStringLiteral("showsDivider"), false},
        {QStringLiteral("menu"), QVariant()},
        {QStringLiteral("isOn"), false},
        {QStringLiteral("effort"), QVariant()},
        {QStringLiteral("accessibleName"), title},
        {QStringLiteral("optionID"), QString()},
    };
}

ChatSelectMenuSpec accessMenu(const AgentProfile& draft, const ChatEngineProfile& profile, const Actions& actions)
{
    const ChatRunMode current = draft.effectiveRunMode(profile.modes);
    const RunModeLook look = runModeLook(current);
    ChatSelectMenuSpec spec;
    spec.title = look.title;
    spec.help = look.tooltip;
    spec.icon = look.icon;
    spec.triggerStyle = ChatSelectTriggerStyle::field;
    spec.panelTitle = QStringLiteral("Default permissions");
    spec.panelDetail = QStringLiteral("How far a new chat may go without asking.");
    spec.panelIcon = QStringLiteral("lock.shield");
    spec.accessibilityName = QStringLiteral("Default permissions");
    for (ChatRunMode mode : profile.modes) {
        const RunModeLook modeLook = runModeLook(mode);
        ChatSelectRow r;
        r.id = modeLook.id;
        r.title = modeLook.title;
        r.detail = modeLook.detail;
        r.icon = modeLook.icon;
        r.isSelected = mode == current;
        r.action = [set = actions.setMode, mode] { if (set) set(mode); };
        spec.rows.append(r);
    }
    return spec;
}

ChatSelectMenuSpec modelMenu(const AgentProfile& draft, const ChatEngineProfile& profile, const Actions& actions)
{
    const std::optional<QString> known = profile.knownModelID(draft.defaultModel);
    const std::optional<ChatModelOption> fallback = profile.resolvedModel(std::nullopt);
    const QString defaultLabel = fallback ? fallback->label : QStringLiteral("Provider default");
    ChatSelectMenuSpec spec;
    spec.title = QStringLiteral("Automatic \u00b7 ") + defaultLabel;
    for (const ChatModelOption& model : profile.models) {
        if (known && model.id == *known)
            spec.title = model.label;
    }
    spec.help = QStringLiteral("Default model");
    spec.agent = draft.engine;
    spec.triggerStyle = ChatSelectTriggerStyle::field;
    spec.panelTitle = draft.engine.displayName() + QStringLiteral(" models");
    spec.panelDetail = QStringLiteral("Used when a new chat starts.");
    spec.accessibilityName = QStringLiteral("Default model");

    ChatSelectRow automatic;
    automatic.id = QStringLiteral("default");
    automatic.title = QStringLiteral("Automatic");
    automatic.detail = defaultLabel + QStringLiteral(" \u00b7 provider default");
    automatic.isSelected = !known;
    automatic.action = [use = actions.useAutomaticModel] { if (use) use(); };
    spec.rows.append(automatic);
    bool first = true;
    for (const ChatModelOption& model : profile.models) {
        ChatSelectRow r;
        r.id = model.id;
        r.title = model.label;
        r.detail = model.detail;
        if (model.id == profile.defaultModelID)
            r.badge = QStringLiteral("Default");
        r.isSelected = known && *known == model.id;
        r.showsRuleBefore = first;
        first = false;
        r.action = [choose = actions.chooseModel, id = model.id] { if (choose) choose(id); };
        spec.rows.append(r);
    }
    return spec;
}

ChatSelectMenuSpec optionMenu(const ChatProviderOptionDescriptor& descriptor, const ChatProviderOptionValue& value,
                              const std::optional<ChatModelOption>& model, const Actions& actions)
{
    ChatSelectMenuSpec spec;
    spec.title = QStringLiteral("Automatic");
    for (const ChatProviderOptionChoice& choice : descriptor.choices) {
        if (value.isString() && value.stringValue() == choice.id) {
            spec.title = choice.label;
            break;
        }
    }
    spec.help = descriptor.detail;
    spec.icon = QStringLiteral("slider.horizontal.3");
    spec.triggerStyle = ChatSelectTriggerStyle::field;
    spec.panelTitle = descriptor.label;
    spec.panelDetail = model ? model->label : QString();
    spec.accessibilityName = QStringLiteral("Default ") + descriptor.label.toLower();
    for (const ChatProviderOptionChoice& choice : descriptor.choices) {
        ChatSelectRow r;
        r.id = choice.id;
        r.title = choice.label;
        r.detail = choice.detail;
        if (choice.isDefault)
            r.badge = QStringLiteral("Default");
        r.isSelected = value.isString() && value.stringValue() == choice.id;
        r.action = [set = actions.setOption, option = descriptor.id, id = choice.id] {
            if (set)
                set(option, ChatProviderOptionValue::string(id));
        };
        spec.rows.append(r);
    }
    return spec;
}

} // namespace

QList<QVariantMap> rows(const AgentProfile& draft, const std::optional<ChatEngineProfile>& profile,
                        const QList<Workspace>& workspaces, const Actions& actions)
{
    QList<QVariantMap> out;
    if (profile) {
        QVariantMap access = row(QStringLiteral("access"), QStringLiteral("access"), QStringLiteral("Access"),
                                 QStringLiteral("How far a turn may go without asking."));
        access.insert(QStringLiteral("menu"), QVariant::fromValue(accessMenu(draft, *profile, actions)));
        out.append(access);
        if (profile->supportsPlan) {
            QVariantMap plan = row(QStringLiteral("plan"), QStringLiteral("plan"), QStringLiteral("Plan first"),
                                   QStringLiteral("Start in Plan \u2014 think it through before touching anything."));
            plan.insert(QStringLiteral("isOn"), draft.defaultPlan);
            out.append(plan);
        }
        if (!profile->models.isEmpty()) {
            QVariantMap model = row(QStringLiteral("model"), QStringLiteral("model"), QStringLiteral("Model"),
                                    QStringLiteral("Which model ") + draft.engine.displayName() + QStringLiteral(" uses."));
            model.insert(QStringLiteral("menu"), QVariant::fromValue(modelMenu(draft, *profile, actions)));
            out.append(model);
        }
        const std::optional<QString> known = profile->knownModelID(draft.defaultModel);
        const std::optional<ChatModelOption> model = profile->resolvedModel(known);
        if (model) {
            const QList<ChatProviderOptionSelection> selections = profile->resolvedOptions(known, draft.defaultProviderOptions);
            for (const ChatProviderOptionDescriptor& descriptor : model->optionDescriptors) {
                const ChatProviderOptionValue value = descriptor.selectedValue(selections);
                QVariantMap option = row(QStringLiteral("option:") + descriptor.id, QString(), descriptor.label,
                                         descriptor.detail);
                option.insert(QStringLiteral("optionID"), descriptor.id);
                if (descriptor.kind == ChatProviderOptionKind::boolean) {
                    option.insert(QStringLiteral("kind"), QStringLiteral("switch"));
                    option.insert(QStringLiteral("isOn"), value.isBoolean() && value.booleanValue());
                } else if (descriptor.role == ChatProviderOptionRole::reasoning) {
                    option.insert(QStringLiteral("kind"), QStringLiteral("effort"));
                    option.insert(QStringLiteral("accessibleName"), QStringLiteral("Default reasoning effort"));
                    ChatEffortOption effort{descriptor, selections,
                                            [set = actions.setOption, id = descriptor.id](const ChatProviderOptionValue& v) {
                                                if (set)
                                                    set(id, v);
                                            }};
                    option.insert(QStringLiteral("effort"), QVariant::fromValue(effort));
                } else {
                    option.insert(QStringLiteral("kind"), QStringLiteral("select"));
                    const ChatSelectMenuSpec spec = optionMenu(descriptor, value, model, actions);
                    option.insert(QStringLiteral("accessibleName"), spec.accessibilityName);
                    option.insert(QStringLiteral("menu"), QVariant::fromValue(spec));
                }
                out.append(option);
            }
        }
    }
    QVariantMap places = row(QStringLiteral("places"), QStringLiteral("places"), QStringLiteral("Places"),
                             QStringLiteral("Folders beyond its home that new chats may write in. It always runs from its "
                                            "home and can read anywhere; pick a workspace to let it change files there too."));
    places.insert(QStringLiteral("menu"),
                  QVariant::fromValue(AgentPlacesMenu::menu(draft.places(), workspaces, QString::fromLatin1(placesHelp),
                                                            actions.placesHomeOnly, actions.togglePlace)));
    out.append(places);
    for (qsizetype i = 1; i < out.size(); ++i)
        out[i].insert(QStringLiteral("showsDivider"), true);
    return out;
}

} // namespace qv::AgentChatDefaults
