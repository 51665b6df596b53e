#include "SidebarAgentsModel.h"

#include "chat/ChatEngineProfile.h"

namespace qv {

namespace {

const QList<QByteArray> kRoles{"name",       "engine",      "engineName", "installed",   "runningCount",
                               "isSelected", "isDimmed",    "hasChatMode", "tooltip",    "hoverActionText"};

} // namespace

SidebarAgentsModel::SidebarAgentsModel(QObject* parent)
    : KeyedRowsModel(kRoles, parent)
{
}

bool SidebarAgentsModel::hasChatMode(CodingAgent engine)
{
    return ChatEngineProfile::forAgent(engine).has_value();
}

QString SidebarAgentsModel::tooltip(CodingAgent engine, bool installed)
{
    QString text = QStringLiteral("Powered by ") + engine.displayName();
    if (!installed)
        text += QStringLiteral(" \u2014 not installed");
    return text;
}

QString SidebarAgentsModel::hoverActionText(const AgentProfileSummary& profile)
{
    return (hasChatMode(profile.engine) ? QStringLiteral("New chat with ") : QStringLiteral("Launch ")) + profile.name;
}

void SidebarAgentsModel::setAvailability(Availability availability)
{
    m_availability = std::move(availability);
    publish();
}

void SidebarAgentsModel::setProfiles(QList<AgentProfileSummary> profiles)
{
    m_profiles = std::move(profiles);
    publish();
}

void SidebarAgentsModel::setRunningCounts(QHash<QUuid, int> counts)
{
    if (m_counts == counts)
        return;
    m_counts = std::move(counts);
    publish();
}

void SidebarAgentsModel::setSelectedAgentID(const QString& id)
{
    if (m_selectedID == id)
        return;
    m_selectedID = id;
    publish();
}

void SidebarAgentsModel::setDimmed(bool dimmed)
{
    if (m_dimmed == dimmed)
        return;
    m_dimmed = dimmed;
    publish();
}

void SidebarAgentsModel::publish()
{
    QList<QVariantMap> rows;
    rows.reserve(m_profiles.size());
    // Compared as ids: the window stores the selection in upper case, the rows' keys are lower.
    const QUuid selected = QUuid::fromString(m_selectedID);
    for (const AgentProfileSummary& profile : std::as_const(m_profiles)) {
        const QString id = profile.id.toString(QUuid::WithoutBraces);
        // The plain shell is always there.
        const bool installed = !m_availability || profile.engine.value() == CodingAgent::shell
            || m_availability(profile.engine);
        rows.append(QVariantMap{
            {QStringLiteral("key"), id},
            {QStringLiteral("name"), profile.name},
            {QStringLiteral("engine"), profile.engine.rawValue()},
            {QStringLiteral("engineName"), profile.engine.displayName()},
            {QStringLiteral("installed"), installed},
            {QStringLiteral("runningCount"), m_counts.value(profile.id, 0)},
            {QStringLiteral("isSelected"), !selected.isNull() && selected == profile.id},
            {QStringLiteral("isDimmed"), m_dimmed},
            {QStringLiteral("hasChatMode"), hasChatMode(profile.engine)},
            {QStringLiteral("tooltip"), tooltip(profile.engine, installed)},
            {QStringLiteral("hoverActionText"), hoverActionText(profile)},
        });
    }
    setRows(rows);
}

} // namespace qv
