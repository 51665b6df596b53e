/*
 * Pins down how JSON values turn into C++ values and back: JSONCodec for single values and
 * containers, the object reader and writer by way of SampleRecord, and salvageArray for arrays
 * with damaged elements. Most cases are JSON text that the json helper parses with QJsonDocument
 * before a decoder sees it. A decoder returns either the value or an error, and the error's
 * description names the path to the offending key.
 */
#include "app/store/JSONCodec.h"
#include "app/store/JSONObjectReader.h"
#include "app/store/JSONObjectWriter.h"
#include "app/store/Salvageable.h"
#include "app/SampleRecord.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

using namespace qv;
using qv::test::SampleRecord;

namespace {

// One JSON value written as text ("3.5", "\"x\""), parsed the way a store file would be.
QJsonValue json(const char* text)
{
    // QJsonDocument takes only an array or an object at the top level, so the text is wrapped in
    // brackets and the value taken back out. Text that does not parse leaves a document that is no
    // array, which the next line reports.
    const QJsonDocument d = QJsonDocument::fromJson(QByteArray("[") + text + "]");
    EXPECT_TRUE(d.isArray()) << text;
    return d.array().at(0);
}

// Keeps the value and drops the error, for tests that care only whether the text decodes. Tests of
// the error's wording call the decoder directly.
template <class T>
std::optional<T> decoded(const char* text)
{
    auto r = JSONCodec<T>::decode(json(text));
    return r ? std::optional<T>(*r) : std::nullopt;
}

QDateTime utc(int y, int mo, int d, int h, int mi, int s)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC);
}

} // namespace

TEST(JSONCodec, IntegersMustBeIntegralAndFit)
{
    // Both columns are expectations for the same text, and an empty optional means that decoding
    // must fail. 2147483648 is one above the largest int, so only qint64 takes it; 1e19 is above
    // the largest qint64, about 9.22e18, so both refuse it.
    struct Case { const char* text; std::optional<qint64> asInt; std::optional<qint64> asInt64; };
    const Case cases[] = {
        {"3", 3, 3},
        {"-7", -7, -7},
        {"3.0", 3, 3},          // a whole number written with a fraction part is still whole
        {"1e2", 100, 100},
        {"3.5", {}, {}},
        {"\"3\"", {}, {}},      // no coercion from text
        {"true", {}, {}},
        {"2147483648", {}, 2147483648LL},
        {"9007199254740993", {}, 9007199254740993LL}, // beyond a double's exact range, kept exact
        {"1e19", {}, {}},
    };
    for (const Case& c : cases) {
        auto i = decoded<int>(c.text);
        auto l = decoded<qint64>(c.text);
        // Widened to qint64 so that the result has the same type as the expected column.
        EXPECT_EQ(i ? std::optional<qint64>(*i) : std::nullopt, c.asInt) << c.text;
        EXPECT_EQ(l, c.asInt64) << c.text;
    }
}

TEST(JSONCodec, DatesAreInternetDateTimesWithoutFractions)
{
    // An empty date means the text must be refused. Offsets are applied to reach UTC: 09:30 at
    // +02:00 is 07:30, and 00:30 at -01:30 is 02:00.
    struct Case { const char* text; std::optional<QDateTime> date; };
    const Case cases[] = {
        {"\"2024-05-01T09:30:00Z\"", utc(2024, 5, 1, 9, 30, 0)},
        {"\"2024-05-01T09:30:00+02:00\"", utc(2024, 5, 1, 7, 30, 0)},
        {"\"2024-05-01T00:30:00-01:30\"", utc(2024, 5, 1, 2, 0, 0)},
        {"\"2024-05-01T09:30:00.250Z\"", std::nullopt}, // fractional seconds
        {"\"2024-05-01T09:30:00\"", std::nullopt},      // no zone
        {"\"2024-05-01 09:30:00Z\"", std::nullopt},
        {"\"2024-05-01T09:30:00z\"", std::nullopt},
        {"\"2024-02-30T09:30:00Z\"", std::nullopt},
        {"\"2024-05-01T24:00:00Z\"", std::nullopt},
        {"\"2024-05-01\"", std::nullopt},
        {"1714555800", std::nullopt},                   // no numeric time stamps
    };
    for (const Case& c : cases)
        EXPECT_EQ(decoded<QDateTime>(c.text), c.date) << c.text;

    // Written in UTC and truncated to the second, so a save reads back as the same text.
    const QDateTime withMs = QDateTime(QDate(2024, 5, 1), QTime(11, 30, 5, 999), Qt::OffsetFromUTC, 2 * 3600);
    // 11:30:05.999 at two hours ahead becomes 09:30:05; the 999 ms are dropped and not rounded up
    // to 06.
    EXPECT_EQ(JSONCodec<QDateTime>::encode(withMs).toString(), QStringLiteral("2024-05-01T09:30:05Z"));
}

