#pragma once

#include "telemetry/analytics/AnalyticsValue.h"

#include <QString>

namespace qv {

// Where usage calls go. Backends may be called from any thread; each one says how it copes.
class AnalyticsBackend {
public:
    virtual ~AnalyticsBackend() = default;

    // The user from now on is `distinctID`, with these user properties.
    virtual void identify(const QString& distinctID, const AnalyticsProperties& properties) = 0;
    // Attach these properties to every later event.
    virtual void registerProperties(const AnalyticsProperties& superProperties) = 0;
    virtual void group(const QString& type, const QString& key) = 0;
    virtual void capture(const QString& event, const AnalyticsProperties& properties) = 0;
    // Forget the identified user and the registered properties.
    virtual void reset() = 0;
};

} // namespace qv
