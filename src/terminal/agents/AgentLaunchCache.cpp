#include "AgentLaunchCache.h"

#include <QSet>

#include <algorithm>

namespace qv {

namespace {
QString entryName(const QString& entry)
{
    const qsizetype eq = entry.indexOf(QLatin1Char('='));
    return eq < 0 ? entry : entry.left(eq);
}
} // namespace

AgentLaunchCache& AgentLaunchCache::shared()
{
    static AgentLaunchCache cache;
    return cache;
}

void AgentLaunchCache::store(const QHash<CodingAgent, QString>& executables, const QStringList& environment)
{
    std::lock_guard guard(m_lock);
    m_executableByAgent = executables;
    m_environment = environment;
}

std::optional<std::pair<QString, QStringList>> AgentLaunchCache::launchContext(CodingAgent agent) const
{
    std::lock_guard guard(m_lock);
    const auto it = m_executableByAgent.constFind(agent);
    if (it == m_executableByAgent.cend() || m_environment.isEmpty())
        return std::nullopt;
    return std::make_pair(*it, m_environment);
}

QStringList AgentLaunchCache::loginEnvironment() const
{
    std::lock_guard guard(m_lock);
    return m_environment;
}

QStringList AgentLaunchCache::mergeEnvironment(const QStringList& base, const QStringList& overrides)
{
    QSet<QString> overridden;
    for (const QString& entry : overrides)
        overridden.insert(entryName(entry));
    QStringList merged;
    merged.reserve(base.size() + overrides.size());
    for (const QString& entry : base) {
        if (!entry.isEmpty() && !overridden.contains(entryName(entry)))
            merged.append(entry);
    }
    merged.append(overrides);
    return merged;
}

QStringList AgentLaunchCache::deduplicatedEnvironment(const QStringList& entries)
{
    QSet<QString> seen;
    QStringList kept;
    kept.reserve(entries.size());
    for (auto it = entries.crbegin(); it != entries.crend(); ++it) {
        if (it->isEmpty())
            continue;
        const QString name = entryName(*it);
        if (!seen.contains(name)) {
            seen.insert(name);
            kept.append(*it);
        }
    }
    std::reverse(kept.begin(), kept.end());
    return kept;
}

} // namespace qv
