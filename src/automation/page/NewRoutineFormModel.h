#pragma once

#include "app/workspaces/CodingAgent.h"
#include "automation/Routine.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimeZone>
#include <QUuid>
#include <QVariant>

#include <functional>
#include <optional>

namespace qv {

// The four cadences the form offers, in their order on screen.
enum class RoutineCadencePreset { everyHour, dailyNine, weekdaysNine, everyFifteen };

QString rawValue(RoutineCadencePreset preset);
std::optional<RoutineCadencePreset> routineCadencePresetFromRawValue(QStringView raw);
QString presetTitle(RoutineCadencePreset preset);
RoutineCadence presetCadence(RoutineCadencePreset preset);
QList<RoutineCadencePreset> allRoutineCadencePresets();

// An agent the form offers: one whose engine runs chat turns.
struct RoutineAgentChoice {
    QUuid id;
    QString name;
    CodingAgent engine;

    bool operator==(const RoutineAgentChoice&) const = default;
};

// The state and rules of the new-routine form: the chosen agent, the name and prompt as
// typed, the cadence preset, whether "Add routine" works, and the routine it builds. The
// owner decides what a built routine becomes; a refusal it reports stays on the form as
// `refusal`, above the buttons, with everything typed kept.
class NewRoutineFormModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString agentTitle READ agentTitle NOTIFY agentChanged)
    Q_PROPERTY(QVariant agentMenu READ agentMenu NOTIFY agentChanged)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(QString prompt READ prompt WRITE setPrompt NOTIFY promptChanged)
    Q_PROPERTY(QString preset READ presetRaw NOTIFY presetChanged)
    Q_PROPERTY(QVariantList presets READ presets NOTIFY presetChanged)
    Q_PROPERTY(bool canCreate READ canCreate NOTIFY canCreateChanged)
    Q_PROPERTY(QString refusal READ refusal NOTIFY refusalChanged)
public:
    struct Environment {
        std::function<QDateTime()> now;     // the current instant when unset
        std::function<QTimeZone()> zone;    // the user's zone when unset
        std::function<QUuid()> makeID;      // a fresh random id when unset
    };

    explicit NewRoutineFormModel(QObject* parent = nullptr);

    void setEnvironment(Environment environment) { m_env = std::move(environment); }
    // The agents offered, in the order given. Changing them chooses nothing anew.
    void setProfiles(QList<RoutineAgentChoice> profiles);
    const QList<RoutineAgentChoice>& profiles() const { return m_profiles; }

    // Each time the form comes on screen: the first offered agent when none is chosen.
    Q_INVOKABLE void selectDefaultAgent();
    void selectAgent(const QUuid& id);
    Q_INVOKABLE void selectPreset(const QString& raw);
    void selectPreset(RoutineCadencePreset preset);

    std::optional<QUuid> agentID() const { return m_agentID; }
    QString agentTitle() const;
    QVariant agentMenu() const;
    QString name() const { return m_name; }
    void setName(const QString& name);
    QString prompt() const { return m_prompt; }
    void setPrompt(const QString& prompt);
    RoutineCadencePreset preset() const { return m_preset; }
    QString presetRaw() const { return rawValue(m_preset); }
    QVariantList presets() const;
    bool canCreate() const;
    QString refusal() const { return m_refusal; }
    void setRefusal(const QString& sentence);

    // The routine "Add routine" makes now, or none while it is disabled: the name and
    // prompt exactly as typed, switched on, made by the user, no workspace, first due at the
    // cadence's next run after now.
    std::optional<Routine> build() const;
    // "Add routine": hands the built routine to the owner, at most once per press.
    Q_INVOKABLE void create();
    Q_INVOKABLE void cancel();

signals:
    void agentChanged();
    void nameChanged();
    void promptChanged();
    void presetChanged();
    void canCreateChanged();
    void refusalChanged();
    void createRequested(const qv::Routine& routine);
    void cancelRequested();

private:
    void setAgentID(std::optional<QUuid> id);
    void updateCanCreate();

    Environment m_env;
    QList<RoutineAgentChoice> m_profiles;
    std::optional<QUuid> m_agentID;
    QString m_name;
    QString m_prompt;
    RoutineCadencePreset m_preset = RoutineCadencePreset::dailyNine;
    bool m_canCreate = false;
    QString m_refusal;
};

} // namespace qv
