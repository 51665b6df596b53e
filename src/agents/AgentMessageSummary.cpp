#include "AgentMessageSummary.h"

#include "base/GraphemeText.h"

namespace qv {

QString agentMessageSummary(const QString& name, const QString& text)
{
    constexpr qsizetype kLimit = 80;
    QString body = text.trimmed();
    if (GraphemeText::count(body) > kLimit)
        body = GraphemeText::prefix(body, kLimit - 1) + QStringLiteral("\u2026");
    return QStringLiteral("Messaged ") + name + QStringLiteral(": ") + body;
}

} // namespace qv
