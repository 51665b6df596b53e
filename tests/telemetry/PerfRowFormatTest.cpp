/*
 * Fixes the exact bytes of the lines the sink writes: the header, interval and event rows, and
 * sampler ticks. Expected lines are compared as text, so key order, rounding and left-out fields
 * are all part of the format, and most lines are then parsed to prove that they are valid JSON.
 * Text goes through the escaping that has its own test here, and values that JSON cannot hold must
 * be replaced before they reach a line.
 */
#include "TelemetryTestSupport.h"

#include "base/BundleSettings.h"
#include "telemetry/PerfSignpostID.h"
#include "telemetry/PerfSink.h"

#include <QJsonArray>

#include <gtest/gtest.h>

#include <cmath>
#include <unistd.h>

using namespace qv;
using qv::test::isJsonObjectLine;

namespace {

// Builds a row with a fixed uptime, so that expected lines can be written out in full.
PerfSink::Row row(PerfSink::Kind kind, uint16_t index, std::optional<double> ms = std::nullopt, PerfAttrs attrs = {})
{
    PerfSink::Row r;
    r.kind = kind;
    r.signpostIndex = index;
    r.uptimeNs = 123456789;
    r.ms = ms;
    r.attrs = std::move(attrs);
    return r;
}

const uint16_t storeSave = rawValue(PerfSignpostID::storeSave);

} // namespace

TEST(PerfRowFormat, StructuredRowsGolden)
{
    // Durations are rounded to four decimals, so 0.00004 becomes 0.0 and 0.00005 becomes 0.0001.
    // Indexes without a signpost, 23 and 0xFFFF, are written as perf.unknown instead of failing.
    // In the last case the infinite and NaN attributes become 0.0, the repeated key "n" is kept
    // twice in the order given, and control characters are escaped in keys as well as values.
    const struct { PerfSink::Row row; uint64_t seq; const char* line; } cases[] = {
        {row(PerfSink::Kind::interval, storeSave), 7, R"({"k":"i","n":"store.save","u":123456789,"q":7})"},
        {row(PerfSink::Kind::event, rawValue(PerfSignpostID::appHang), 250.0), 1,
         R"({"k":"e","n":"app.hang","u":123456789,"q":1,"d":250.0})"},
        {row(PerfSink::Kind::interval, storeSave, 12.345678), 2, R"({"k":"i","n":"store.save","u":123456789,"q":2,"d":12.3457})"},
        {row(PerfSink::Kind::interval, storeSave, 0.00004), 3, R"({"k":"i","n":"store.save","u":123456789,"q":3,"d":0.0})"},
        {row(PerfSink::Kind::interval, storeSave, 0.00005), 4, R"({"k":"i","n":"store.save","u":123456789,"q":4,"d":0.0001})"},
        {row(PerfSink::Kind::event, 23), 5, R"({"k":"e","n":"perf.unknown","u":123456789,"q":5})"},
        {row(PerfSink::Kind::event, 0xFFFF), 6, R"({"k":"e","n":"perf.unknown","u":123456789,"q":6})"},
        {row(PerfSink::Kind::interval, storeSave, 1.5,
             {{QStringLiteral("file"), "a\"b\\c\td"}, {QStringLiteral("n"), -3}, {QStringLiteral("x"), HUGE_VAL},
              {QStringLiteral("nan"), std::nan("")}, {QStringLiteral("r"), 0.125}, {QStringLiteral("ok"), true},
              {QStringLiteral("n"), false}, {QStringLiteral("c\x01"), "\x01"}}),
         8,
         R"({"k":"i","n":"store.save","u":123456789,"q":8,"d":1.5,"a":{"file":"a\"b\\c\td","n":-3,"x":0.0,"nan":0.0,"r":0.125,"ok":true,"n":false,"c\u0001":"\u0001"}})"},
    };
    for (const auto& c : cases) {
        const QByteArray line = PerfSink::encodeRow(c.row, c.seq);
        EXPECT_EQ(line.toStdString(), c.line);
        EXPECT_TRUE(isJsonObjectLine(line));
    }
}

