#pragma once

#include "app/store/JSONCodec.h"

#include <QJsonObject>

#include <optional>

namespace qv {

// Reads the keys of one JSON object with the stored-file rules: a required key must be
// present and not null, an optional key that is absent or null reads as none, and any
// value of the wrong kind fails. The first failure is kept and later reads do nothing, so
// a type's fromJSON reads its keys in a row and finishes with result():
//
//     JSONObjectReader r(value);
//     Workspace w;
//     w.id = r.required<QUuid>(u"id");
//     w.bookmark = r.optional<QByteArray>(u"bookmark");
//     return r.result(std::move(w));
class JSONObjectReader {
public:
    explicit JSONObjectReader(const QJsonValue& value)
    {
        if (value.isObject())
            m_object = value.toObject();
        else
            m_error = jsonTypeMismatch("an object", value);
    }

    template <class T>
    T required(QStringView key)
    {
        if (m_error)
            return T{};
        const QJsonValue v = m_object.value(key);
        if (v.isUndefined() || v.isNull()) {
            m_error = JSONDecodeError::because(v.isNull() ? QStringLiteral("required value is null") : QStringLiteral("required key is missing")).inKey(key);
            return T{};
        }
        return take<T>(key, v).value_or(T{});
    }

    template <class T>
    std::optional<T> optional(QStringView key)
    {
        if (m_error)
            return std::nullopt;
        const QJsonValue v = m_object.value(key);
        if (v.isUndefined() || v.isNull())
            return std::nullopt;
        return take<T>(key, v);
    }

    bool hasFailed() const { return m_error.has_value(); }
    const std::optional<JSONDecodeError>& error() const { return m_error; }
    const QJsonObject& object() const { return m_object; }

    // Records a failure of the caller's own check (a value out of its allowed set, say).
    void fail(QStringView key, QString reason)
    {
        if (!m_error)
            m_error = JSONDecodeError::because(std::move(reason)).inKey(key);
    }

    template <class T>
    Expected<T, JSONDecodeError> result(T value) const
    {
        if (m_error)
            return unexpected(*m_error);
        return Expected<T, JSONDecodeError>(std::move(value));
    }

private:
    template <class T>
    std::optional<T> take(QStringView key, const QJsonValue& v)
    {
        auto decoded = JSONCodec<T>::decode(v);
        if (!decoded) {
            m_error = decoded.error().inKey(key);
            return std::nullopt;
        }
        return std::move(decoded).value();
    }

    QJsonObject m_object;
    std::optional<JSONDecodeError> m_error;
};

} // namespace qv
