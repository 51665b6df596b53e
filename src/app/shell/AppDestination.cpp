#include "AppDestination.h"

#include <QHashFunctions>

namespace qv {

std::optional<AppDestination> AppDestination::fromRawValue(const QString& raw)
{
    for (Value v : allCases)
        if (AppDestination(v).rawValue() == raw)
            return AppDestination(v);
    return std::nullopt;
}

QString AppDestination::rawValue() const
{
    switch (m_value) {
    case dashboard: return QStringLiteral("dashboard");
    case routines: return QStringLiteral("routines");
    case prompts: return QStringLiteral("prompts");
    case plugins: return QStringLiteral("plugins");
    case skills: return QStringLiteral("skills");
    }
    return {};
}

QString AppDestination::title() const
{
    switch (m_value) {
    case dashboard: return QStringLiteral("Dashboard");
    case routines: return QStringLiteral("Routines");
    case prompts: return QStringLiteral("Prompts");
    case plugins: return QStringLiteral("Plugins");
    case skills: return QStringLiteral("Skills");
    }
    return {};
}

QString AppDestination::subtitle() const
{
    switch (m_value) {
    case dashboard: return QStringLiteral("Every agent running across your workspaces.");
    case routines: return QStringLiteral("Work your agents pick up on their own.");
    case prompts: return QStringLiteral("Reusable instructions, ready whenever you need them.");
    case plugins: return QStringLiteral("Accounts and services your agents can act through.");
    case skills: return QStringLiteral("Starter playbooks every agent can load mid-task.");
    }
    return {};
}

QString AppDestination::icon() const
{
    switch (m_value) {
    case dashboard: return QStringLiteral("point.3.connected.trianglepath.dotted");
    case routines: return QStringLiteral("clock.arrow.circlepath");
    case prompts: return QStringLiteral("text.quote");
    case plugins: return QStringLiteral("puzzlepiece.extension");
    case skills: return QStringLiteral("wand.and.stars");
    }
    return {};
}

size_t qHash(AppDestination destination, size_t seed)
{
    return qHash(destination.rawValue(), seed);
}

size_t qHash(const AppRoute& route, size_t seed)
{
    QtPrivate::QHashCombine combine;
    seed = combine(seed, int(route.kind()));
    if (auto d = route.destinationValue())
        seed = combine(seed, d->rawValue());
    return seed;
}

} // namespace qv