TEST(JSONCodec, DataUUIDsAndPlainValuesAreNeverCoerced)
{
    EXPECT_EQ(decoded<QByteArray>("\"aGVsbG8=\""), QByteArray("hello"));
    EXPECT_EQ(decoded<QByteArray>("\"\""), QByteArray());
    // In order: padding missing, a character outside the alphabet, a space inside, text after the
    // padding, and no string at all. The fourth has 8 + 4 = 12 characters, a multiple of four, so
    // a check of the length alone would let it through.
    for (const char* bad : {"\"aGVsbG8\"", "\"aGV*bG8=\"", "\"aGVs bG8=\"", "\"aGVsbG8=\\u00e9\\u00e9\\u00e9\\u00e9\"", "[]"})
        EXPECT_FALSE(decoded<QByteArray>(bad)) << bad;
    // The length is given because the first byte is zero, where a plain C string would end.
    EXPECT_EQ(JSONCodec<QByteArray>::encode(QByteArray("\x00\xff", 2)).toString(), QStringLiteral("AP8="));

    const QUuid id = QUuid::fromString(QStringLiteral("e621e1f8-c36c-495a-93fc-0c247a3e6e5f"));
    EXPECT_EQ(decoded<QUuid>("\"E621E1F8-C36C-495A-93FC-0C247A3E6E5F\""), id);
    EXPECT_EQ(decoded<QUuid>("\"e621e1f8-c36c-495a-93fc-0c247a3e6e5f\""), id);
    // QUuid::fromString itself accepts the braced form, so the codec has to be stricter than Qt's
    // parser. The other two lack the hyphens or end in `g`, which is no hex digit.
    for (const char* bad : {"\"{e621e1f8-c36c-495a-93fc-0c247a3e6e5f}\"", "\"e621e1f8c36c495a93fc0c247a3e6e5f\"", "\"e621e1f8-c36c-495a-93fc-0c247a3e6e5g\""})
        EXPECT_FALSE(decoded<QUuid>(bad)) << bad;
    // Either case is read, but upper case is written.
    EXPECT_EQ(JSONCodec<QUuid>::encode(id).toString(), QStringLiteral("E621E1F8-C36C-495A-93FC-0C247A3E6E5F"));

    EXPECT_FALSE(decoded<bool>("1"));
    EXPECT_FALSE(decoded<bool>("\"true\""));
    EXPECT_FALSE(decoded<QString>("3"));
    EXPECT_FALSE(decoded<double>("\"3\""));
    EXPECT_EQ(decoded<double>("2.5"), 2.5);
}

