/*
 * Maps each sidebar destination to its fixed texts and icon name, and hashes destinations and
 * routes. Texts come from one table indexed by the enum value, and the reverse lookup scans that
 * same table, so both directions agree. Hashing a destination goes through its raw value, which
 * ties the hash to the text rather than the number.
 */
#include "AppDestination.h"

#include <QHashFunctions>

#include <iterator>

namespace qv {

namespace {

struct DestinationInfo {
    const char* raw;
    const char* title;
    const char* subtitle;
    const char* icon;
};

const DestinationInfo& info(AppDestination::Value v)
{
    static constexpr DestinationInfo table[] = {
        {"dashboard", "Dashboard", "Every agent running across your workspaces.", "point.3.connected.trianglepath.dotted"},
        {"routines", "Routines", "Work your agents pick up on their own.", "clock.arrow.circlepath"},
        {"prompts", "Prompts", "Reusable instructions, ready whenever you need them.", "text.quote"},
        {"plugins", "Plugins", "Accounts and services your agents can act through.", "puzzlepiece.extension"},
        {"skills", "Skills", "Starter playbooks every agent can load mid-task.", "wand.and.stars"},
    };
    // Rows must follow the enum order: value 2, prompts, reads the third row. The assertion
    // catches a missing or extra row but not two swapped ones.
    static_assert(std::size(table) == AppDestination::allCases.size());
    return table[v];
}

} // namespace

std::optional<AppDestination> AppDestination::fromRawValue(const QString& raw)
{
    for (Value v : allCases)
        if (raw == QLatin1String(info(v).raw))
            return AppDestination(v);
    return std::nullopt;
}

QString AppDestination::rawValue() const { return QString::fromLatin1(info(m_value).raw); }
QString AppDestination::title() const { return QString::fromLatin1(info(m_value).title); }
QString AppDestination::subtitle() const { return QString::fromLatin1(info(m_value).subtitle); }
QString AppDestination::icon() const { return QString::fromLatin1(info(m_value).icon); }

size_t qHash(AppDestination destination, size_t seed)
{
    return qHash(destination.rawValue(), seed);
}

size_t qHash(const AppRoute& route, size_t seed)
{
    QtPrivate::QHashCombine combine;
    seed = combine(seed, int(route.kind()));
    // The destination is mixed in only for routes that expose one, matching equality, which
    // ignores it for the other kinds.
    if (auto d = route.destinationValue())
        seed = combine(seed, d->rawValue());
    return seed;
}

} // namespace qv
