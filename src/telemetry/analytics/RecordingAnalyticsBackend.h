#pragma once

#include "telemetry/analytics/AnalyticsBackend.h"

#include <QList>
#include <QStringList>
#include <QMutex>

#include <cstdint>

namespace qv {

// Keeps every call in memory for inspection (tests, diagnostics). Its lists are read through
// copies, so callers on other threads never see a list mid-append.
class RecordingAnalyticsBackend final : public AnalyticsBackend {
public:
    struct IdentifyCall {
        QString distinctID;
        AnalyticsProperties properties;
        bool operator==(const IdentifyCall&) const = default;
    };
    struct GroupCall {
        QString type;
        QString key;
        bool operator==(const GroupCall&) const = default;
    };
    struct CaptureCall {
        QString event;
        AnalyticsProperties properties;
        bool operator==(const CaptureCall&) const = default;
    };

    void identify(const QString& distinctID, const AnalyticsProperties& properties) override;
    void registerProperties(const AnalyticsProperties& superProperties) override;
    void group(const QString& type, const QString& key) override;
    void capture(const QString& event, const AnalyticsProperties& properties) override;
    void reset() override;

    QList<IdentifyCall> identifies() const;
    QList<AnalyticsProperties> registrations() const;
    QList<GroupCall> groups() const;
    QList<CaptureCall> captures() const;
    int64_t resetCount() const;

    // Every call in arrival order, one word each ("identify", "register", "group",
    // "capture:<event>", "reset"), for checks that care how kinds interleave.
    QStringList journal() const;

private:
    mutable QMutex m_mutex;
    QList<IdentifyCall> m_identifies;
    QList<AnalyticsProperties> m_registrations;
    QList<GroupCall> m_groups;
    QList<CaptureCall> m_captures;
    int64_t m_resetCount = 0;
    QStringList m_journal;
};

} // namespace qv
