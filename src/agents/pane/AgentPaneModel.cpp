#include "agents/pane/AgentPaneModel.h"

#include "agents/MemoryLedger.h"
#include "agents/memory/MemoryPaneModel.h"
#include "agents/skills/AgentSkillsModel.h"
#include "agents/mind/AgentMindStore.h"
#include "agents/pane/AgentHomeWorkspace.h"
#include "app/store/JSONCodec.h"
#include "chat/ChatEngineProfile.h"
#include "panes/store/SessionStore.h"
#include "telemetry/ModeSwitchTrace.h"
#include "telemetry/Perf.h"
#include "terminal/agents/AgentAvailability.h"

namespace qv {

AgentPaneModel::AgentPaneModel(Environment environment, QObject* parent)
    : QObject(parent), m_env(std::move(environment)), m_installLine(m_env.sleep)
{
    AgentAvailability* probe = &availability();
    connect(probe, &AgentAvailability::installedChanged, this, &AgentPaneModel::refresh);
    connect(probe, &AgentAvailability::hasProbedChanged, this, &AgentPaneModel::refresh);
    if (m_env.minds)
        connect(m_env.minds, &AgentMindStore::mindsChanged, this, &AgentPaneModel::refresh);
    if (m_env.sessions) {
        connect(m_env.sessions, &SessionStore::sessionsChanged, this, &AgentPaneModel::refresh);
        connect(m_env.sessions, &SessionStore::ledgerChanged, this, &AgentPaneModel::refresh);
        // A terminal's own change (its process ended) is announced before the store's
        // readers look again, so it is read on the next turn.
        connect(m_env.sessions, &SessionStore::willChange, this, &AgentPaneModel::refresh, Qt::QueuedConnection);
    }
    connect(&m_segments, &AgentSectionSegments::sectionChanged, this, [this] {
        emit sectionChanged();
        Perf::bodyEval("AgentPaneView");
        emit changed();
    });
    m_values = read();
}

AgentPaneModel::~AgentPaneModel() = default;

AgentAvailability& AgentPaneModel::availability() const
{
    return m_env.availability ? *m_env.availability : AgentAvailability::shared();
}

void AgentPaneModel::setProfile(const std::optional<Profile>& profile)
{
    if (profile == m_profile)
        return;
    m_profile = profile;
    const QString base = !m_env.homesBase.isEmpty() ? m_env.homesBase : m_env.minds ? m_env.minds->base() : QString();
    m_home = profile && !base.isEmpty() ? agentHomeWorkspace(base, profile->id, profile->name) : Workspace();
    m_installLine.setCommand(profile ? profile->engine.installHint().value_or(QString()) : QString());
    if (m_memoryPane && profile)
        m_memoryPane->setAgent(profile->id, profile->name, profile->memoryBudget);
    else if (!m_memoryPane)
        emit memoryPaneChanged(); // a reader that found none before the first agent looks again
    if (m_skillsPane && profile)
        m_skillsPane->setAgent(profile->id, profile->name);
    else if (!m_skillsPane)
        emit skillsPaneChanged();
    m_values = read();
    m_segments.setBadges({{AgentSection::memory, m_values.memoryEntryCount}, {AgentSection::skills, m_values.skillCount}});
    Perf::bodyEval("AgentPaneView");
    emit changed();
}

void AgentPaneModel::refresh()
{
    const Values values = read();
    if (values == m_values)
        return;
    m_values = values;
    m_segments.setBadges({{AgentSection::memory, values.memoryEntryCount}, {AgentSection::skills, values.skillCount}});
    Perf::bodyEval("AgentPaneView");
    emit changed();
}

AgentPaneModel::Values AgentPaneModel::read() const
{
    Values values;
    const AgentAvailability& probe = availability();
    values.hasProbed = probe.hasProbed();
    if (!m_profile)
        return values;
    const Profile& profile = *m_profile;
    values.isAvailable = probe.isAvailable(profile.engine);

    if (m_env.sessions && !m_home.path.isEmpty())
        values.hasHomeTabs = !m_env.sessions->ledger().tabs(m_home.id()).isEmpty();

    if (hasChatEngine()) {
        values.workingCount = m_env.activeChatCount ? m_env.activeChatCount(profile.id) : 0;
    } else if (m_env.sessions) {
        for (LiveTerminal* terminal : m_env.sessions->sessions())
            if (terminal->profileID() == profile.id && runningAgentName(*terminal))
                ++values.workingCount;
    }

    // An agent whose home was not loaded counts as an empty mind.
    if (m_env.minds) {
        const auto mind = m_env.minds->minds().constFind(profile.id);
        if (mind != m_env.minds->minds().cend()) {
            values.memoryEntryCount = int(MemoryLedger::parse(mind->memory).size() + MemoryLedger::parse(mind->user).size());
            values.skillCount = int(mind->skills.size());
        }
    }
    return values;
}

QObject* AgentPaneModel::memoryPaneObject()
{
    if (!m_memoryPane && m_env.minds && m_profile) {
        m_memoryPane = new MemoryPaneModel(m_env.minds, this);
        m_memoryPane->setAgent(m_profile->id, m_profile->name, m_profile->memoryBudget);
    }
    return m_memoryPane;
}

QObject* AgentPaneModel::skillsPaneObject()
{
    if (!m_skillsPane && m_env.minds && m_profile) {
        m_skillsPane = new AgentSkillsModel({m_env.minds, {}}, this);
        m_skillsPane->setAgent(m_profile->id, m_profile->name);
    }
    return m_skillsPane;
}

void AgentPaneModel::setChatModel(QObject* model)
{
    if (m_chatModel == model)
        return;
    m_chatModel = model;
    emit chatModelChanged();
}

QString AgentPaneModel::agentIDText() const
{
    return m_profile ? uuidText(m_profile->id) : QString();
}

bool AgentPaneModel::hasChatEngine() const
{
    if (m_env.hasChatEngine)
        return m_env.hasChatEngine(engine());
    return ChatEngineProfile::forAgent(engine()).has_value();
}

QString AgentPaneModel::engineLine() const
{
    QString line = QStringLiteral("Powered by ") + engineName();
    if (!m_values.hasProbed)
        return line;
    if (!m_values.isAvailable)
        line += QStringLiteral(" \u00b7 not installed");
    else if (!hasChatEngine())
        line += QStringLiteral(" \u00b7 terminal only");
    return line;
}

QString AgentPaneModel::workingText() const
{
    return QString::number(m_values.workingCount) + QStringLiteral(" working");
}

QString AgentPaneModel::chatsContent() const
{
    if (!m_values.isAvailable)
        return QStringLiteral("notice");
    return hasChatEngine() ? QStringLiteral("chat") : QStringLiteral("terminal");
}

bool AgentPaneModel::showsLaunchButton() const
{
    return m_profile && section() == AgentSection::chats && m_values.isAvailable && !hasChatEngine();
}

QString AgentPaneModel::launchHelp() const
{
    return QStringLiteral("Launch ") + engineName() + QStringLiteral(" in ") + agentName() + QStringLiteral("'s home");
}

QString AgentPaneModel::noticeTitle() const
{
    return agentName() + QStringLiteral(" is powered by ") + engineName() + QStringLiteral(", which isn't on this computer");
}

QString AgentPaneModel::noticeBody()
{
    return QStringLiteral("Install it, then relaunch Quorvantel One \u2014 engines are detected once per launch, through "
                          "the same login shell they run in. Or edit the agent and pick another engine.");
}

QString AgentPaneModel::terminalNotice() const
{
    return engineName() + QStringLiteral(" doesn't stream a chat yet, so ") + agentName()
        + QStringLiteral(" runs in a terminal \u2014 and only its brief reaches the session, not its memory or its "
                         "skills. Chats need Claude Code or Codex; edit the agent to switch.");
}

QString AgentPaneModel::idleTitle() const
{
    return agentName() + QStringLiteral(" isn't running");
}

QString AgentPaneModel::idleBody()
{
    return QStringLiteral("Launch it and it runs here, from its own home \u2014 no folder to pick.");
}

void AgentPaneModel::appeared()
{
    ModeSwitchTrace::markPhase(u"AgentPaneView.appear");
    availability().probe(false);
}

void AgentPaneModel::launch()
{
    if (m_profile)
        emit launchRequested();
}

void AgentPaneModel::requestDelete()
{
    if (m_profile)
        emit deleteRequested();
}

void AgentPaneModel::setStoreNotice(const QString& notice)
{
    if (notice == m_storeNotice)
        return;
    m_storeNotice = notice;
    emit storeNoticeChanged();
}

} // namespace qv
