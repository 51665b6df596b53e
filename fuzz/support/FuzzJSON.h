#pragma once

// The rest of a fuzz input read as one JSON object, none when it is not one.

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstddef>
#include <cstdint>
#include <optional>

namespace qv::fuzz {

inline std::optional<QJsonObject> jsonObjectInput(const uint8_t* data, size_t size)
{
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (!doc.isObject())
        return std::nullopt;
    return doc.object();
}

} // namespace qv::fuzz