TEST(PerfRowFormat, JsonEscapeProducesValidJsonForAnyText)
{
    // Quotes, backslashes and characters below 0x20 are escaped, as JSON requires. 0x7F and text
    // beyond ASCII pass through unchanged.
    const struct { QString in; QString out; } cases[] = {
        {QStringLiteral("plain text"), QStringLiteral("plain text")},
        {QStringLiteral("say \"hi\""), QStringLiteral("say \\\"hi\\\"")},
        {QStringLiteral("C:\\path"), QStringLiteral("C:\\\\path")},
        {QStringLiteral("a\nb\rc\td"), QStringLiteral("a\\nb\\rc\\td")},
        {QString(QChar(0x01)), QStringLiteral("\\u0001")},
        {QString(QChar(0x1B)) + QStringLiteral("[0m"), QStringLiteral("\\u001b[0m")},
        {QString(QChar(0x1F)), QStringLiteral("\\u001f")},
        {QString(QChar(0)), QStringLiteral("\\u0000")},
        {QString(QChar(0x7F)), QString(QChar(0x7F))},
        {QStringLiteral("café ✓ 😀"), QStringLiteral("café ✓ 😀")},
        {QString(QChar(0xFEFF)) + u'x', QString(QChar(0xFEFF)) + u'x'}, // not a byte-order mark here
        // Lone surrogates are no Unicode scalars; they become the replacement character.
        {QString(QChar(0xD800)), QString(QChar(0xFFFD))},
        {QString(QChar(0xDC00)) + u'x', QString(QChar(0xFFFD)) + u'x'},
        {u'a' + QString(QChar(0xD83D)), u'a' + QString(QChar(0xFFFD))},
        {QString(QChar(0xDE00)) + QString(QChar(0xD83D)), QString(QChar(0xFFFD)) + QString(QChar(0xFFFD))},
    };
    for (const auto& c : cases) {
        const QString escaped = PerfSink::jsonEscape(c.in);
        EXPECT_EQ(escaped, c.out) << c.in.toStdString();
        // The escaped text comes without quotes, and Qt's parser takes only an array or object as
        // a document, so both are added here.
        const QByteArray doc = "[\"" + escaped.toUtf8() + "\"]";
        QJsonParseError error{};
        const QJsonArray parsed = QJsonDocument::fromJson(doc, &error).array();
        ASSERT_EQ(error.error, QJsonParseError::NoError) << doc.constData();
        // Reading the JSON back gives the text itself, surrogates repaired. (Qt's reader
        // drops a U+FEFF that opens a string without escapes, taking it for a byte-order mark.)
        QString expected = c.in.startsWith(QChar(0xFEFF)) ? c.in.mid(1) : c.in;
        // Steps over a high surrogate followed by a low one as a single character and replaces the
        // rest. DE00 followed by D83D is in the wrong order, so both become U+FFFD.
        for (qsizetype i = 0; i < expected.size(); ++i) {
            const QChar ch = expected[i];
            if (ch.isHighSurrogate() && i + 1 < expected.size() && expected[i + 1].isLowSurrogate())
                ++i;
            else if (ch.isSurrogate())
                expected[i] = QChar(0xFFFD);
        }
        EXPECT_EQ(parsed.at(0).toString(), expected);
    }
}

