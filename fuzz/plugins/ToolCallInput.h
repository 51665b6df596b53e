#pragma once

// How the plugin-policy fuzz targets read a tool call off their input: the first byte picks
// one of a few known tool names, or says how many of the next bytes are a name of its own
// (UTF-8).

#include "support/FuzzInput.h"

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <span>

namespace qv::fuzz {

inline QString takeToolName(const uint8_t*& data, size_t& size, std::span<const QString> names)
{
    const auto pick = take<uint8_t>(data, size);
    if (pick < names.size())
        return names[pick];
    const size_t length = std::min<size_t>(pick - names.size(), size);
    QString name = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(length));
    data += length;
    size -= length;
    return name;
}

} // namespace qv::fuzz
