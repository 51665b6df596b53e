#pragma once

#include "telemetry/analytics/AnalyticsBackend.h"

#include <QMutex>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>

namespace qv {

// Holds every call until a real backend is attached, then hands the held calls to it in the
// order they were made and forwards everything after.
//
// The hold is capped: a window that never becomes interactive must not grow memory without
// bound, so past `kMaxBuffered` held calls the oldest is dropped and counted.
class BufferingAnalyticsBackend final : public AnalyticsBackend {
public:
    static constexpr size_t kMaxBuffered = 1000;

    void identify(const QString& distinctID, const AnalyticsProperties& properties) override;
    void registerProperties(const AnalyticsProperties& superProperties) override;
    void group(const QString& type, const QString& key) override;
    void capture(const QString& event, const AnalyticsProperties& properties) override;
    void reset() override;

    // Replays the held calls into `backend` and makes it the target. Calls that arrive while
    // the replay runs are held and replayed in the next pass, so `backend` sees every call in
    // the order made and none directly before the held ones.
    void attach(std::shared_ptr<AnalyticsBackend> backend);

    size_t bufferedCount() const;
    // Held calls dropped because the hold was full.
    uint64_t droppedCount() const;

private:
    using HeldCall = std::function<void(AnalyticsBackend&)>;
    void perform(HeldCall call);

    mutable QMutex m_lock;
    std::deque<HeldCall> m_buffered;
    std::shared_ptr<AnalyticsBackend> m_target;
    uint64_t m_dropped = 0;
};

} // namespace qv
