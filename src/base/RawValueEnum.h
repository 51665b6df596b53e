#pragma once

#include <QLatin1String>
#include <QString>

#include <array>
#include <cstddef>
#include <optional>

namespace qv {

// The raw strings of an enumeration whose cases are numbered 0, 1, 2... in declaration
// order, one string per case in that order. Conversion from a string is exact: a
// different letter case or anything else gives nothing.
template <class E, std::size_t N>
struct RawValueEnum {
    std::array<QLatin1String, N> names;

    QString rawValue(E value) const { return names[std::size_t(value)]; }

    std::optional<E> fromRawValue(QStringView raw) const
    {
        for (std::size_t i = 0; i < N; ++i)
            if (raw == names[i])
                return E(i);
        return std::nullopt;
    }
};

} // namespace qv
