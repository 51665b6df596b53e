#pragma once

#include "ui/kit/KeyedRowsModel.h"
#include "ui/window/content/AgentProfileSummary.h"

#include <QHash>
#include <QList>
#include <QUuid>

#include <functional>

namespace qv {

// The agent-mode sidebar list: one row per standing agent in the profile store's order,
// none left out. A finished probe, a session's activity, a chat's status, the selection or
// the route updates the rows and roles they touch and never resets the list.
class SidebarAgentsModel : public KeyedRowsModel {
    Q_OBJECT
public:
    // Role names, besides "key" (the profile id without braces):
    // name, engine (the engine's raw value), engineName (its display name), installed,
    // runningCount, isSelected, isDimmed (the route is not the agent route), hasChatMode
    // (the engine runs chat turns), tooltip ("Powered by …", " — not installed" when it is
    // not), hoverActionText ("New chat with …" or "Launch …").
    using Availability = std::function<bool(CodingAgent)>;

    explicit SidebarAgentsModel(QObject* parent = nullptr);

    // Until one is given every tool counts as installed, as before the first probe.
    void setAvailability(Availability availability);
    void setProfiles(QList<AgentProfileSummary> profiles);
    const QList<AgentProfileSummary>& profiles() const { return m_profiles; }
    void setRunningCounts(QHash<QUuid, int> counts);
    void setSelectedAgentID(const QString& id);
    void setDimmed(bool dimmed);
    // The availability answered differently (a probe finished).
    void availabilityChanged() { publish(); }

    static QString tooltip(CodingAgent engine, bool installed);
    static QString hoverActionText(const AgentProfileSummary& profile);
    static bool hasChatMode(CodingAgent engine);

private:
    void publish();

    Availability m_availability;
    QList<AgentProfileSummary> m_profiles;
    QHash<QUuid, int> m_counts;
    QString m_selectedID;
    bool m_dimmed = false;
};

} // namespace qv