TEST(PerfRowFormat, HeaderLineGolden)
{
    PerfSink::HeaderFacts f;
    f.pid = 4242;
    f.flavor = QStringLiteral("dev");
    f.app = QStringLiteral("Quorvantel One Dev");
    f.version = QStringLiteral("dev");
    f.level = 1;
    // The 678 milliseconds do not appear in the line; startedAt is written in whole seconds.
    f.startedAt = QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5, 678), Qt::UTC);
    // 34359738368 bytes are 32 × 2^30, written as 32. The quotes in the model name check that
    // machine facts are escaped too.
    f.machine = {QStringLiteral("Box \"X1\""), 8, 0, 34359738368ull, QStringLiteral("6.1.0")};
    const QByteArray line = PerfSink::headerLine(f);
    EXPECT_EQ(line.toStdString(), R"({"k":"h","schema":1,"pid":4242,"flavor":"dev","app":"Quorvantel One Dev","version":"dev","build":"release","level":1,"git":"","startedAt":"2026-01-02T03:04:05Z","machine":{"model":"Box \"X1\"","cores":8,"performanceCores":0,"memoryGB":32,"os":"6.1.0"}})");
    EXPECT_TRUE(isJsonObjectLine(line));

    // Memory is cut down to whole GiB, not rounded, so one missing byte gives 15.
    f.machine.memoryBytes = 17179869183ull; // one byte short of 16 GiB
    EXPECT_EQ(qv::test::jsonObject(PerfSink::headerLine(f)).value("machine").toObject().value("memoryGB").toInt(), 15);
}

TEST(PerfRowFormat, HeaderFactsOfThisProcess)
{
    // Set to empty rather than unset, so the commit expected below does not depend on the
    // environment the tests were started in.
    qputenv("QVONE_GIT_SHA", "");
    PerfSink::HeaderFacts f = PerfSink::HeaderFacts::current();
    EXPECT_EQ(f.pid, ::getpid());
    EXPECT_EQ(f.flavor, QStringLiteral("standard"));
    EXPECT_EQ(f.app, QStringLiteral("Quorvantel One"));
    EXPECT_EQ(f.version, QStringLiteral(QV_PROJECT_VERSION));
    EXPECT_EQ(f.git, QString()); // present even when empty
    qputenv("QVONE_GIT_SHA", "f00d");
    EXPECT_EQ(PerfSink::HeaderFacts::current().git, QStringLiteral("f00d"));
    // Has to be unset before the bundle cases, because a commit named by the environment would win
    // over the bundle's.
    qunsetenv("QVONE_GIT_SHA");

    // Without a version in the bundle the header says "dev"; without a commit anywhere, the
    // commit is empty; the bundle's commit counts when the environment names none.
    const PerfSink::HeaderFacts bare = PerfSink::HeaderFacts::current(BundleSettings::fromJson("{}"));
    EXPECT_EQ(bare.version, QStringLiteral("dev"));
    EXPECT_EQ(bare.git, QString());
    EXPECT_EQ(qv::test::jsonObject(PerfSink::headerLine(bare)).value("git"), QJsonValue(QString()));
    const PerfSink::HeaderFacts built = PerfSink::HeaderFacts::current(
        BundleSettings::fromJson(R"({"CFBundleShortVersionString":"2.3.4","QVOneGitSHA":"abc123"})"));
    EXPECT_EQ(built.version, QStringLiteral("2.3.4"));
    EXPECT_EQ(built.git, QStringLiteral("abc123"));

    // The real machine's values are unknown, so only their ranges and the three-part form of the
    // system version are checked.
    const QByteArray line = PerfSink::headerLine();
    ASSERT_TRUE(isJsonObjectLine(line));
    const QJsonObject machine = qv::test::jsonObject(line).value("machine").toObject();
    EXPECT_GE(machine.value("cores").toInt(), 1);
    EXPECT_GE(machine.value("memoryGB").toInt(), 0);
    EXPECT_TRUE(machine.value("os").toString().contains(QRegularExpression(QStringLiteral("^\\d+\\.\\d+\\.\\d+$"))));
}

