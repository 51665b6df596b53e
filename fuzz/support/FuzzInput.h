#pragma once

// Helpers that fuzz targets share: reading fixed-size fields off the front of the input,
// and failing in a way libFuzzer records as a crash.

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace qv::fuzz {

inline void require(bool ok)
{
    if (!ok)
        __builtin_trap();
}

// The next sizeof(T) bytes as a T (zero-filled when the input runs out), consumed.
template <class T>
T take(const uint8_t*& data, size_t& size)
{
    T v{};
    const size_t n = size < sizeof v ? size : sizeof v;
    std::memcpy(&v, data, n);
    data += n;
    size -= n;
    return v;
}

} // namespace qv::fuzz
