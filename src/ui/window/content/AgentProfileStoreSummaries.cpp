/*
 * Presents the whole-profile store to the window as summaries and turns the window's edits into
 * commits of the whole list. Reads go straight to the store, and nothing is cached here. A summary
 * edit is merged into the stored profile and passed through updateAgentProfile, so both kinds of
 * update share one set of checks. Updates and removals commit an edited copy, while creation lets
 * the store act first and puts the old list back if the save failed. The store is held by
 * reference and must outlive this object.
 */
#include "ui/window/content/AgentProfileStoreSummaries.h"

#include "agents/profiles/AgentProfileStore.h"

namespace qv {

AgentProfileStoreSummaries::AgentProfileStoreSummaries(AgentProfileStore& store, QObject* parent)
    : AgentProfileStoreInterface(parent), m_store(store)
{
    connect(&store, &AgentProfileStore::profilesChanged, this, &AgentProfileStoreInterface::profilesChanged);
    connect(&store, &AgentProfileStore::lastPersistenceErrorChanged, this, &AgentProfileStoreInterface::storeNoticeChanged);
}

QString AgentProfileStoreSummaries::storeNotice() const { return m_store.notice(); }

AgentProfileSummary AgentProfileStoreSummaries::summaryOf(const AgentProfile& profile)
{
    return AgentProfileSummary{profile.id, profile.name, profile.engine, profile.brief, profile.allowAgentScheduling};
}

QList<AgentProfileSummary> AgentProfileStoreSummaries::profiles() const
{
    QList<AgentProfileSummary> out;
    out.reserve(m_store.profiles().size());
    for (const AgentProfile& profile : m_store.profiles())
        out.append(summaryOf(profile));
    return out;
}

QList<AgentProfile> AgentProfileStoreSummaries::agentProfiles() const
{
    return m_store.profiles();
}

std::optional<AgentProfile> AgentProfileStoreSummaries::agentProfile(const QUuid& id) const
{
    return m_store.lookUpProfile(id);
}

std::optional<AgentProfileSummary> AgentProfileStoreSummaries::lookUpProfile(const QUuid& id) const
{
    const std::optional<AgentProfile> profile = m_store.lookUpProfile(id);
    return profile ? std::optional(summaryOf(*profile)) : std::nullopt;
}

Expected<Ok, AgentProfileSaveError> AgentProfileStoreSummaries::updateProfile(const AgentProfileSummary& summary)
{
    // Starts from the stored profile so that fields a summary does not carry, such as
    // memoryBudget, survive the edit.
    std::optional<AgentProfile> profile = m_store.lookUpProfile(summary.id);
    // The bare profile is passed on just to be refused there: a blank name gives emptyName, any
    // other gives unknownAgent.
    if (!profile)
        return updateAgentProfile(AgentProfile(summary.id, summary.name));
    profile->name = summary.name;
    profile->engine = summary.engine;
    profile->brief = summary.brief;
    profile->allowAgentScheduling = summary.allowAgentScheduling;
    return updateAgentProfile(*profile);
}

Expected<Ok, AgentProfileSaveError> AgentProfileStoreSummaries::updateAgentProfile(const AgentProfile& profile)
{
    if (profile.name.trimmed().isEmpty())
        return unexpected(AgentProfileSaveError{AgentProfileSaveError::Kind::emptyName, {}});
    if (!m_store.lookUpProfile(profile.id))
        return unexpected(AgentProfileSaveError{AgentProfileSaveError::Kind::unknownAgent, {}});
    // Written before anything is published: the settings draft follows the stored list,
    // and an edit published and then taken back would be merged away from the draft.
    QList<AgentProfile> next = m_store.profiles();
    // Replaces the first entry with the id in its place, so the order of the list stays the same.
    for (AgentProfile& stored : next) {
        if (stored.id == profile.id) {
            stored = profile;
            stored.name = profile.name.trimmed();
            break;
        }
    }
    if (!m_store.commitProfiles(next))
        return unexpected(AgentProfileSaveError{AgentProfileSaveError::Kind::saveFailed,
                                                m_store.lastSaveFailure().value_or(QString())});
    return Ok{};
}

std::optional<QString> AgentProfileStoreSummaries::removeProfile(const QUuid& id)
{
    // Edits a copy, and an id that is not in the list still commits the unchanged list.
    QList<AgentProfile> next = m_store.profiles();
    next.removeIf([&id](const AgentProfile& profile) { return profile.id == id; });
    if (m_store.commitProfiles(next))
        return std::nullopt;
    // No value means success to the caller, so a failure has to return some text even when the
    // store gives no reason.
    return m_store.lastPersistenceError().value_or(QString::fromUtf8(AgentProfileStore::saveFailedPrefix));
}

Expected<AgentProfileSummary, AgentProfileSaveError> AgentProfileStoreSummaries::createProfile(const QString& name,
                                                                                           CodingAgent engine,
                                                                                           const QString& brief)
{
    if (name.trimmed().isEmpty())
        return unexpected(AgentProfileSaveError{AgentProfileSaveError::Kind::emptyName, {}});
    // Taken before the store adds the agent, as it is the way back when the save fails.
    const QList<AgentProfile> before = m_store.profiles();
    const std::optional<AgentProfile> made = m_store.createProfile(name, engine, brief);
    if (!made)
        return unexpected(AgentProfileSaveError{AgentProfileSaveError::Kind::emptyName, {}});
    if (m_store.lastSaveFailure()) {
        // Copied out before setProfiles runs, so the error returned is the one from this creation
        // whatever that call does to the store's last failure.
        const QString failure = *m_store.lastSaveFailure();
        // An agent that is not on disk would be gone after a restart, and a second try
        // would make it twice: the editor keeps the form instead.
        m_store.setProfiles(before);
        return unexpected(AgentProfileSaveError{AgentProfileSaveError::Kind::saveFailed, failure});
    }
    return summaryOf(*made);
}

} // namespace qv
