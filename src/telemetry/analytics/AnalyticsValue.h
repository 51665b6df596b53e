#pragma once

#include <QMap>
#include <QString>

#include <cstdint>
#include <variant>

namespace qv {

// One typed property value of a usage event: text, a 64-bit integer or a Boolean. The three
// cases stay distinct: the integer 1 is not the Boolean true, and "1" is neither.
class AnalyticsValue {
public:
    enum class Kind { string, int_, bool_ };

    // An empty text, so that maps can hand out a value for a missing key.
    AnalyticsValue() = default;

    static AnalyticsValue string(QString v) { return AnalyticsValue(std::move(v)); }
    static AnalyticsValue integer(int64_t v) { return AnalyticsValue(v); }
    static AnalyticsValue boolean(bool v) { return AnalyticsValue(v); }

    Kind kind() const { return Kind(m_v.index()); }
    const QString* stringValue() const { return std::get_if<QString>(&m_v); }
    const int64_t* intValue() const { return std::get_if<int64_t>(&m_v); }
    const bool* boolValue() const { return std::get_if<bool>(&m_v); }

    bool operator==(const AnalyticsValue&) const = default;

private:
    explicit AnalyticsValue(QString v) : m_v(std::move(v)) {}
    explicit AnalyticsValue(int64_t v) : m_v(v) {}
    explicit AnalyticsValue(bool v) : m_v(v) {}

    std::variant<QString, int64_t, bool> m_v;
};

// Hashing feeds the case's position and then the payload, so equal values hash alike and
// the integer 1 and true land apart.
size_t qHash(const AnalyticsValue& value, size_t seed = 0);

// The properties of one call, keyed by their wire names.
using AnalyticsProperties = QMap<QString, AnalyticsValue>;

} // namespace qv
