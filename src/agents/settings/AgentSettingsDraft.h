#pragma once

#include "agents/profiles/AgentProfile.h"
#include "app/workspaces/Workspace.h"
#include "chat/ChatEngineProfile.h"
#include "ui/kit/KeyedRowsModel.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>

#include <functional>

namespace qv {

class AgentAvailability;
class PluginConnectionStore;

// The settings section of one standing agent's screen: the profile as stored and the draft
// every control edits, with everything derived from the two (the save bar's state and text,
// the engine choices, the plugin rows, the chat-default rows, the chips). Nothing here writes
// a store: saving hands the edited profile to the owner through `saveRequested`, and the
// owner hands the stored profile back through `setProfile`.
//
// A stored change of the same agent (the editor sheet renaming it, say) is merged field by
// field: a field the user has not touched takes the stored value, a touched one keeps the
// edit. A profile of another agent replaces the draft whole.
class AgentSettingsDraft : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool hasProfile READ hasProfile NOTIFY changed)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY changed)
    Q_PROPERTY(QString brief READ brief WRITE setBrief NOTIFY changed)
    Q_PROPERTY(QString engine READ engineRaw NOTIFY changed)
    Q_PROPERTY(QString storedName READ storedName NOTIFY changed)
    Q_PROPERTY(bool hasUnsavedChanges READ hasUnsavedChanges NOTIFY changed)
    Q_PROPERTY(bool canSave READ canSave NOTIFY changed)
    Q_PROPERTY(bool engineIsChanged READ engineIsChanged NOTIFY changed)
    Q_PROPERTY(QString statusText READ statusText NOTIFY changed)
    // Why the last save did not reach the store; empty when it did or none was tried.
    Q_PROPERTY(QString saveFailure READ saveFailure NOTIFY changed)
    Q_PROPERTY(QString poweredByHint READ poweredByHint NOTIFY changed)
    Q_PROPERTY(QString deleteTitle READ deleteTitle NOTIFY changed)
    Q_PROPERTY(QString pluginHint READ pluginHint NOTIFY changed)
    Q_PROPERTY(QString chatDefaultsHint READ chatDefaultsHint NOTIFY changed)
    // Each {label, note, isSelected, value}; the budget in characters, the mode's raw value.
    Q_PROPERTY(QVariantList budgetChips READ budgetChips NOTIFY changed)
    Q_PROPERTY(QVariantList reflectionChips READ reflectionChips NOTIFY changed)
    Q_PROPERTY(bool allowAgentScheduling READ allowAgentScheduling WRITE setAllowAgentScheduling NOTIFY changed)
    Q_PROPERTY(bool allowAgentMessaging READ allowAgentMessaging WRITE setAllowAgentMessaging NOTIFY changed)
    Q_PROPERTY(QObject* engines READ enginesObject CONSTANT)
    Q_PROPERTY(QObject* plugins READ pluginsObject CONSTANT)
    Q_PROPERTY(QObject* chatDefaults READ chatDefaultsObject CONSTANT)
