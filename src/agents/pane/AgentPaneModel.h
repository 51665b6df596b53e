#pragma once

#include "agents/pane/AgentSectionSegments.h"
#include "agents/pane/InstallLineModel.h"
#include "app/workspaces/CodingAgent.h"
#include "app/workspaces/Workspace.h"

#include <QObject>
#include <QPointer>
#include <QUuid>

#include <functional>
#include <optional>

namespace qv {

class AgentAvailability;
class AgentMindStore;
class AgentSkillsModel;
class MemoryPaneModel;
class SessionStore;

// What one standing agent's screen shows, derived from the stores it reads: the header (the
// engine line, the working chip, the Launch button and its help), the section switch with
// its counts, and which face the chats section takes (the chat view, the terminal-only area
// or the missing-engine notice). It owns no stored data: every value is read again whenever
// one of the stores announces a change, and the three actions that change things outside it
// (launch, save, delete) are signals its owner carries out.
class AgentPaneModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool hasAgent READ hasAgent NOTIFY changed)
    Q_PROPERTY(QString agentID READ agentIDText NOTIFY changed)
    Q_PROPERTY(QString agentName READ agentName NOTIFY changed)
    // The engine's raw value, for its logo, and its display name.
    Q_PROPERTY(QString engine READ engineRaw NOTIFY changed)
    Q_PROPERTY(QString engineName READ engineName NOTIFY changed)
    Q_PROPERTY(QString engineLine READ engineLine NOTIFY changed)
    // The section shown, as its raw value; the owner's state, carried by the switch.
    Q_PROPERTY(QString section READ sectionRaw WRITE setSectionRaw NOTIFY sectionChanged)
    Q_PROPERTY(QObject* segments READ segmentsObject CONSTANT)
    Q_PROPERTY(QObject* installLine READ installLineObject CONSTANT)
    // The memory face's model, made the first time it is asked for; null without a mind store.
    Q_PROPERTY(QObject* memoryPane READ memoryPaneObject NOTIFY memoryPaneChanged)
    // The skills face's model, made the first time it is asked for; null without a mind store.
    Q_PROPERTY(QObject* skillsPane READ skillsPaneObject NOTIFY skillsPaneChanged)
    // The chats face's model for an engine with chats, given by the owner; null shows nothing.
    Q_PROPERTY(QObject* chatModel READ chatModel WRITE setChatModel NOTIFY chatModelChanged)
    // The settings face's draft (an AgentSettingsDraft), owned by whoever built the pane.
    Q_PROPERTY(QObject* settings READ settingsObject CONSTANT)

    Q_PROPERTY(qv::Workspace homeWorkspace READ homeWorkspace NOTIFY changed)
    Q_PROPERTY(bool hasHomeTabs READ hasHomeTabs NOTIFY changed)
    Q_PROPERTY(int workingCount READ workingCount NOTIFY changed)
    Q_PROPERTY(QString workingText READ workingText NOTIFY changed)
    Q_PROPERTY(int memoryEntryCount READ memoryEntryCount NOTIFY changed)
    Q_PROPERTY(int skillCount READ skillCount NOTIFY changed)

    Q_PROPERTY(bool isAvailable READ isAvailable NOTIFY changed)
    Q_PROPERTY(bool hasChatEngine READ hasChatEngine NOTIFY changed)
    // "notice" (the engine is missing), "chat" or "terminal".
    Q_PROPERTY(QString chatsContent READ chatsContent NOTIFY changed)
    Q_PROPERTY(bool showsWorkingChip READ showsWorkingChip NOTIFY changed)
    Q_PROPERTY(bool showsLaunchButton READ showsLaunchButton NOTIFY changed)
    Q_PROPERTY(QString launchHelp READ launchHelp NOTIFY changed)

    Q_PROPERTY(QString noticeTitle READ noticeTitle NOTIFY changed)
    // What the agents' own stores could not read or save, shown above every agent screen
    // (and above the empty one, when no agent could be read); empty when all is well.
    Q_PROPERTY(QString storeNotice READ storeNotice NOTIFY storeNoticeChanged)
    Q_PROPERTY(QString noticeBody READ noticeBody CONSTANT)
    Q_PROPERTY(bool hasInstallCommand READ hasInstallCommand NOTIFY changed)
    Q_PROPERTY(QString terminalNotice READ terminalNotice NOTIFY changed)
    Q_PROPERTY(QString idleTitle READ idleTitle NOTIFY changed)
    Q_PROPERTY(QString idleBody READ idleBody CONSTANT)
