#pragma once

// Chat text from fuzz bytes. The first byte picks how often the rest is repeated (once, 64
// times, 4,096 times, or up to a megabyte), so small inputs also become the floods a pasted
// log brings ("://", "![", "/", dotted words, one endless line); the rest is decoded as
// UTF-16 when the first byte is odd, which lets lone surrogates through, else as UTF-8.
#include <QString>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace qvfuzz {

inline QString chatText(const uint8_t* data, size_t size)
{
    if (size < 1)
        return {};
    const uint8_t flags = data[0];
    QString unit;
    if (flags & 1) {
        unit = QString(qsizetype((size - 1) / 2), Qt::Uninitialized);
        std::memcpy(unit.data(), data + 1, size_t(unit.size()) * 2);
    } else
        unit = QString::fromUtf8(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    if (unit.isEmpty())
        return unit;
    static constexpr qsizetype kRepeats[] = {1, 64, 4096, 1 << 20};
    const qsizetype limit = 1 << 20;
    const qsizetype times = std::min(kRepeats[(flags >> 1) & 3], std::max<qsizetype>(1, limit / unit.size()));
    return unit.repeated(times);
}

inline void require(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace qvfuzz
