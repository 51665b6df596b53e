#pragma once

#include "chat/ChatProviderOption.h"

#include <QList>
#include <QString>

namespace qv {

// How an option's value is chosen: one of its choices, or a switch.
enum class ChatProviderOptionKind { select, boolean };

// What kind of setting an option is. The command-line builders find a model's reasoning
// level by this role, never by the option's id, since the two tools name it differently.
enum class ChatProviderOptionRole { reasoning, context, speed, variant, other };

// One choice of a select option; `id` is what a selection stores and the tool receives.
struct ChatProviderOptionChoice {
    QString id;
    QString label;
    QString detail;
    // True on the choice whose id is the option's default.
    bool isDefault = false;

    bool operator==(const ChatProviderOptionChoice&) const = default;
};

// One provider option a model takes, such as its reasoning level. Catalogue data: never
// stored, built on demand.
struct ChatProviderOptionDescriptor {
    QString id;
    ChatProviderOptionRole role = ChatProviderOptionRole::other;
    QString label;
    QString detail;
    ChatProviderOptionKind kind = ChatProviderOptionKind::select;
    QList<ChatProviderOptionChoice> choices;
    ChatProviderOptionValue defaultValue = ChatProviderOptionValue::boolean(false);

    // A switch takes exactly the boolean values; a select option exactly the ids of its
    // choices. A value of the other kind is refused.
    bool accepts(const ChatProviderOptionValue& value) const;
    // The value of the first selection with this option's id when this option accepts it,
    // else the default. Later selections with the same id are never consulted, so a stale
    // first entry cannot be overridden by one further down.
    ChatProviderOptionValue selectedValue(const QList<ChatProviderOptionSelection>& selections) const;

    bool operator==(const ChatProviderOptionDescriptor&) const = default;
};

size_t qHash(const ChatProviderOptionChoice& choice, size_t seed = 0);
size_t qHash(const ChatProviderOptionDescriptor& descriptor, size_t seed = 0);

} // namespace qv