TEST(JSONObjectReader, RequiredOptionalAndNullAsAbsent)
{
    // `failure` is the exact description expected when decoding fails, and stays empty for the
    // cases that decode.
    struct Case { const char* text; bool decodes; const char* failure; };
    // The required members without the enclosing braces, so that a case can put them in place of
    // %1 and add keys after them.
    const char* good = R"("id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","title":"t","createdAt":"2024-05-01T09:30:00Z","count":2)";
    const Case cases[] = {
        {"{%1}", true, ""},
        {"{%1,\"attachment\":null}", true, ""},             // null reads as absent
        {"{%1,\"attachment\":\"aGk=\",\"extra\":[1]}", true, ""}, // unknown keys are ignored
        {"{%1,\"attachment\":7}", false, "attachment: expected Base64 data, found a number"},
        {R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","title":"t","createdAt":"2024-05-01T09:30:00Z"})", false, "count: required key is missing"},
        {R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","title":null,"createdAt":"2024-05-01T09:30:00Z","count":1})", false, "title: required value is null"},
        {"[]", false, "expected an object, found an array"},
    };
    for (const Case& c : cases) {
        const QByteArray text = QByteArray(c.text).replace("%1", good);
        auto r = SampleRecord::fromJSON(json(text.constData()));
        EXPECT_EQ(r.has_value(), c.decodes) << c.text;
        if (!r.has_value()) {
            EXPECT_EQ(r.error().description(), QLatin1String(c.failure)) << c.text;
        }
    }
    // Decodes the null case once more to look at the record itself: the attachment must be absent,
    // not present and empty.
    auto withNull = SampleRecord::fromJSON(json(QString::fromLatin1("{%1,\"attachment\":null}").arg(QLatin1String(good)).toUtf8().constData()));
    ASSERT_TRUE(withNull.has_value());
    EXPECT_FALSE(withNull->attachment.has_value());
}

TEST(JSONObjectReader, NestedFailuresNameTheirPath)
{
    // The map key, the list index counted from zero and the member name make up the path. The
    // first element is valid, so the error has to name a[1].
    auto r = JSONCodec<QMap<QString, QList<SampleRecord>>>::decode(json(
        R"({"a":[{"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","title":"t","createdAt":"2024-05-01T09:30:00Z","count":1},
                 {"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","title":"t","createdAt":"2024-05-01T09:30:00.5Z","count":1}]})"));
    ASSERT_FALSE(r.has_value());
    EXPECT_TRUE(r.error().description().startsWith(QLatin1String("a[1].createdAt: \"2024-05-01T09:30:00.5Z\" is not an ISO-8601 date")))
        << qPrintable(r.error().description());
}

TEST(JSONObjectWriter, RoundTripsAndLeavesAbsentKeysOut)
{
    SampleRecord s = qv::test::sampleRecord(4);
    s.attachment.reset();
    const QJsonObject o = s.toJSON().toObject();
    // QJsonObject returns its keys sorted, so the expected list is alphabetical. The attachment
    // must be left out altogether, not written as null.
    EXPECT_EQ(o.keys(), (QStringList{u"count"_qs, u"createdAt"_qs, u"id"_qs, u"title"_qs}));
    EXPECT_EQ(SampleRecord::fromJSON(o).value(), s);

    s.attachment = QByteArray("\x01\x02", 2);
    EXPECT_EQ(SampleRecord::fromJSON(s.toJSON()).value(), s);
}

TEST(Salvageable, KeepsWhatDecodesInOrderAndCountsTheRest)
{
    QJsonArray array;
    for (int i = 0; i < 5; ++i)
        array.append(qv::test::sampleRecord(i).toJSON());
    // Elements 1 and 3 are spoiled in different ways, one being no object and the other lacking a
    // required key. That leaves 0, 2 and 4, whose counts show below that the order is kept.
    array.replace(1, QJsonValue(u"not a record"_qs));
    QJsonObject noCount = array.at(3).toObject();
    noCount.remove(u"count"_qs);
    array.replace(3, noCount);

    auto salvaged = salvageArray<SampleRecord>(array);
    EXPECT_EQ(salvaged.skipped, 2);
    ASSERT_EQ(salvaged.elements.size(), 3);
    EXPECT_EQ(salvaged.elements[0].count, 0);
    EXPECT_EQ(salvaged.elements[1].count, 2);
    EXPECT_EQ(salvaged.elements[2].count, 4);
}
