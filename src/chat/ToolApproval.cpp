#include "ToolApproval.h"

#include "base/RawValueEnum.h"

#include <QHashFunctions>

namespace qv {

namespace {
constexpr RawValueEnum<ToolApprovalDecision, 4> kDecisions{{QLatin1String("allowOnce"), QLatin1String("allowForSession"),
                                                            QLatin1String("deny"), QLatin1String("denyAndStop")}};
constexpr RawValueEnum<ToolApprovalRisk, 5> kRisks{{QLatin1String("creditUse"), QLatin1String("externalWrite"),
                                                    QLatin1String("unknown"), QLatin1String("command"),
                                                    QLatin1String("fileChange")}};
} // namespace

QString rawValue(ToolApprovalDecision decision) { return kDecisions.rawValue(decision); }
std::optional<ToolApprovalDecision> toolApprovalDecisionFromRawValue(const QString& raw) { return kDecisions.fromRawValue(raw); }
size_t qHash(ToolApprovalDecision decision, size_t seed) { return ::qHash(rawValue(decision), seed); }

QString rawValue(ToolApprovalRisk risk) { return kRisks.rawValue(risk); }
std::optional<ToolApprovalRisk> toolApprovalRiskFromRawValue(const QString& raw) { return kRisks.fromRawValue(raw); }
size_t qHash(ToolApprovalRisk risk, size_t seed) { return ::qHash(rawValue(risk), seed); }

} // namespace qv
