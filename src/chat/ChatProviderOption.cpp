#include "ChatProviderOption.h"


#include <QHashFunctions>

namespace qv {

size_t qHash(const ChatProviderOptionValue& value, size_t seed)
{
    QtPrivate::QHashCombine combine;
    seed = combine(seed, value.isString());
    return value.isString() ? combine(seed, value.stringValue()) : combine(seed, value.booleanValue());
}

size_t qHash(const ChatProviderOptionSelection& selection, size_t seed)
{
    QtPrivate::QHashCombine combine;
    seed = combine(seed, selection.id);
    return combine(seed, selection.value);
}

} // namespace qv
