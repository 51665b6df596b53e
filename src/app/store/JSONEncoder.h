#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <optional>

namespace qv {

// How a store's content becomes bytes: pretty-printed unless asked otherwise. Keys are
// always sorted (QJsonObject keeps them in order) and dates are ISO-8601 text (JSONCodec).
struct JSONEncoder {
    bool prettyPrinted = true;

    static JSONEncoder compact() { return JSONEncoder{false}; }

    QByteArray encode(const QJsonArray& array) const { return QJsonDocument(array).toJson(format()); }
    QByteArray encode(const QJsonObject& object) const { return QJsonDocument(object).toJson(format()); }

    // A stored document's bytes; none unless the value is an object or an array, the only
    // top levels a document file may have.
    std::optional<QByteArray> encodeDocument(const QJsonValue& value) const
    {
        if (value.isObject())
            return encode(value.toObject());
        if (value.isArray())
            return encode(value.toArray());
        return std::nullopt;
    }

private:
    QJsonDocument::JsonFormat format() const { return prettyPrinted ? QJsonDocument::Indented : QJsonDocument::Compact; }
};

} // namespace qv
