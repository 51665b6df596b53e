#pragma once

#include "chat/ToolApproval.h"

namespace qv::test {

inline PendingToolApproval approval(const QString& id, const QString& toolName = QStringLiteral("gmail_send"))
{
    PendingToolApproval a;
    a.id = id;
    a.toolName = toolName;
    a.title = QStringLiteral("Send an email");
    return a;
}
inline PendingToolApproval approval(const char* id, const char* toolName = "gmail_send")
{
    return approval(QString::fromUtf8(id), QString::fromUtf8(toolName));
}

} // namespace qv::test
