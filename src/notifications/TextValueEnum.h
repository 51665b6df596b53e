#pragma once

#include "app/store/JSONCodec.h"

#include <QHashFunctions>
#include <QString>

#include <array>
#include <optional>
#include <type_traits>
#include <utility>

namespace qv {

// An enumeration whose cases have a text value: its stored form, its hash and its equality
// key. A specialisation lists the cases in case order,
//
//     template <> struct TextValues<AgentRunOutcome> {
//         static constexpr std::array<std::pair<AgentRunOutcome, const char*>, 3> cases{{
//             {AgentRunOutcome::completed, "completed"}, ...}};
//     };
//
// and the enumeration then reads and writes as that JSON string. Reading is exact: any other
// text, a different letter case included, fails rather than turning into some other case.
template <class E>
struct TextValues;

template <class E>
concept TextValued = std::is_enum_v<E> && requires { TextValues<E>::cases; };

template <TextValued E>
QString textValue(E value)
{
    for (const auto& [c, text] : TextValues<E>::cases) {
        if (c == value)
            return QString::fromLatin1(text);
    }
    return {};
}

template <TextValued E>
std::optional<E> fromTextValue(QStringView text)
{
    for (const auto& [c, t] : TextValues<E>::cases) {
        if (text == QLatin1StringView(t))
            return c;
    }
    return std::nullopt;
}

template <TextValued E>
size_t qHash(E value, size_t seed = 0)
{
    return qHash(textValue(value), seed);
}

template <TextValued E>
struct JSONCodec<E> {
    static Expected<E, JSONDecodeError> decode(const QJsonValue& value)
    {
        auto text = JSONCodec<QString>::decode(value);
        if (!text)
            return unexpected(text.error());
        if (auto known = fromTextValue<E>(*text))
            return *known;
        return unexpected(JSONDecodeError::because(QStringLiteral("unknown value \"%1\"").arg(*text)));
    }
    static QJsonValue encode(E value) { return textValue(value); }
};

} // namespace qv
