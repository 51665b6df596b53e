#pragma once

#include "telemetry/analytics/AnalyticsBackend.h"

namespace qv {

// Drops every call: the backend of a build without an analytics key.
class NoopAnalyticsBackend final : public AnalyticsBackend {
public:
    void identify(const QString&, const AnalyticsProperties&) override {}
    void registerProperties(const AnalyticsProperties&) override {}
    void group(const QString&, const QString&) override {}
    void capture(const QString&, const AnalyticsProperties&) override {}
    void reset() override {}
};

} // namespace qv