TEST(PerfRowFormat, SampleLineGolden)
{
    // Rates meant as counts lose their fraction: 3.9 wakeups become 3 and 0.5 becomes 0. CPU keeps
    // one decimal and frame times keep two.
    PerfSample s;
    s.cpuPercent = 12.345;
    s.residentBytes = 1000;
    s.footprintBytes = 2000;
    s.threads = 7;
    s.wakeupsPerSecond = 3.9;
    s.samplerWakeupsPerSecond = 0.5;
    s.energyNanojoulesPerSecond = 1e6;
    s.contextSwitchesPerSecond = 10.2;
    s.machSyscallsPerSecond = 1.5;
    s.unixSyscallsPerSecond = 2.6; // summed before truncating: 4, not 3
    const PerfFrameStats frames{60.0, 100, 16.666, 33.333, 40.0, 50.0, 2};
    // Rates are written in key order with one decimal, so 2.25 becomes 2.3. Bodies are written
    // highest rate first, which puts B with 5.04 before A although A sorts first by name.
    const QMap<QString, double> rates{{QStringLiteral("sink.events"), 2.25}, {QStringLiteral("pty.bytes"), 1000.0}};
    const QMap<QString, double> bodies{{QStringLiteral("A"), 1.0}, {QStringLiteral("B"), 5.04}};

    const QByteArray full = PerfSink::sampleLine(s, rates, bodies, frames, 1, 300.9, 99);
    EXPECT_EQ(full.toStdString(), R"({"k":"s","n":"sampler.tick","u":99,"cpu":12.3,"rss":1000,"footprint":2000,"threads":7,"wakeups":3,"samplerWakeups":0,"energyNJ":1000000,"csw":10,"syscalls":4,"faults":0,"frameP50":16.67,"frameP95":33.33,"framesDropped":2,"hangs":1,"hangWorstMs":300,"rates":{"pty.bytes":1000.0,"sink.events":2.3},"bodies":{"B":5.0,"A":1.0}})");
    EXPECT_TRUE(isJsonObjectLine(full));

    // Without frames, rates or bodies those fields are left out altogether, while plain sample
    // values are still written as zero.
    const QByteArray bare = PerfSink::sampleLine(PerfSample{}, {}, {}, std::nullopt, 0, 0, 1);
    EXPECT_EQ(bare.toStdString(), R"({"k":"s","n":"sampler.tick","u":1,"cpu":0.0,"rss":0,"footprint":0,"threads":0,"wakeups":0,"samplerWakeups":0,"energyNJ":0,"csw":0,"syscalls":0,"faults":0,"hangs":0,"hangWorstMs":0})");

    // Values the sampler should never hand over still give a line that parses.
    PerfSample broken;
    // Converting a NaN, an infinity or -1e300 straight to an integer is undefined in C++, so such
    // values need handling before the fraction is cut off.
    broken.cpuPercent = std::nan("");
    broken.wakeupsPerSecond = HUGE_VAL;
    broken.pageFaultsPerSecond = -1e300;
    // Two bodies are needed so that the NaN takes part in ordering by rate. NaN compares false
    // with every number, which a plain comparison in a sort cannot cope with.
    const QByteArray odd = PerfSink::sampleLine(broken, {{QStringLiteral("x"), std::nan("")}}, {{QStringLiteral("y"), std::nan("")}, {QStringLiteral("z"), 1.0}}, std::nullopt, 0, std::nan(""), 1);
    ASSERT_TRUE(isJsonObjectLine(odd));
    const QJsonObject o = qv::test::jsonObject(odd);
    EXPECT_EQ(o.value("cpu").toDouble(), 0.0);
    EXPECT_EQ(o.value("hangWorstMs").toDouble(), 0.0);
}

TEST(PerfRowFormat, ObjectFieldIsEmptyForNoPairs)
{
    // The field brings its own leading comma, so it can be appended straight after another one,
    // and an empty result adds nothing to the line. Keys are escaped, and 0.06 rounds to 0.1.
    EXPECT_EQ(PerfSink::jsonObjectField("rates", {}), QByteArray());
    EXPECT_EQ(PerfSink::jsonObjectField("rates", {{QStringLiteral("a\"b"), 0.06}, {QStringLiteral("c"), 2.0}}),
              QByteArray(R"(,"rates":{"a\"b":0.1,"c":2.0})"));
}
