#pragma once

#include "PerfAttrs.h"
#include "PerfFrameStats.h"
#include "PerfLock.h"
#include "PerfMachine.h"
#include "PerfQueue.h"
#include "PerfSample.h"

#include <QByteArray>
#include <QDateTime>
#include <QMap>
#include <QString>
#include <QStringView>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace qv {

class BundleSettings;

// The telemetry JSON Lines file: the text of every line, and the sink that writes them.
// Lines are built by hand, member by member in a fixed order with no white space, so the
// file can be read with any JSON reader and compared with plain text tools.
//
// Callers on any thread hand rows over with one short lock and an append; the sink's own
// queue encodes and writes them in batches, every 2 s or as soon as 512 rows wait. Memory
// and disk are bounded (20,000 waiting rows, 64 MiB per file, the 20 newest files of at
// most 7 days); at a bound rows are dropped and counted in "sink.dropped", never waited for.
// Nothing happens at all while the telemetry level is off.
class PerfSink {
public:
    // The one-letter code written as the member "k".
    enum class Kind : char {
        interval = 'i',
        event = 'e',
        sample = 's',   // also carries any pre-encoded line
        counters = 'c',
        header = 'h',
    };

    static constexpr uint16_t kPreEncodedIndex = 0xFFFF;

    // One measurement waiting to be written.
    struct Row {
        Kind kind = Kind::event;
        uint16_t signpostIndex = kPreEncodedIndex;
        uint64_t uptimeNs = 0;
        std::optional<double> ms;
        PerfAttrs attrs;
        // A complete UTF-8 line; when present it is written as it is.
        std::optional<QByteArray> raw;
    };

    // What the header line says; current() reads the running process.
    struct HeaderFacts {
        int64_t pid = 0;
        QString flavor;
        QString app;
        QString version;
        int64_t level = 0;
        QString git;
        QDateTime startedAt;
        PerfMachine machine;

        static HeaderFacts current();
        // The same with the given bundle settings in place of this binary's.
        static HeaderFacts current(const BundleSettings& bundle);
    };

    static constexpr int kEarlyDrainRows = 512;
    static constexpr int kRowBound = 20000;
    static constexpr int64_t kFileCapBytes = 0x3FFFFFF; // a batch is refused once the file exceeds this
    static constexpr int kKeptFiles = 20;
    static constexpr int64_t kMaxFileAgeSeconds = 604800;
    static constexpr std::chrono::milliseconds kFlushInterval{2000};

    // The rows waiting to be written. Every row it takes counts in "sink.events", every row
    // it refuses in "sink.dropped".
    class Buffer {
    public:
        enum class Outcome { queued, drain, refused };
        Outcome append(Row&& row);
        // Takes every row, leaving `spare` (emptied, its room kept) in their place, and
        // clears the pending drain.
        void takeAll(std::vector<Row>& spare);
        size_t size() const;

    private:
        mutable PerfLock m_lock;
        std::vector<Row> m_rows;
        bool m_drainPending = false;
    };

    PerfSink();
    ~PerfSink();
    PerfSink(const PerfSink&) = delete;
    PerfSink& operator=(const PerfSink&) = delete;

    static PerfSink& shared();

    // "QVONE_PERF_DIR" with a leading tilde expanded when set and not empty, else "perf" in
    // the flavour's data folder; none in the flavour that has no data folder.
    static std::optional<QString> directory();

    // The build's identifier: "QVONE_GIT_SHA" when set (even empty), else the bundle's
    // "QVOneGitSHA" text; none when neither holds one.
    static std::optional<QString> gitSHA(const BundleSettings& bundle);

    // Writes Perf::snapshot() as "snapshot.json" in the telemetry folder (0600, replaced
    // whole, so a reader sees the old or the new document) and gives its path. Nothing at
    // level 0, without a telemetry folder, when a figure is not a finite number (the old
    // file stays) or when the write fails.
    static std::optional<QString> writeSnapshot();

    // Creates this run's file (0600, in a 0700 folder), queues the header line, starts the
    // flush timer and prunes old files. Does nothing while the level is off or once a file has
    // been opened, closed or not.
    void open();
    void enqueue(Kind kind, uint16_t signpostIndex, std::optional<double> ms, PerfAttrs attrs);
    // The same, stamped with a clock reading the caller already took (an interval's end).
    void enqueueAt(uint64_t uptimeNs, Kind kind, uint16_t signpostIndex, std::optional<double> ms, PerfAttrs attrs);
    void enqueueLine(QByteArray line);
    // An asynchronous drain.
    void requestFlush();
    // A last synchronous drain, then the file is closed and the timer stopped. Rows handed
    // over later are never written.
    void close();
    // Waits until the work already handed to the sink's queue has run.
    void waitUntilIdle();

    // Where the file is (kept after close) and how many bytes went into it.
    std::optional<QString> path() const;
    int64_t bytes() const { return m_bytes.load(std::memory_order_relaxed); }

    // The line of an interval or event row, given its sequence number.
    static QByteArray encodeRow(const Row& row, uint64_t sequence);
    static void appendRow(QByteArray& out, const Row& row, uint64_t sequence);

    static QByteArray headerLine();
    static QByteArray headerLine(const HeaderFacts& facts);

    static QByteArray sampleLine(const PerfSample& sample, const QMap<QString, double>& rates,
                                 const QMap<QString, double>& bodies,
                                 const std::optional<PerfFrameStats>& frames, int64_t hangCount,
                                 double hangWorstMs, uint64_t uptimeNs);

    // JSON string content without the quotation marks. Valid JSON for any QString: quotation
    // marks, reverse solidi and controls are escaped, and a lone surrogate (which no Unicode
    // scalar can be) becomes U+FFFD.
    static QString jsonEscape(QStringView text);
    // The same, appended as UTF-8.
    static void appendJsonEscaped(QByteArray& out, QStringView text);

    // A comma and the member `key` whose value is the object of the pairs (numbers rounded
    // to 1 decimal); empty for an empty list. The key is written as given.
    static QByteArray jsonObjectField(const char* key, const std::vector<std::pair<QString, double>>& pairs);

    // Whether a file name is one of this sink's own: flavour-yyyyMMdd-HHmmss-pid.jsonl.
    static bool isOwnFileName(const QString& name);

private:
    void append(Row&& row, uint64_t uptimeNs);
    void drain();
    void reportDrop(int64_t rows, int reason, const QString& text);
    void pruneOldFiles();
    bool writeBatch(const QByteArray& text, int& error);

    Buffer m_buffer;
    std::vector<Row> m_spare;      // queue only
    int m_fd = -1;                 // queue only after the open
    uint64_t m_sequence = 0;       // queue only
    mutable std::mutex m_pathLock;
    std::optional<QString> m_path;
    std::atomic<int64_t> m_bytes{0};
    std::mutex m_warnedLock;
    std::set<int> m_warnedDrops;
    std::mutex m_openLock;         // held through open(); a file was opened once m_path is set
    // Declared last so it stops first: its tasks use every member above.
    PerfQueue m_queue;
};

} // namespace qv
