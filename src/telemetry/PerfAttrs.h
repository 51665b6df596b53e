#pragma once

#include <QString>

#include <cstdint>
#include <initializer_list>
#include <utility>
#include <variant>
#include <vector>

namespace qv {

// Key-value attributes that travel with an interval or event. Keys may repeat; pairs stay
// in the order they were written, which is the order they are stored and written out.
struct PerfAttrs {
    class Value {
    public:
        Value(int v) : m_v(int64_t(v)) {}
        Value(long v) : m_v(int64_t(v)) {}
        Value(long long v) : m_v(int64_t(v)) {}
        // Unsigned values above the signed 64-bit range saturate.
        Value(unsigned v) : m_v(int64_t(v)) {}
        Value(unsigned long v) : m_v(saturate(v)) {}
        Value(unsigned long long v) : m_v(saturate(v)) {}
        Value(double v) : m_v(v) {}
        Value(bool v) : m_v(v) {}
        Value(const QString& v) : m_v(v) {}
        Value(QString&& v) : m_v(std::move(v)) {}
        Value(const char* v) : m_v(QString::fromUtf8(v)) {}

        // In case order: int, double, string, bool.
        using Storage = std::variant<int64_t, double, QString, bool>;
        const Storage& storage() const { return m_v; }
        bool operator==(const Value&) const = default;

    private:
        static int64_t saturate(unsigned long long v) { return v > uint64_t(INT64_MAX) ? INT64_MAX : int64_t(v); }
        Storage m_v;
    };

    using Pair = std::pair<QString, Value>;
    std::vector<Pair> pairs;

    PerfAttrs() = default;
    PerfAttrs(std::initializer_list<Pair> list) : pairs(list) {}

    bool isEmpty() const { return pairs.empty(); }
    bool operator==(const PerfAttrs&) const = default;

    // The shared empty list, the default wherever an operation takes attributes.
    static const PerfAttrs& empty();

    // The first list's pairs followed by the second's; either alone when the other is empty.
    static PerfAttrs merged(const PerfAttrs& first, const PerfAttrs& second);
};

} // namespace qv
