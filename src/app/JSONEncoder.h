#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace qv {

// How a store's content becomes bytes: pretty-printed unless asked otherwise. Keys are
// always sorted (QJsonObject keeps them in order) and dates are ISO-8601 text (JSONCodec).
struct JSONEncoder {
    bool prettyPrinted = true;

    static JSONEncoder compact() { return JSONEncoder{false}; }

    QByteArray encode(const QJsonArray& array) const { return QJsonDocument(array).toJson(format()); }
    QByteArray encode(const QJsonObject& object) const { return QJsonDocument(object).toJson(format()); }

private:
    QJsonDocument::JsonFormat format() const { return prettyPrinted ? QJsonDocument::Indented : QJsonDocument::Compact; }
};

} // namespace qv
