/*
 * Turns an activity into its status text; only an exit looks at the code, so 0 gives "Done" and 2
 * gives "Exited 2".
 */
#include "SessionActivity.h"

namespace qv {

QString SessionActivity::label(bool agentPane) const
{
    switch (kind) {
    case exited:
        return code == 0 ? QStringLiteral("Done") : QStringLiteral("Exited ") + QString::number(code);
    case working:
        return agentPane ? QStringLiteral("Working") : QStringLiteral("Running");
    case needsInput:
        return QStringLiteral("Needs you");
    case idle:
        return agentPane ? QStringLiteral("Idle") : QStringLiteral("Ready");
    }
    return {};
}

} // namespace qv
