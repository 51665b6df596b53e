#include "JSONCodec.h"

#include <cmath>
#include <limits>

namespace qv {

QString jsonKindName(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::Null: return QStringLiteral("null");
    case QJsonValue::Bool: return QStringLiteral("a flag");
    case QJsonValue::Double: return QStringLiteral("a number");
    case QJsonValue::String: return QStringLiteral("text");
    case QJsonValue::Array: return QStringLiteral("an array");
    case QJsonValue::Object: return QStringLiteral("an object");
    case QJsonValue::Undefined: break;
    }
    return QStringLiteral("nothing");
}

JSONDecodeError jsonTypeMismatch(const char* expected, const QJsonValue& found)
{
    return JSONDecodeError::because(QStringLiteral("expected %1, found %2").arg(QLatin1String(expected), jsonKindName(found)));
}

namespace {

// Reads `count` ASCII digits at `pos`; -1 when any of them is not a digit.
int digits(QStringView text, qsizetype pos, int count)
{
    int value = 0;
    for (int i = 0; i < count; ++i) {
        const QChar c = text[pos + i];
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return -1;
        value = value * 10 + (c.unicode() - '0');
    }
    return value;
}

Expected<qint64, JSONDecodeError> integral(const QJsonValue& value)
{
    if (!value.isDouble())
        return unexpected(jsonTypeMismatch("an integer", value));
    const double d = value.toDouble();
    if (std::trunc(d) != d)
        return unexpected(JSONDecodeError::because(QStringLiteral("expected an integer, found %1").arg(d, 0, 'g', 17)));
    // Whole numbers beyond 64 bits come back as the fallback; zero itself is no such case.
    const qint64 i = value.toInteger(0);
    if (i == 0 && d != 0)
        return unexpected(JSONDecodeError::because(QStringLiteral("integer %1 is out of range").arg(d, 0, 'g', 17)));
    return i;
}

} // namespace

std::optional<QDateTime> parseISO8601Date(QStringView text)
{
    // yyyy-MM-ddTHH:mm:ss followed by Z or ±HH:mm; nothing else, in particular no fraction.
    const qsizetype n = text.size();
    if (n != 20 && n != 25)
        return std::nullopt;
    auto at = [&](qsizetype i, char c) { return text[i] == QLatin1Char(c); };
    if (!at(4, '-') || !at(7, '-') || !at(10, 'T') || !at(13, ':') || !at(16, ':'))
        return std::nullopt;
    const int year = digits(text, 0, 4), month = digits(text, 5, 2), day = digits(text, 8, 2);
    const int hour = digits(text, 11, 2), minute = digits(text, 14, 2), second = digits(text, 17, 2);
    if (year < 0 || month < 0 || day < 0 || hour < 0 || minute < 0 || second < 0)
        return std::nullopt;
    const QDate date(year, month, day);
    const QTime time(hour, minute, second);
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    int offsetSeconds = 0;
    if (n == 20) {
        if (!at(19, 'Z'))
            return std::nullopt;
    } else {
        const bool plus = at(19, '+');
        if ((!plus && !at(19, '-')) || !at(22, ':'))
            return std::nullopt;
        const int oh = digits(text, 20, 2), om = digits(text, 23, 2);
        if (oh < 0 || om < 0 || oh > 23 || om > 59)
            return std::nullopt;
        offsetSeconds = (oh * 3600 + om * 60) * (plus ? 1 : -1);
    }
    return QDateTime(date, time, Qt::UTC).addSecs(-offsetSeconds);
}

std::optional<QUuid> parseUUID(QStringView text)
{
    if (text.size() != 36)
        return std::nullopt;
    for (qsizetype i = 0; i < 36; ++i) {
        const char16_t c = text[i].unicode();
        const bool hex = (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
        if ((i == 8 || i == 13 || i == 18 || i == 23) ? c != u'-' : !hex)
            return std::nullopt;
    }
    return QUuid::fromString(text);
}

QString iso8601DateText(const QDateTime& date)
{
    const QDateTime utc = date.toUTC();
    const QDate d = utc.date();
    const QTime t = utc.time();
    return QString::asprintf("%04d-%02d-%02dT%02d:%02d:%02dZ", d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second());
}

Expected<bool, JSONDecodeError> JSONCodec<bool>::decode(const QJsonValue& value)
{
    if (!value.isBool())
        return unexpected(jsonTypeMismatch("a flag", value));
    return value.toBool();
}

Expected<int, JSONDecodeError> JSONCodec<int>::decode(const QJsonValue& value)
{
    auto i = integral(value);
    if (!i)
        return unexpected(i.error());
    if (*i < std::numeric_limits<int>::min() || *i > std::numeric_limits<int>::max())
        return unexpected(JSONDecodeError::because(QStringLiteral("integer %1 is out of range").arg(*i)));
    return int(*i);
}

Expected<qint64, JSONDecodeError> JSONCodec<qint64>::decode(const QJsonValue& value)
{
    return integral(value);
}

Expected<double, JSONDecodeError> JSONCodec<double>::decode(const QJsonValue& value)
{
    if (!value.isDouble())
        return unexpected(jsonTypeMismatch("a number", value));
    return value.toDouble();
}

Expected<QString, JSONDecodeError> JSONCodec<QString>::decode(const QJsonValue& value)
{
    if (!value.isString())
        return unexpected(jsonTypeMismatch("text", value));
    return value.toString();
}

Expected<QDateTime, JSONDecodeError> JSONCodec<QDateTime>::decode(const QJsonValue& value)
{
    if (!value.isString())
        return unexpected(jsonTypeMismatch("an ISO-8601 date", value));
    const QString text = value.toString();
    auto date = parseISO8601Date(text);
    if (!date)
        return unexpected(JSONDecodeError::because(QStringLiteral("\"%1\" is not an ISO-8601 date such as 2024-05-01T09:30:00Z").arg(text.left(40))));
    return *date;
}

Expected<QByteArray, JSONDecodeError> JSONCodec<QByteArray>::decode(const QJsonValue& value)
{
    if (!value.isString())
        return unexpected(jsonTypeMismatch("Base64 data", value));
    const QString text = value.toString();
    auto fail = [] { return unexpected(JSONDecodeError::because(QStringLiteral("not valid Base64 data"))); };
    if (text.size() % 4 != 0)
        return fail();
    for (QChar c : text) {
        if (c.unicode() > 0x7f)
            return fail();
    }
    auto result = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!result)
        return fail();
    return *result;
}

Expected<QUuid, JSONDecodeError> JSONCodec<QUuid>::decode(const QJsonValue& value)
{
    if (!value.isString())
        return unexpected(jsonTypeMismatch("a UUID", value));
    const QString text = value.toString();
    auto id = parseUUID(text);
    if (!id)
        return unexpected(JSONDecodeError::because(QStringLiteral("\"%1\" is not a UUID").arg(text.left(40))));
    return *id;
}

} // namespace qv
