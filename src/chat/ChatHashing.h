#pragma once

#include <QHashFunctions>
#include <QList>

#include <optional>

namespace qv::ChatHashing {

// The hashing rules of the stored chat records: an optional hashes whether it is present
// before its value, a list its length before its elements.

template <class T>
size_t combineOptional(size_t seed, const std::optional<T>& value)
{
    QtPrivate::QHashCombine combine;
    seed = combine(seed, value.has_value());
    return value ? combine(seed, *value) : seed;
}

template <class T>
size_t combineList(size_t seed, const QList<T>& list)
{
    QtPrivate::QHashCombine combine;
    seed = combine(seed, list.size());
    for (const T& element : list)
        seed = combine(seed, element);
    return seed;
}

} // namespace qv::ChatHashing
