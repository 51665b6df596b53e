/*
 * Joins two attribute lists and provides one shared empty list that callers can reference.
 */
#include "PerfAttrs.h"

namespace qv {

const PerfAttrs& PerfAttrs::empty()
{
    static const PerfAttrs none;
    return none;
}

PerfAttrs PerfAttrs::merged(const PerfAttrs& first, const PerfAttrs& second)
{
    if (second.isEmpty())
        return first;
    if (first.isEmpty())
        return second;
    // Keys are not compared, so one given in both lists appears twice.
    PerfAttrs out;
    out.pairs.reserve(first.pairs.size() + second.pairs.size());
    out.pairs.insert(out.pairs.end(), first.pairs.begin(), first.pairs.end());
    out.pairs.insert(out.pairs.end(), second.pairs.begin(), second.pairs.end());
    return out;
}

} // namespace qv
