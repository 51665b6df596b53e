#include "AgentProfileStore.h"

#include "telemetry/analytics/Analytics.h"

namespace qv {

AgentProfileStore::AgentProfileStore(const QString& filePath, QObject* parent)
    : QObject(parent)
    , m_file{QUrl::fromLocalFile(filePath), QStringLiteral("agents")}
{
    JSONStoreLoad<AgentProfile> load = m_file.loadArrayMeasured<AgentProfile>();
    m_profiles = std::move(load.elements);
    m_lastPersistenceError = load.problem;
    // The damaged file is still in place and is the only copy of the agents: keep it.
    m_readOnly = load.problem.has_value() && !load.backupURL.has_value();
    if (load.problem) {
        const QString kept = load.backupURL
            ? QStringLiteral("; the original is kept at ") + load.backupURL->toLocalFile() + QLatin1Char('.')
            : QStringLiteral(". ") + QString::fromUtf8(readOnlyMessage);
        if (load.skipped > 0)
            m_loadNotice = (load.skipped == 1 ? QStringLiteral("1 agent couldn't be read")
                                              : QStringLiteral("%1 agents couldn't be read").arg(load.skipped))
                + kept;
        else
            m_loadNotice = m_file.url.fileName() + QStringLiteral(" couldn't be read") + kept;
    }
}

QString AgentProfileStore::notice() const
{
    QStringList parts;
    if (!m_loadNotice.isEmpty())
        parts << m_loadNotice;
    // A read-only store's refusals repeat what the load already said.
    if (m_lastSaveFailure && !m_readOnly && m_lastPersistenceError)
        parts << *m_lastPersistenceError;
    return parts.join(QLatin1Char(' '));
}

void AgentProfileStore::setProfiles(const QList<AgentProfile>& profiles)
{
    if (m_profiles == profiles)
        return;
    m_profiles = profiles;
    emit profilesChanged();
}

void AgentProfileStore::setLastPersistenceError(const std::optional<QString>& message)
{
    if (m_lastPersistenceError == message)
        return;
    m_lastPersistenceError = message;
    emit lastPersistenceErrorChanged();
}

qsizetype AgentProfileStore::indexOf(const QUuid& id) const
{
    for (qsizetype i = 0; i < m_profiles.size(); ++i) {
        if (m_profiles.at(i).id == id)
            return i;
    }
    return -1;
}

std::optional<AgentProfile> AgentProfileStore::lookUpProfile(const QUuid& id) const
{
    const qsizetype index = indexOf(id);
    if (index < 0)
        return std::nullopt;
    return m_profiles.at(index);
}

std::optional<AgentProfile> AgentProfileStore::createProfile(const QString& name, CodingAgent engine, const QString& brief)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    AgentProfile profile(QUuid::createUuid(), trimmed);
    profile.engine = engine;
    profile.brief = brief;
    profile.createdAt = QDateTime::currentDateTimeUtc();
    m_profiles.append(profile);
    emit profilesChanged();
    save();
    Analytics::capture(AnalyticsEvent::agentCreated, {{QStringLiteral("engine"), AnalyticsValue::string(engine.rawValue())}});
    return profile;
}

bool AgentProfileStore::updateProfile(const AgentProfile& profile)
{
    const qsizetype index = indexOf(profile.id);
    if (index < 0)
        return false;
    const QString trimmed = profile.name.trimmed();
    if (trimmed.isEmpty())
        return false;
    AgentProfile stored = profile;
    stored.name = trimmed;
    if (m_profiles.at(index) != stored) {
        m_profiles[index] = std::move(stored);
        emit profilesChanged();
    }
    return save();
}

bool AgentProfileStore::save() { return write(m_profiles); }

bool AgentProfileStore::commitProfiles(const QList<AgentProfile>& profiles)
{
    if (!write(profiles))
        return false;
    setProfiles(profiles);
    return true;
}

bool AgentProfileStore::write(const QList<AgentProfile>& profiles)
{
    if (m_readOnly) {
        m_lastSaveFailure = QString::fromUtf8(readOnlyMessage);
        setLastPersistenceError(m_lastSaveFailure);
        return false;
    }
    // Owner-only: the briefs are the user's instructions to their agents.
    const auto written = m_file.saveMeasured(profiles, true);
    if (written) {
        m_lastSaveFailure.reset();
        setLastPersistenceError(std::nullopt);
    } else {
        m_lastSaveFailure = written.error().message;
        setLastPersistenceError(QString::fromUtf8(saveFailedPrefix) + written.error().message);
    }
    return written.has_value();
}

} // namespace qv
