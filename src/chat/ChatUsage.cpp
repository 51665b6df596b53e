#include "ChatUsage.h"

#include "base/NumericClamp.h"

#include <QHashFunctions>

namespace qv {

std::optional<QString> ChatUsage::tokenLabel() const
{
    const int64_t n = saturatingAdd(inputTokens, outputTokens);
    if (n < 1)
        return std::nullopt;
    if (n < 1000)
        return QString::number(n) + QStringLiteral(" tokens");
    return QString::asprintf("%.1fk tokens", double(n) / 1000.0);
}

size_t qHash(const ChatUsage& usage, size_t seed)
{
    QtPrivate::QHashCombine combine;
    seed = combine(seed, qint64(usage.inputTokens));
    seed = combine(seed, qint64(usage.outputTokens));
    seed = combine(seed, usage.costUsd == 0 ? 0.0 : usage.costUsd);
    return seed;
}

} // namespace qv
