// The text of telemetry lines.
#include "PerfSink.h"

#include "PerfClock.h"
#include "PerfLevel.h"
#include "PerfNumbers.h"
#include "PerfSignpostID.h"
#include "base/AppFlavor.h"
#include "base/BundleSettings.h"

#include <QStringDecoder>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <unistd.h>

namespace qv {

namespace {

void appendString(QByteArray& out, QStringView text)
{
    out.append('"');
    PerfSink::appendJsonEscaped(out, text);
    out.append('"');
}

// Starts with a comma, so it can only follow an earlier member. The key is not escaped and must be
// plain text.
void appendKey(QByteArray& out, const char* key)
{
    out.append(",\"");
    out.append(key);
    out.append("\":");
}

// Picks the JSON form from the type held. The last branch takes whatever type is not named above
// it and writes its truth value, so a new alternative in the variant needs a branch of its own.
void appendAttrValue(QByteArray& out, const PerfAttrs::Value& value)
{
    std::visit([&](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, int64_t>)
            PerfNumber::appendInteger(out, v);
        else if constexpr (std::is_same_v<T, double>)
            PerfNumber::appendDouble(out, v); // not rounded; non-finite values become 0.0
        else if constexpr (std::is_same_v<T, QString>)
            appendString(out, v);
        else
            out.append(v ? "true" : "false");
    }, value.storage());
}

} // namespace

// Escapes and converts UTF-16 to UTF-8 in a single pass, appending to what `out` already holds.
void PerfSink::appendJsonEscaped(QByteArray& out, QStringView text)
{
    static constexpr char hex[] = "0123456789abcdef";
    const qsizetype n = text.size();
    const char16_t* p = text.utf16();
    // Room for the worst case, six bytes per code unit ("\u001f"), written through a pointer.
    const qsizetype start = out.size();
    out.resize(start + n * 6);
    char* d = out.data() + start;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = p[i];
        if (u < 0x80) {
            // Printable ASCII is the common case and is copied as one byte. 0x7F also passes here,
            // since JSON requires escapes only below 0x20.
            if (u >= 0x20 && u != u'"' && u != u'\\') {
                *d++ = char(u);
                continue;
            }
            *d++ = '\\';
            switch (u) {
            case u'"': *d++ = '"'; break;
            case u'\\': *d++ = '\\'; break;
            case u'\n': *d++ = 'n'; break;
            case u'\r': *d++ = 'r'; break;
            case u'\t': *d++ = 't'; break;
            default:
                *d++ = 'u';
                *d++ = '0';
                *d++ = '0';
                *d++ = hex[u >> 4];
                *d++ = hex[u & 0xF];
            }
            continue;
        }
        char32_t c = u;
        // The bound on i + 1 keeps a high surrogate at the very end from reading past the text. A
        // proper pair uses up two units, hence the extra step: D83D DE00 becomes U+1F600 and is
        // written as F0 9F 98 80.
        if (QChar::isHighSurrogate(u) && i + 1 < n && QChar::isLowSurrogate(p[i + 1])) {
            c = QChar::surrogateToUcs4(u, p[i + 1]);
            ++i;
        } else if (QChar::isSurrogate(u)) {
            c = 0xFFFD; // a lone surrogate is no Unicode scalar
        }
        // The UTF-8 length follows from the size of the scalar. U+00E9 takes two bytes: 0xC0 | 3 =
        // C3, then 0x80 | 0x29 = A9. The replacement U+FFFD takes three.
        if (c < 0x800) {
            *d++ = char(0xC0 | (c >> 6));
            *d++ = char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            *d++ = char(0xE0 | (c >> 12));
            *d++ = char(0x80 | ((c >> 6) & 0x3F));
            *d++ = char(0x80 | (c & 0x3F));
        } else {
            *d++ = char(0xF0 | (c >> 18));
            *d++ = char(0x80 | ((c >> 12) & 0x3F));
            *d++ = char(0x80 | ((c >> 6) & 0x3F));
            *d++ = char(0x80 | (c & 0x3F));
        }
    }
    // Cuts off the unused room. For three units such as a, a quotation mark and é, 18 bytes were
    // set aside and 1 + 2 + 2 = 5 are kept.
    out.resize(d - out.constData());
}

