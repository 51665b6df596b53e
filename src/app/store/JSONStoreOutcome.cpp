#include "JSONStoreOutcome.h"

namespace qv {

QString rawValue(JSONStoreOutcome outcome)
{
    switch (outcome) {
    case JSONStoreOutcome::missing: return QStringLiteral("missing");
    case JSONStoreOutcome::loaded: return QStringLiteral("loaded");
    case JSONStoreOutcome::salvaged: return QStringLiteral("salvaged");
    case JSONStoreOutcome::unreadable: return QStringLiteral("unreadable");
    }
    return {};
}

std::optional<JSONStoreOutcome> jsonStoreOutcomeFromRawValue(QStringView raw)
{
    for (auto o : {JSONStoreOutcome::missing, JSONStoreOutcome::loaded, JSONStoreOutcome::salvaged, JSONStoreOutcome::unreadable}) {
        if (raw == rawValue(o))
            return o;
    }
    return std::nullopt;
}

} // namespace qv
