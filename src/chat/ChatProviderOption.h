#pragma once

#include "app/store/JSONDecodeError.h"
#include "base/Expected.h"

#include <QJsonValue>
#include <QString>

#include <variant>

namespace qv {

// The value of one provider option: the id of a choice of a select option, or the state of
// a switch option.
class ChatProviderOptionValue {
public:
    static ChatProviderOptionValue string(QString choice) { return ChatProviderOptionValue(std::move(choice)); }
    static ChatProviderOptionValue boolean(bool on) { return ChatProviderOptionValue(on); }

    bool isString() const { return std::holds_alternative<QString>(m_value); }
    bool isBoolean() const { return std::holds_alternative<bool>(m_value); }
    // The choice id; empty for a switch.
    QString stringValue() const { return isString() ? std::get<QString>(m_value) : QString(); }
    // The switch state; false for a choice.
    bool booleanValue() const { return isBoolean() && std::get<bool>(m_value); }

    bool operator==(const ChatProviderOptionValue&) const = default;

    // A bare JSON true, false or string; anything else fails.
    QJsonValue toJSON() const;
    static Expected<ChatProviderOptionValue, JSONDecodeError> fromJSON(const QJsonValue& value);

private:
    explicit ChatProviderOptionValue(std::variant<QString, bool> value) : m_value(std::move(value)) {}
    std::variant<QString, bool> m_value;
};

// One chosen option value, such as the reasoning effort; `id` is the option's id and the
// record's identity. Lookups take the first selection with a matching id.
struct ChatProviderOptionSelection {
    QString id;
    ChatProviderOptionValue value = ChatProviderOptionValue::boolean(false);

    bool operator==(const ChatProviderOptionSelection&) const = default;

    // {"id", "value"}, both required.
    QJsonValue toJSON() const;
    static Expected<ChatProviderOptionSelection, JSONDecodeError> fromJSON(const QJsonValue& value);
};

size_t qHash(const ChatProviderOptionValue& value, size_t seed = 0);
size_t qHash(const ChatProviderOptionSelection& selection, size_t seed = 0);

} // namespace qv
