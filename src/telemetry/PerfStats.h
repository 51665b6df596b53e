#pragma once

#include "PerfLock.h"
#include "base/Expected.h"

#include <QJsonObject>
#include <QString>

#include <array>
#include <cstdint>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace qv {

// Duration statistics per signpost: count, total, longest, latest and a histogram of 40
// half-octave buckets from 0.05 ms, from which percentiles are estimated without keeping
// samples. One process-wide instance; tests may make their own.
class PerfStats {
public:
    static constexpr int kBucketCount = 40;
    static constexpr double kBaseMs = 0.05;

    struct Summary {
        QString name;
        int64_t count = 0;
        double totalMs = 0;
        double maxMs = 0;
        double p50Ms = 0;
        double p95Ms = 0;
        double p99Ms = 0;
        double lastMs = 0;

        bool operator==(const Summary&) const = default;
        QJsonObject toJson() const;
        static Expected<Summary, QString> fromJson(const QJsonObject& object);
    };

    PerfStats() = default;
    PerfStats(const PerfStats&) = delete;
    PerfStats& operator=(const PerfStats&) = delete;

    static PerfStats& shared();

    // Bucket 0 holds everything up to 0.05 * sqrt(2) ms; bucket b holds
    // [0.05 * 2^(b/2), 0.05 * 2^((b+1)/2)); bucket 39 everything from about 37 s up.
    static int bucketIndex(double ms);
    // The geometric middle of a bucket.
    static double bucketMiddleMs(int bucket);

    void record(uint16_t signpost, double ms);

    // One summary per signpost that has recorded anything, largest total first.
    std::vector<Summary> summaries() const;

private:
    struct Entry {
        int64_t count = 0;
        double totalMs = 0;
        double maxMs = 0;
        double lastMs = 0;
        std::array<int32_t, kBucketCount> buckets{};

        void record(double ms, int bucket);
        double percentile(double q) const;
    };

    mutable PerfLock m_lock;
    std::unordered_map<uint16_t, Entry> m_entries;
};

} // namespace qv
