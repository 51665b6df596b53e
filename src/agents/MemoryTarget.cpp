#include "MemoryTarget.h"

#include "base/RawValueEnum.h"

#include <QHashFunctions>

namespace qv {

namespace {
constexpr RawValueEnum<MemoryTarget, 2> kTargets{{QLatin1String("memory"), QLatin1String("user")}};
} // namespace

QList<MemoryTarget> allMemoryTargets() { return {MemoryTarget::memory, MemoryTarget::user}; }
QString rawValue(MemoryTarget target) { return kTargets.rawValue(target); }
std::optional<MemoryTarget> memoryTargetFromRawValue(const QString& raw) { return kTargets.fromRawValue(raw); }
size_t qHash(MemoryTarget target, size_t seed) { return ::qHash(rawValue(target), seed); }

} // namespace qv
