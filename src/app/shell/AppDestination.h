#pragma once

#include <QString>

#include <array>
#include <optional>

namespace qv {

// The five pages reached from the sidebar's navigation rows, in sidebar order.
class AppDestination {
public:
    enum Value { dashboard, routines, prompts, plugins, skills };

    constexpr AppDestination(Value v) : m_value(v) {}
    constexpr Value value() const { return m_value; }
    constexpr bool operator==(const AppDestination&) const = default;

    static constexpr std::array<Value, 5> allCases = {dashboard, routines, prompts, plugins, skills};

    // Exact comparison with the raw values: "Plugins" is not "plugins".
    static std::optional<AppDestination> fromRawValue(const QString& raw);

    QString rawValue() const;
    QString id() const { return rawValue(); }
    QString title() const;
    QString subtitle() const;
    // A symbol name of the icon table.
    QString icon() const;

private:
    Value m_value;
};

size_t qHash(AppDestination destination, size_t seed = 0);

// What the main content shows. Two routes are equal when their cases are, and for
// `destination` when their destinations are too.
class AppRoute {
public:
    enum Kind { workspace, agent, chat, destination, settings };

    static constexpr AppRoute make(Kind kind) { return AppRoute(kind, AppDestination::dashboard); }
    static constexpr AppRoute to(AppDestination d) { return AppRoute(destination, d); }

    constexpr Kind kind() const { return m_kind; }
    // Only for `destination`.
    std::optional<AppDestination> destinationValue() const
    {
        return m_kind == destination ? std::optional<AppDestination>(m_destination) : std::nullopt;
    }

    constexpr bool operator==(const AppRoute& other) const
    {
        return m_kind == other.m_kind && (m_kind != destination || m_destination == other.m_destination);
    }

private:
    constexpr AppRoute(Kind kind, AppDestination d) : m_kind(kind), m_destination(d) {}
    Kind m_kind;
    AppDestination m_destination; // meaningful only for `destination`
};

size_t qHash(const AppRoute& route, size_t seed = 0);

} // namespace qv