public:
    struct Environment {
        // The shared record when null.
        AgentAvailability* availability = nullptr;
        // No plugin is connected without one.
        PluginConnectionStore* plugins = nullptr;
        // The chat profile of an engine; the catalogue's when unset.
        std::function<std::optional<ChatEngineProfile>(CodingAgent)> chatProfile = {};
    };

    static inline const QList<qint64> budgetOptions{2200, 3500, 6000, 12000};
    static constexpr qint64 defaultBudget = 2200;

    explicit AgentSettingsDraft(Environment environment, QObject* parent = nullptr);
    ~AgentSettingsDraft() override;

    // The agent as stored; none shows nothing. The first profile, or one of another agent,
    // becomes the draft; a changed profile of the same agent is merged into the draft.
    void setProfile(const std::optional<AgentProfile>& profile);
    const std::optional<AgentProfile>& profile() const { return m_profile; }
    const AgentProfile& draft() const { return m_draft; }
    void setWorkspaces(const QList<Workspace>& workspaces);

    bool hasProfile() const { return m_profile.has_value(); }
    QString name() const { return m_draft.name; }
    void setName(const QString& name);
    QString brief() const { return m_draft.brief; }
    void setBrief(const QString& brief);
    QString engineRaw() const { return m_draft.engine.rawValue(); }
    QString storedName() const { return m_profile ? m_profile->name : QString(); }
    bool hasUnsavedChanges() const;
    bool canSave() const;
    bool engineIsChanged() const;
    QString statusText() const;
    QString poweredByHint() const;
    QString deleteTitle() const;
    QString pluginHint() const;
    QString chatDefaultsHint() const;
    QVariantList budgetChips() const;
    QVariantList reflectionChips() const;
    bool allowAgentScheduling() const { return m_draft.allowAgentScheduling; }
    void setAllowAgentScheduling(bool allow);
    bool allowAgentMessaging() const { return m_draft.allowAgentMessaging; }
    void setAllowAgentMessaging(bool allow);

    // Rows keyed by the engine's raw value: "agent", "installed", "probed", "isSelected".
    KeyedRowsModel& engines() { return m_engines; }
    QObject* enginesObject() { return &m_engines; }
    KeyedRowsModel& plugins() { return m_plugins; }
    QObject* pluginsObject() { return &m_plugins; }
    KeyedRowsModel& chatDefaults() { return m_chatDefaults; }
    QObject* chatDefaultsObject() { return &m_chatDefaults; }

    // The engines offered: every one but the shell, installed ones first once probed.
    QList<CodingAgent> engineChoices() const;

    // Edits of the draft.
    void selectEngine(CodingAgent engine);
    Q_INVOKABLE void selectEngine(const QString& raw);
    Q_INVOKABLE void setMemoryBudget(qint64 budget);
    void setReflectionMode(AgentReflectionMode mode);
    Q_INVOKABLE void setReflectionMode(const QString& raw);
    Q_INVOKABLE void setPluginEnabled(const QString& pluginID, bool on);
    void setDefaultMode(ChatRunMode mode);
    Q_INVOKABLE void setDefaultPlan(bool plan);
    Q_INVOKABLE void useAutomaticModel();
    Q_INVOKABLE void chooseDefaultModel(const QString& modelID);
    // Refused without a word when the model in use has no such option or it does not take
    // the value.
    void setDefaultProviderOption(const QString& optionID, const ChatProviderOptionValue& value);
    Q_INVOKABLE void setDefaultProviderSwitch(const QString& optionID, bool on);
    Q_INVOKABLE void setPlacesHomeOnly();
    Q_INVOKABLE void togglePlace(const QString& path);

    // Hands the draft, its name trimmed, to the owner when there is something to save and
    // the name is not blank. The draft stays until the stored profile comes back.
    Q_INVOKABLE void save();
    // The owner's answer to a save: the sentence of a store that could not keep it, or empty.
    // The draft stays either way; a stored profile coming back replaces it.
    void setSaveFailure(const QString& sentence);
    QString saveFailure() const { return m_saveFailure; }
    // Return in the name field.
    Q_INVOKABLE void submitName() { save(); }
    Q_INVOKABLE void revert();
    Q_INVOKABLE void requestDelete();
    // The pane came on screen: the availability probe starts unless one ran or runs.
    Q_INVOKABLE void appeared();

signals:
    void changed();
    void saveRequested(const qv::AgentProfile& profile);
    void deleteRequested();

private:
    void setDraft(const AgentProfile& draft);
    void edit(const std::function<bool(AgentProfile&)>& change);
    void refreshEngines();
    void refreshPlugins();
    void refreshChatDefaults();
    AgentAvailability& availability() const;
    std::optional<ChatEngineProfile> chatProfile(CodingAgent engine) const;

    Environment m_env;
    std::optional<AgentProfile> m_profile;
    AgentProfile m_draft;
    QList<Workspace> m_workspaces;
    QString m_saveFailure;
    KeyedRowsModel m_engines;
    KeyedRowsModel m_plugins;
    KeyedRowsModel m_chatDefaults;
};

// The draft after the stored profile went from `before` to `after`: for the same agent, each
// field the draft still holds as `before` had it takes `after`'s value and every other keeps
// the draft's (the model and options stay with an engine the user changed); for another
// agent, `after` itself.
AgentProfile mergedDraft(const AgentProfile& draft, const AgentProfile& before, const AgentProfile& after);

// The draft with another engine, whose chat profile is `profile`: the model back to
// automatic, the options at the new engine's defaults, and for an engine with chats a mode
// and plan it offers.
AgentProfile withEngine(const AgentProfile& draft, CodingAgent engine, const std::optional<ChatEngineProfile>& profile);

} // namespace qv