public:
    struct Environment {
        AgentMindStore* minds = nullptr;
        // The folder of the agents' homes; the mind store's base when empty.
        QString homesBase;
        SessionStore* sessions = nullptr;
        // The shared record when null.
        AgentAvailability* availability = nullptr;
        // How many of the agent's chats are running or waiting; the owner calls `refresh`
        // when the chat store's threads change.
        std::function<int(const QUuid&)> activeChatCount;
        // Whether the engine runs structured chats; the chat engine's own profiles when unset.
        std::function<bool(CodingAgent)> hasChatEngine;
        // The copy feedback's clock; the continuous clock when unset.
        ContinuousSleep sleep;
        // The settings section's draft; none shows an empty face.
        QObject* settings = nullptr;
    };

    struct Profile {
        QUuid id;
        QString name;
        CodingAgent engine = CodingAgent::claude;
        std::optional<qint64> memoryBudget;
        bool operator==(const Profile&) const = default;
    };

    explicit AgentPaneModel(Environment environment, QObject* parent = nullptr);
    ~AgentPaneModel() override;

    // The agent shown; none shows nothing.
    void setProfile(const std::optional<Profile>& profile);
    const std::optional<Profile>& profile() const { return m_profile; }

    bool hasAgent() const { return m_profile.has_value(); }
    QString agentIDText() const;
    QString agentName() const { return m_profile ? m_profile->name : QString(); }
    CodingAgent engine() const { return m_profile ? m_profile->engine : CodingAgent(CodingAgent::claude); }
    QString engineRaw() const { return engine().rawValue(); }
    QString engineName() const { return engine().displayName(); }
    QString engineLine() const;

    AgentSection section() const { return m_segments.section(); }
    void setSection(AgentSection section) { m_segments.setSection(section); }
    QString sectionRaw() const { return m_segments.sectionRaw(); }
    void setSectionRaw(const QString& raw) { m_segments.setSectionRaw(raw); }
    AgentSectionSegments& segments() { return m_segments; }
    QObject* segmentsObject() { return &m_segments; }
    InstallLineModel& installLine() { return m_installLine; }
    QObject* installLineObject() { return &m_installLine; }
    QObject* memoryPaneObject();
    QObject* skillsPaneObject();
    QObject* chatModel() const { return m_chatModel; }
    void setChatModel(QObject* model);
    QObject* settingsObject() const { return m_env.settings; }

    const Workspace& homeWorkspace() const { return m_home; }
    bool hasHomeTabs() const { return m_values.hasHomeTabs; }
    int workingCount() const { return m_values.workingCount; }
    QString workingText() const;
    int memoryEntryCount() const { return m_values.memoryEntryCount; }
    int skillCount() const { return m_values.skillCount; }

    bool isAvailable() const { return m_values.isAvailable; }
    bool hasChatEngine() const;
    QString chatsContent() const;
    bool showsWorkingChip() const { return section() == AgentSection::chats; }
    bool showsLaunchButton() const;
    QString launchHelp() const;

    QString noticeTitle() const;
    static QString noticeBody();
    bool hasInstallCommand() const { return engine().installHint().has_value(); }
    QString terminalNotice() const;
    QString idleTitle() const;
    static QString idleBody();

    // The pane is put on screen: the mode-switch trace hears of it, and the availability
    // probe starts unless one ran or runs.
    Q_INVOKABLE void appeared();
    // The Launch buttons and the home area's empty panes.
    Q_INVOKABLE void launch();
    // Asks the window to confirm deleting the shown agent; nothing is deleted here.
    Q_INVOKABLE void requestDelete();
    // Reads the stores again; the store signals call it.
    Q_INVOKABLE void refresh();
    QString storeNotice() const { return m_storeNotice; }
    void setStoreNotice(const QString& notice);

signals:
    void changed();
    void storeNoticeChanged();
    void sectionChanged();
    void memoryPaneChanged();
    void skillsPaneChanged();
    void chatModelChanged();
    // Launch the agent's engine in a new terminal in its home.
    void launchRequested();
    void deleteRequested();

private:
    // What follows the stores; compared so that only a real change is published.
    struct Values {
        bool hasHomeTabs = false;
        int workingCount = 0;
        int memoryEntryCount = 0;
        int skillCount = 0;
        bool isAvailable = true;
        bool hasProbed = false;
        bool operator==(const Values&) const = default;
    };
    Values read() const;
    AgentAvailability& availability() const;

    Environment m_env;
    std::optional<Profile> m_profile;
    Workspace m_home;
    Values m_values;
    AgentSectionSegments m_segments;
    InstallLineModel m_installLine;
    MemoryPaneModel* m_memoryPane = nullptr;
    AgentSkillsModel* m_skillsPane = nullptr;
    QPointer<QObject> m_chatModel;
    QString m_storeNotice;
};

} // namespace qv
