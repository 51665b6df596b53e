#pragma once

#include "app/workspaces/Workspace.h"
#include "panes/launch/LaunchPreset.h"
#include "panes/launch/LaunchSlotsModel.h"
#include "panes/launch/OfferedAgentsModel.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>

namespace qv {

class AgentAvailability;
class SessionStore;

// The state behind the launch wizard: the chosen preset (none for a custom launch), agent,
// session count and task, what they plan, and the launch itself. Every presentation builds a
// new one, so nothing carries over from an earlier sheet. The view binds to the properties
// and calls the operations; it never closes itself: `launched` and `cancelled` tell the host.
//
// A launch either starts every planned session or none: a prompt too long to pass to an agent
// tool as one program argument refuses the whole launch, with `launchError` saying why and the
// typed task left as it was.
class LaunchWizardModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString workspaceName READ workspaceName CONSTANT)
    Q_PROPERTY(QString workspacePath READ workspacePath CONSTANT)
    Q_PROPERTY(QString workspaceIcon READ workspaceIcon CONSTANT)
    Q_PROPERTY(QVariantList presets READ presets CONSTANT)
    Q_PROPERTY(QString presetId READ presetId NOTIFY changed)
    Q_PROPERTY(QString agent READ agentRawValue NOTIFY changed)
    Q_PROPERTY(int count READ count NOTIFY changed)
    Q_PROPERTY(QString task READ task WRITE setTask NOTIFY changed)
    Q_PROPERTY(bool showsTask READ showsTask NOTIFY changed)
    Q_PROPERTY(QString summary READ summary NOTIFY changed)
    Q_PROPERTY(QString launchTitle READ launchTitle NOTIFY changed)
    Q_PROPERTY(QString countCaption READ countCaption NOTIFY changed)
    Q_PROPERTY(QString taskLabel READ taskLabel NOTIFY changed)
    Q_PROPERTY(QString taskPlaceholder READ taskPlaceholder NOTIFY changed)
    Q_PROPERTY(QString launchError READ launchError NOTIFY changed)
    Q_PROPERTY(QString launchShortcut READ launchShortcut CONSTANT)
    Q_PROPERTY(QString launchTooltip READ launchTooltip CONSTANT)
    Q_PROPERTY(QObject* offeredAgents READ offeredAgentsObject CONSTANT)
    Q_PROPERTY(QObject* previewSlots READ previewSlotsObject CONSTANT)
public:
    static constexpr int kMaxCount = 6;

    // Starts as Solo with its agent and count and an empty task. Neither the store nor the
    // availability record is owned.
    LaunchWizardModel(Workspace workspace, SessionStore* store, AgentAvailability* availability,
                      QObject* parent = nullptr);

    const Workspace& workspace() const { return m_workspace; }
    QString workspaceName() const { return m_workspace.displayName(); }
    QString workspacePath() const { return m_workspace.abbreviatedPath(); }
    QString workspaceIcon() const { return m_workspace.icon; }
    QVariantList presets() const;

    const LaunchPreset* preset() const { return m_preset; }
    QString presetId() const { return m_preset ? m_preset->id : QString(); }
    CodingAgent agent() const { return m_agent; }
    QString agentRawValue() const { return m_agent.rawValue(); }
    int count() const { return m_count; }
    const QString& task() const { return m_task; }
    void setTask(const QString& task);

    bool showsTask() const { return m_agent != CodingAgent::shell; }
    QString summary() const;
    QString launchTitle() const;
    QString countCaption() const;
    QString taskLabel() const;
    QString taskPlaceholder() const;
    const QString& launchError() const { return m_launchError; }
    // The launch chord, anywhere in the sheet, the task field included.
    static QString launchShortcut();
    static QString launchTooltip();

    OfferedAgentsModel& offeredAgents() { return m_offeredAgents; }
    LaunchSlotsModel& previewSlots() { return m_previewSlots; }
    QObject* offeredAgentsObject() { return &m_offeredAgents; }
    QObject* previewSlotsObject() { return &m_previewSlots; }
    QList<LaunchSlot> plannedSlots() const;
    QList<CodingAgent> offeredAgentList() const;

    // The sheet is on screen: asks for the first probe (once per process) and repairs the agent.
    Q_INVOKABLE void appear();
    Q_INVOKABLE void applyPreset(const QString& id);
    Q_INVOKABLE void selectAgent(const QString& rawValue);
    Q_INVOKABLE void selectCount(int count);
    // Starts the planned sessions in one new tab; false when nothing started.
    Q_INVOKABLE bool launch();
    Q_INVOKABLE void cancel() { emit cancelled(); }

signals:
    void changed();
    // The new sessions' objects, in slot order.
    void launched(const QList<QObject*>& sessions);
    void cancelled();

private:
    void repairAgent();
    void refresh();

    Workspace m_workspace;
    QPointer<SessionStore> m_store;
    QPointer<AgentAvailability> m_availability;
    const LaunchPreset* m_preset = &LaunchPreset::solo();
    CodingAgent m_agent = LaunchPreset::solo().defaultAgent;
    int m_count = LaunchPreset::solo().count;
    QString m_task;
    QString m_launchError;
    OfferedAgentsModel m_offeredAgents;
    LaunchSlotsModel m_previewSlots;
};

} // namespace qv