// Goes through the byte version and decodes its result, so both forms follow the same escaping
// rules.
QString PerfSink::jsonEscape(QStringView text)
{
    QByteArray out;
    out.reserve(text.size() + 8);
    appendJsonEscaped(out, text);
    // QString::fromUtf8 would drop a leading U+FEFF as a byte-order mark; it is text here.
    QStringDecoder decode(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
    return decode(out);
}

void PerfSink::appendRow(QByteArray& out, const Row& row, uint64_t sequence)
{
    // The numbers passed with the literals are their lengths in bytes, {"k":" being 6. A changed
    // literal needs a changed length, or the line is cut short or runs into the terminator.
    out.append("{\"k\":\"", 6);
    out.append(char(row.kind));
    out.append("\",\"n\":\"", 7);
    // An index outside the table is written as "perf.unknown". The name skips escaping because the
    // table's names hold neither quotation marks nor reverse solidi.
    out.append(perfSignpostNameText(row.signpostIndex));
    out.append("\",\"u\":", 6);
    PerfNumber::appendUnsigned(out, row.uptimeNs);
    out.append(",\"q\":", 5);
    PerfNumber::appendUnsigned(out, sequence);
    // Without a duration the member "d" is left out, so a reader can tell no duration from a
    // duration of zero.
    if (row.ms) {
        out.append(",\"d\":", 5);
        PerfNumber::appendDouble(out, PerfNumber::rounded(*row.ms, 4));
    }
    // An empty list writes no "a" at all. The pairs keep their stored order, and a key that occurs
    // twice would be written twice, as nothing here merges them.
    if (!row.attrs.isEmpty()) {
        out.append(",\"a\":{", 6);
        bool first = true;
        for (const auto& [key, value] : row.attrs.pairs) {
            if (!first)
                out.append(',');
            first = false;
            appendString(out, key);
            out.append(':');
            appendAttrValue(out, value);
        }
        out.append('}');
    }
    out.append('}');
}

QByteArray PerfSink::encodeRow(const Row& row, uint64_t sequence)
{
    QByteArray out;
    out.reserve(128);
    appendRow(out, row, sequence);
    return out;
}

std::optional<QString> PerfSink::gitSHA(const BundleSettings& bundle)
{
    // getenv() returns null only for an unset variable, so a variable set to nothing still wins
    // over the bundle's text.
    if (const char* git = std::getenv("QVONE_GIT_SHA"))
        return QString::fromUtf8(git);
    return bundle.text(QStringLiteral("QVOneGitSHA"));
}

PerfSink::HeaderFacts PerfSink::HeaderFacts::current()
{
    return current(BundleSettings::main());
}

PerfSink::HeaderFacts PerfSink::HeaderFacts::current(const BundleSettings& bundle)
{
    const AppFlavor flavor = AppFlavor::current();
    HeaderFacts f;
    f.pid = ::getpid();
    f.flavor = flavor.rawValue();
    f.app = flavor.windowTitle();
    f.version = bundle.text(QStringLiteral("CFBundleShortVersionString")).value_or(QStringLiteral("dev"));
    f.level = Perf::level();
    f.git = gitSHA(bundle).value_or(QString());
    f.startedAt = Perf::processStart();
    f.machine = PerfMachine::current();
    return f;
}

QByteArray PerfSink::headerLine()
{
    return headerLine(HeaderFacts::current());
}

// Puts the line together from the given facts alone, without asking the process for anything, so
// equal facts give equal text. The texts among the facts go through appendString() because they
// may hold characters that need escaping.
QByteArray PerfSink::headerLine(const HeaderFacts& f)
{
    QByteArray out;
    out.reserve(320);
    out.append("{\"k\":\"h\",\"schema\":1,\"pid\":");
    PerfNumber::appendInteger(out, f.pid);
    out.append(",\"flavor\":");
    appendString(out, f.flavor);
    out.append(",\"app\":");
    appendString(out, f.app);
    out.append(",\"version\":");
    appendString(out, f.version);
    out.append(",\"build\":\"release\",\"level\":");
    PerfNumber::appendInteger(out, f.level);
    out.append(",\"git\":");
    appendString(out, f.git);
    out.append(",\"startedAt\":\"");
    // The quoted T and Z are literal letters, so the conversion to UTC has to come first for the Z
    // to be true: 14:00 at two hours ahead of UTC is written as 12:00:00Z.
    out.append(f.startedAt.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'")).toLatin1());
    out.append("\",\"machine\":{\"model\":");
    appendString(out, f.machine.model);
    out.append(",\"cores\":");
    PerfNumber::appendInteger(out, f.machine.cores);
    out.append(",\"performanceCores\":");
    PerfNumber::appendInteger(out, f.machine.performanceCores);
    out.append(",\"memoryGB\":");
    // Shifting by 30 divides by 2^30 and drops the remainder: 17179869184 bytes gives 16, and one
    // byte less gives 15.
    PerfNumber::appendUnsigned(out, f.machine.memoryBytes >> 30);
    out.append(",\"os\":");
    appendString(out, f.machine.os);
    // Closes the machine object and then the line's own.
    out.append("}}");
    return out;
}

// The result begins with a comma so that it can be appended straight after another member, for
// example ,"rates":{"x":0.5,"y":1.5}. An empty list adds nothing to the line, not even an empty
// object. The names inside are escaped, unlike the key.
QByteArray PerfSink::jsonObjectField(const char* key, const std::vector<std::pair<QString, double>>& pairs)
{
    if (pairs.empty())
        return {};
    QByteArray out;
    out.append(",\"");
    out.append(key);
    out.append("\":{");
    bool first = true;
    for (const auto& [name, value] : pairs) {
        if (!first)
            out.append(',');
        first = false;
        appendString(out, name);
        out.append(':');
        PerfNumber::appendDouble(out, PerfNumber::rounded(value, 1));
    }
    out.append('}');
    return out;
}

// Builds a whole line in a fixed order. It shares "k", "n" and "u" with the rows of appendRow()
// but has no sequence number, and its time is the caller's reading, not one taken here.
QByteArray PerfSink::sampleLine(const PerfSample& s, const QMap<QString, double>& rates,
                                const QMap<QString, double>& bodies,
                                const std::optional<PerfFrameStats>& frames, int64_t hangCount,
                                double hangWorstMs, uint64_t uptimeNs)
{
    QByteArray out;
    out.reserve(512);
    out.append("{\"k\":\"s\",\"n\":");
    appendString(out, Perf::signpostName(rawValue(PerfSignpostID::sampleTick)));
    appendKey(out, "u");
    PerfNumber::appendUnsigned(out, uptimeNs);
    appendKey(out, "cpu");
    PerfNumber::appendDouble(out, PerfNumber::rounded(s.cpuPercent, 1));
    appendKey(out, "rss");
    PerfNumber::appendUnsigned(out, s.residentBytes);
    appendKey(out, "footprint");
    PerfNumber::appendUnsigned(out, s.footprintBytes);
    appendKey(out, "threads");
    PerfNumber::appendInteger(out, s.threads);
    appendKey(out, "wakeups");
    PerfNumber::appendWhole(out, s.wakeupsPerSecond);
    appendKey(out, "samplerWakeups");
    PerfNumber::appendWhole(out, s.samplerWakeupsPerSecond);
    appendKey(out, "energyNJ");
    PerfNumber::appendWhole(out, s.energyNanojoulesPerSecond);
    appendKey(out, "csw");
    PerfNumber::appendWhole(out, s.contextSwitchesPerSecond);
    appendKey(out, "syscalls");
    // The two kinds of system call are added up and appear as one figure.
    PerfNumber::appendWhole(out, s.machSyscallsPerSecond + s.unixSyscallsPerSecond);
    appendKey(out, "faults");
    PerfNumber::appendWhole(out, s.pageFaultsPerSecond);
    // Without frame statistics all three frame members are missing, which a reader must not take
    // for zeros.
    if (frames) {
        appendKey(out, "frameP50");
        PerfNumber::appendDouble(out, PerfNumber::rounded(frames->p50Ms, 2));
        appendKey(out, "frameP95");
        PerfNumber::appendDouble(out, PerfNumber::rounded(frames->p95Ms, 2));
        appendKey(out, "framesDropped");
        PerfNumber::appendInteger(out, frames->dropped);
    }
    appendKey(out, "hangs");
    PerfNumber::appendInteger(out, hangCount);
    appendKey(out, "hangWorstMs");
    PerfNumber::appendWhole(out, hangWorstMs);

    using Pairs = std::vector<std::pair<QString, double>>;
    // A QMap is already in name order, which is the order of the rates.
    out.append(jsonObjectField("rates", Pairs(rates.keyValueBegin(), rates.keyValueEnd())));

    // Copied out of the map because its name order has to give way to an order by value.
    Pairs pairs(bodies.keyValueBegin(), bodies.keyValueEnd());
    // NaN is ordered last so the comparison stays a strict weak order whatever comes in.
    const auto order = [](double v) { return std::isnan(v) ? -HUGE_VAL : v; };
    // Largest value first. The stable sort keeps equal values in the map's name order, so a=1,
    // b=3, c=1 comes out as b, a, c and the same input gives the same line.
    std::stable_sort(pairs.begin(), pairs.end(),
                     [&](const auto& a, const auto& b) { return order(a.second) > order(b.second); });
    out.append(jsonObjectField("bodies", pairs));
    out.append('}');
    return out;
}

} // namespace qv
