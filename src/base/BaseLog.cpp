#include "base/BaseLog.h"

namespace qv::BaseLog {

const QLoggingCategory& app()
{
    static const QLoggingCategory category("ai.quorvantel.one.app");
    return category;
}

const QLoggingCategory& store()
{
    static const QLoggingCategory category("ai.quorvantel.one.store");
    return category;
}

} // namespace qv::BaseLog
