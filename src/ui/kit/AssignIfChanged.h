#pragma once

#include <utility>

namespace qv {

// The first half of every property setter: stores `value` and says whether it was new, so
// the setter announces only real changes.
//
//     void setKind(Kind kind) { if (assignIfChanged(m_kind, kind)) emit changed(); }
template <typename T, typename U>
bool assignIfChanged(T& member, U&& value)
{
    if (member == value)
        return false;
    member = std::forward<U>(value);
    return true;
}

} // namespace qv
