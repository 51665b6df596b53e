#include "panes/store/PaneAnalytics.h"

#include "telemetry/analytics/Analytics.h"

namespace qv {

void trackPaneOpened(PaneKind kind, std::optional<CodingAgent> agent)
{
    AnalyticsProperties properties{{QStringLiteral("kind"), AnalyticsValue::string(rawValue(kind))}};
    if (agent)
        properties.insert(QStringLiteral("agent"), AnalyticsValue::string(agent->rawValue()));
    Analytics::capture(AnalyticsEvent::paneOpened, properties);
}

void trackPaneClosed(PaneKind kind)
{
    Analytics::capture(AnalyticsEvent::paneClosed, {{QStringLiteral("kind"), AnalyticsValue::string(rawValue(kind))}});
}

} // namespace qv
