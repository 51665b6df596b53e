#include "ChatProviderOptionDescriptor.h"

#include "chat/ChatHashing.h"

#include <QHashFunctions>

namespace qv {

bool ChatProviderOptionDescriptor::accepts(const ChatProviderOptionValue& value) const
{
    if (kind == ChatProviderOptionKind::boolean)
        return value.isBoolean();
    if (!value.isString())
        return false;
    const QString choice = value.stringValue();
    return std::any_of(choices.begin(), choices.end(), [&](const ChatProviderOptionChoice& c) { return c.id == choice; });
}

ChatProviderOptionValue ChatProviderOptionDescriptor::selectedValue(const QList<ChatProviderOptionSelection>& selections) const
{
    for (const ChatProviderOptionSelection& selection : selections) {
        if (selection.id == id)
            return accepts(selection.value) ? selection.value : defaultValue;
    }
    return defaultValue;
}

size_t qHash(const ChatProviderOptionChoice& choice, size_t seed)
{
    return qHashMulti(seed, choice.id, choice.label, choice.detail, choice.isDefault);
}

size_t qHash(const ChatProviderOptionDescriptor& descriptor, size_t seed)
{
    seed = qHashMulti(seed, descriptor.id, int(descriptor.role), descriptor.label, descriptor.detail,
                      int(descriptor.kind), descriptor.defaultValue);
    return ChatHashing::combineList(seed, descriptor.choices);
}

} // namespace qv
