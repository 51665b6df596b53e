#pragma once

#include "PerfAttrs.h"
#include "PerfFrameStats.h"
#include "PerfMachine.h"
#include "PerfSample.h"

#include <QByteArray>
#include <QDateTime>
#include <QMap>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace qv {

// The telemetry JSON Lines file: the text of every line, and the sink that writes them.
// Lines are built by hand, member by member in a fixed order with no white space, so the
// file can be read with any JSON reader and compared with plain text tools.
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
    };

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
};

} // namespace qv
