// Any text and any numbers must give telemetry lines that parse as JSON and read back as
// what was written.
#include "support/FuzzInput.h"
#include "telemetry/PerfSink.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdint>

using namespace qv;
using qv::fuzz::require;
using qv::fuzz::take;

namespace {

// The text as a JSON reader gives it back: lone surrogates replaced.
QString repaired(const QString& s)
{
    QString out = s;
    for (qsizetype i = 0; i < out.size(); ++i) {
        if (out[i].isHighSurrogate() && i + 1 < out.size() && out[i + 1].isLowSurrogate())
            ++i;
        else if (out[i].isSurrogate())
            out[i] = QChar(0xFFFD);
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto index = take<uint16_t>(data, size);
    const auto number = take<double>(data, size);
    const auto integer = take<int64_t>(data, size);
    const auto split = take<uint8_t>(data, size);

    const QString text = QString(reinterpret_cast<const QChar*>(data), qsizetype(size / 2));

    // The escaped text inside quotation marks is one JSON string equal to the text.
    const QString escaped = PerfSink::jsonEscape(text);
    QByteArray utf8;
    PerfSink::appendJsonEscaped(utf8, text);
    require(utf8 == escaped.toUtf8());
    QJsonParseError error{};
    const QJsonArray array = QJsonDocument::fromJson("[\"" + utf8 + "\"]", &error).array();
    require(error.error == QJsonParseError::NoError);
    // Qt's reader drops a U+FEFF that opens a string without escapes, taking it for a
    // byte-order mark; the line itself holds it.
    const QString expected = repaired(text);
    const QString read = array.at(0).toString();
    require(array.size() == 1 && (read == expected || (expected.startsWith(QChar(0xFEFF)) && read == expected.mid(1))));

    // A row with the text split into an attribute key and value, and the fuzzed numbers.
    const qsizetype cut = text.isEmpty() ? 0 : split % (text.size() + 1);
    PerfSink::Row row;
    row.kind = (integer & 1) ? PerfSink::Kind::interval : PerfSink::Kind::event;
    row.signpostIndex = index;
    row.uptimeNs = uint64_t(integer);
    if (integer & 2)
        row.ms = number;
    row.attrs = PerfAttrs{{text.left(cut), text.mid(cut)}, {QStringLiteral("d"), number},
                          {QStringLiteral("i"), integer}, {text, bool(split & 1)}};
    const QByteArray line = PerfSink::encodeRow(row, uint64_t(integer) ^ 0x5555);
    require(!line.contains('\n'));
    const QJsonDocument doc = QJsonDocument::fromJson(line, &error);
    require(error.error == QJsonParseError::NoError && doc.isObject());
    const QJsonObject object = doc.object();
    require(object.value(QStringLiteral("q")).isDouble() && object.value(QStringLiteral("a")).isObject());

    // The sample line with every number fuzzed.
    PerfSample sample;
    sample.cpuPercent = number;
    sample.wakeupsPerSecond = -number;
    sample.pageFaultsPerSecond = number * 1e10;
    sample.residentBytes = uint64_t(integer);
    sample.threads = integer;
    const QByteArray sampleLine = PerfSink::sampleLine(
        sample, {{text, number}}, {{text.left(cut), number}, {text.mid(cut), -number}},
        PerfFrameStats{number, integer, number, -number, number, number, integer}, integer, number, uint64_t(integer));
    require(!sampleLine.contains('\n'));
    QJsonDocument::fromJson(sampleLine, &error);
    require(error.error == QJsonParseError::NoError);
    return 0;
}
