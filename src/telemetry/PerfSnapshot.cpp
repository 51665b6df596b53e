/*
 * Turns a snapshot into a JSON object and back under the same keys. Members that are optional in
 * the struct are left out when unset and read only when present. Reading carries on after a
 * failure: one PerfJsonReader gathers errors from plain members, nested types and the checks made
 * here, and the last step returns either the snapshot or the error.
 */
#include "PerfSnapshot.h"

#include "PerfJsonReader.h"

#include <QJsonArray>
#include <QRegularExpression>

namespace qv {

namespace {

// The Z in the pattern is quoted text, so without the conversion to UTC a local time would be
// labelled as UTC. Fractions are dropped: 12:00:00.750 is written as 12:00:00Z.
QString internetDate(const QDateTime& t)
{
    return t.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"));
}

std::optional<QDateTime> parseInternetDate(const QString& text)
{
    // Qt::ISODate also takes other shapes, such as a bare date or an offset, so the exact form is
    // checked first. The validity test after parsing then rejects impossible dates such as month
    // 13.
    static const QRegularExpression form(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}Z$"));
    if (!form.match(text).hasMatch())
        return std::nullopt;
    QDateTime t = QDateTime::fromString(text, Qt::ISODate);
    if (!t.isValid())
        return std::nullopt;
    return t.toUTC();
}

template <class T>
void readNested(PerfJsonReader& r, const char* key, T& out)
{
    auto v = T::fromJson(r.object(key));
    if (v)
        out = *v;
    else
        r.fail(QStringLiteral("\"%1\": %2").arg(QLatin1String(key), v.error()));
}

// Absent is fine; present must decode. (A failed decode fails the whole snapshot, so what
// is left in `out` then does not matter.)
template <class T>
void readNested(PerfJsonReader& r, const char* key, std::optional<T>& out)
{
    // emplace() returns a plain T&, so this calls the overload above and not itself.
    if (r.has(key))
        readNested(r, key, out.emplace());
}

} // namespace

QJsonObject PerfSnapshot::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("capturedAt"), internetDate(capturedAt));
    o.insert(QStringLiteral("uptimeMs"), uptimeMs);
    o.insert(QStringLiteral("flavor"), flavor);
    o.insert(QStringLiteral("build"), build);
    // Left out rather than written as null, because writeSnapshot takes a null for a number JSON
    // cannot hold and then writes no file.
    if (gitSHA)
        o.insert(QStringLiteral("gitSHA"), *gitSHA);
    o.insert(QStringLiteral("level"), qint64(level));
    o.insert(QStringLiteral("marks"), numberMapToJson(marks));
    if (sample)
        o.insert(QStringLiteral("sample"), sample->toJson());
    if (frames)
        o.insert(QStringLiteral("frames"), frames->toJson());
    o.insert(QStringLiteral("hangs"), hangs.toJson());
    o.insert(QStringLiteral("rates"), rates.toJson());
    QJsonArray list;
    for (const auto& s : intervals)
        list.append(s.toJson());
    o.insert(QStringLiteral("intervals"), list);
    if (sinkPath)
        o.insert(QStringLiteral("sinkPath"), *sinkPath);
    o.insert(QStringLiteral("sinkBytes"), qint64(sinkBytes));
    return o;
}

Expected<PerfSnapshot, QString> PerfSnapshot::fromJson(const QJsonObject& object)
{
    PerfJsonReader r(object);
    PerfSnapshot s;
    const QString captured = r.string("capturedAt");
    // Parsed only after a successful read, so a failed read is not also reported as a malformed
    // date.
    if (r.ok()) {
        if (auto t = parseInternetDate(captured))
            s.capturedAt = *t;
        else
            r.fail(QStringLiteral("\"capturedAt\" is not an internet date-time"));
    }
    s.uptimeMs = r.number("uptimeMs");
    s.flavor = r.string("flavor");
    s.build = r.string("build");
    if (r.has("gitSHA"))
        s.gitSHA = r.string("gitSHA");
    s.level = r.integer("level");
    if (QString bad; !readNumberMap(r.object("marks"), s.marks, &bad))
        r.fail(QStringLiteral("mark \"%1\" is not a number").arg(bad));
    readNested(r, "sample", s.sample);
    readNested(r, "frames", s.frames);
    readNested(r, "hangs", s.hangs);
    readNested(r, "rates", s.rates);
    for (const QJsonValue& v : r.array("intervals")) {
        auto summary = PerfStats::Summary::fromJson(v.toObject());
        // toObject() turns a non-object into an empty object, so the entry's own type is tested as
        // well.
        if (!v.isObject() || !summary) {
            r.fail(QStringLiteral("an entry of \"intervals\" is not a summary"));
            break;
        }
        s.intervals.push_back(*summary);
    }
    if (r.has("sinkPath"))
        s.sinkPath = r.string("sinkPath");
    s.sinkBytes = r.integer("sinkBytes");
    if (!r.ok())
        return unexpected(r.error());
    return s;
}

} // namespace qv
