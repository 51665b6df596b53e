#pragma once

// The strict JSON rules every stored file of the app shares. A type is read and written
// through JSONCodec<T>; a type of our own provides
//
//     static Expected<T, JSONDecodeError> fromJSON(const QJsonValue& value);
//     QJsonValue toJSON() const;
//
// (usually with JSONObjectReader and JSONObjectWriter), and the primary template forwards
// to them. The specialisations below fix the rules for the shared value types:
//   - integers must be integral numbers that fit the type: 3 and 3.0 read as 3, 3.5 fails;
//   - dates are ISO-8601 text in the internet form, "2024-05-01T09:30:00Z" or with a
//     "+02:00" offset, without fractional seconds; written in UTC, truncated to the second;
//   - data is standard padded Base64 text;
//   - UUIDs are their 36-character text (written upper case, read in either case);
//   - nothing is coerced: a number never reads as text, nor text as a number or a flag.
// Null means absent; that rule lives in JSONObjectReader, where keys are read.

#include "base/Expected.h"
#include "app/store/JSONDecodeError.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QString>
#include <QUuid>

#include <optional>

namespace qv {

template <class T, class = void>
struct JSONCodec {
    static Expected<T, JSONDecodeError> decode(const QJsonValue& value) { return T::fromJSON(value); }
    static QJsonValue encode(const T& value) { return value.toJSON(); }
};

// "a number", "text", "an object", ... for messages about an unexpected value.
QString jsonKindName(const QJsonValue& value);

// Reason text for a value of the wrong kind: "expected text, found a number".
JSONDecodeError jsonTypeMismatch(const char* expected, const QJsonValue& found);

// ISO-8601 internet date-time without fractional seconds, the only date form stored files use.
std::optional<QDateTime> parseISO8601Date(QStringView text);
QString iso8601DateText(const QDateTime& date);

// A UUID in its 36-character text form ("E621E1F8-C36C-495A-93FC-0C247A3E6E5F"), hex digits
// in either case; anything else, braces included, is none.
std::optional<QUuid> parseUUID(QStringView text);
// The stored text form: 36 characters, upper case, no braces.
inline QString uuidText(const QUuid& id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

template <>
struct JSONCodec<bool> {
    static Expected<bool, JSONDecodeError> decode(const QJsonValue& value);
    static QJsonValue encode(bool value) { return value; }
};

template <>
struct JSONCodec<int> {
    static Expected<int, JSONDecodeError> decode(const QJsonValue& value);
    static QJsonValue encode(int value) { return value; }
};

template <>
struct JSONCodec<qint64> {
    static Expected<qint64, JSONDecodeError> decode(const QJsonValue& value);
    static QJsonValue encode(qint64 value) { return value; }
};

template <>
struct JSONCodec<double> {
    static Expected<double, JSONDecodeError> decode(const QJsonValue& value);
    static QJsonValue encode(double value) { return value; }
};

template <>
struct JSONCodec<QString> {
    static Expected<QString, JSONDecodeError> decode(const QJsonValue& value);
    static QJsonValue encode(const QString& value) { return value; }
};

template <>
struct JSONCodec<QDateTime> {
    static Expected<QDateTime, JSONDecodeError> decode(const QJsonValue& value);
    static QJsonValue encode(const QDateTime& value) { return iso8601DateText(value); }
};

template <>
struct JSONCodec<QByteArray> {
    static Expected<QByteArray, JSONDecodeError> decode(const QJsonValue& value);
    static QJsonValue encode(const QByteArray& value) { return QString::fromLatin1(value.toBase64()); }
};

template <>
struct JSONCodec<QUuid> {
    static Expected<QUuid, JSONDecodeError> decode(const QJsonValue& value);
    static QJsonValue encode(const QUuid& value)
    {
        return uuidText(value);
    }
};

// Every element must decode; per-element salvage belongs to array loads (Salvageable.h).
template <class T>
struct JSONCodec<QList<T>> {
    static Expected<QList<T>, JSONDecodeError> decode(const QJsonValue& value)
    {
        if (!value.isArray())
            return unexpected(jsonTypeMismatch("an array", value));
        const QJsonArray array = value.toArray();
        QList<T> out;
        out.reserve(array.size());
        for (qsizetype i = 0; i < array.size(); ++i) {
            auto element = JSONCodec<T>::decode(array.at(i));
            if (!element)
                return unexpected(element.error().atIndex(i));
            out.append(std::move(element).value());
        }
        return out;
    }
    static QJsonValue encode(const QList<T>& values)
    {
        QJsonArray array;
        for (const T& v : values)
            array.append(JSONCodec<T>::encode(v));
        return array;
    }
};

// A map keyed by text is a JSON object.
template <class T>
struct JSONCodec<QMap<QString, T>> {
    static Expected<QMap<QString, T>, JSONDecodeError> decode(const QJsonValue& value)
    {
        if (!value.isObject())
            return unexpected(jsonTypeMismatch("an object", value));
        const QJsonObject object = value.toObject();
        QMap<QString, T> out;
        for (auto it = object.begin(); it != object.end(); ++it) {
            auto element = JSONCodec<T>::decode(it.value());
            if (!element)
                return unexpected(element.error().inKey(it.key()));
            out.insert(it.key(), std::move(element).value());
        }
        return out;
    }
    static QJsonValue encode(const QMap<QString, T>& values)
    {
        QJsonObject object;
        for (auto it = values.begin(); it != values.end(); ++it)
            object.insert(it.key(), JSONCodec<T>::encode(it.value()));
        return object;
    }
};

} // namespace qv
