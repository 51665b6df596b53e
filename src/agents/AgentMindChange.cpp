#include "AgentMindChange.h"

#include "base/RawValueEnum.h"

#include <QHashFunctions>

namespace qv {

namespace {
constexpr RawValueEnum<AgentMindChange::Kind, 6> kKinds{{QLatin1String("remembered"), QLatin1String("updated"),
                                                         QLatin1String("forgot"), QLatin1String("skillUsed"),
                                                         QLatin1String("scheduled"), QLatin1String("messaged")}};
} // namespace

QString rawValue(AgentMindChange::Kind kind) { return kKinds.rawValue(kind); }

std::optional<AgentMindChange::Kind> agentMindChangeKindFromRawValue(const QString& raw)
{
    return kKinds.fromRawValue(raw);
}

size_t qHash(const AgentMindChange& change, size_t seed)
{
    QtPrivate::QHashCombine combine;
    seed = combine(seed, rawValue(change.kind));
    seed = combine(seed, change.text);
    seed = combine(seed, change.detail.has_value());
    seed = combine(seed, change.detail.value_or(QString()));
    return seed;
}

} // namespace qv
