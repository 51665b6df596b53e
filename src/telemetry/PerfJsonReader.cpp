/*
 * Reads typed members out of a JSON object and remembers the first thing that went wrong. The
 * typed reads all pass through member(), which answers a null value on a mismatch; converting that
 * gives zero, an empty string or an empty container. The two map helpers at the end stand apart
 * and use no reader.
 */
#include "PerfJsonReader.h"

#include <cmath>

namespace qv {

QJsonValue PerfJsonReader::member(const char* key, QJsonValue::Type type, const char* what)
{
    const QJsonValue v = m_object.value(QLatin1String(key));
    // The type must match exactly: the string "5" is not a number, and a null member is reported
    // as the wrong type, not as missing.
    if (v.type() != type) {
        fail(v.isUndefined() ? QStringLiteral("missing \"%1\"").arg(QLatin1String(key))
                             : QStringLiteral("\"%1\" is not %2").arg(QLatin1String(key), QLatin1String(what)));
        return {};
    }
    return v;
}

double PerfJsonReader::number(const char* key)
{
    return member(key, QJsonValue::Double, "a number").toDouble();
}

int64_t PerfJsonReader::integer(const char* key)
{
    // A failed read comes back as 0, which passes the test below, so no second error arises. 3.0
    // is accepted as 3, while 3.5 is refused.
    const double d = number(key);
    // Only values JSON numbers carry exactly (|d| < 2^63) are accepted as integers.
    if (d != std::floor(d) || std::fabs(d) >= 9223372036854775808.0) {
        fail(QStringLiteral("\"%1\" is not an integer").arg(QLatin1String(key)));
        return 0;
    }
    return int64_t(d);
}

uint64_t PerfJsonReader::unsignedInteger(const char* key)
{
    const double d = number(key);
    // The upper bound is 2^64, the first value the cast could not represent.
    if (d != std::floor(d) || d < 0 || d >= 18446744073709551616.0) {
        fail(QStringLiteral("\"%1\" is not an unsigned integer").arg(QLatin1String(key)));
        return 0;
    }
    return uint64_t(d);
}

QString PerfJsonReader::string(const char* key)
{
    return member(key, QJsonValue::String, "a string").toString();
}

QJsonObject PerfJsonReader::object(const char* key)
{
    return member(key, QJsonValue::Object, "an object").toObject();
}

QJsonArray PerfJsonReader::array(const char* key)
{
    return member(key, QJsonValue::Array, "an array").toArray();
}

bool PerfJsonReader::has(const char* key) const
{
    const QJsonValue v = m_object.value(QLatin1String(key));
    return !v.isUndefined() && !v.isNull();
}

void PerfJsonReader::fail(const QString& message)
{
    // The message must not be empty, because ok() recognises success by the empty text.
    if (m_error.isEmpty())
        m_error = message;
}

QJsonObject numberMapToJson(const QMap<QString, double>& map)
{
    QJsonObject o;
    for (auto it = map.begin(); it != map.end(); ++it)
        o.insert(it.key(), it.value());
    return o;
}

bool readNumberMap(const QJsonObject& object, QMap<QString, double>& out, QString* badKey)
{
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!it.value().isDouble()) {
            if (badKey)
                *badKey = it.key();
            return false;
        }
        // Entries land on top of what `out` already holds, replacing equal keys, and stay there if
        // a later member fails.
        out.insert(it.key(), it.value().toDouble());
    }
    return true;
}

} // namespace qv
