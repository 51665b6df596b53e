#pragma once

// Lets tests compare whole outcomes, value or error, in one assertion and one table column.

#include "base/Expected.h"

namespace qv {

template <class T, class E>
bool operator==(const Expected<T, E>& a, const Expected<T, E>& b)
{
    if (a.has_value() != b.has_value())
        return false;
    return a.has_value() ? a.value() == b.value() : a.error() == b.error();
}

} // namespace qv
