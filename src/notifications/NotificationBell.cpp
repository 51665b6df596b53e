#include "NotificationBell.h"

namespace qv {

QString NotificationBell::symbol(int unread, int needsInput)
{
    return unread > 0 || needsInput > 0 ? QStringLiteral("bell.fill") : QStringLiteral("bell");
}

QString NotificationBell::symbolColorRole(int unread, int needsInput, bool isPresented)
{
    if (needsInput > 0)
        return QStringLiteral("warning");
    return isPresented || unread > 0 ? QStringLiteral("textPrimary") : QStringLiteral("textSecondary");
}

QString NotificationBell::backgroundRole(bool isPresented, bool hovering)
{
    if (isPresented)
        return QStringLiteral("chipFill");
    return hovering ? QStringLiteral("hoverFill") : QString();
}

QString NotificationBell::accessibilitySummary(int unread, int needsInput)
{
    const QString waiting = QString::number(needsInput) + QStringLiteral(" waiting for your input");
    if (unread > 0 && needsInput > 0)
        return QString::number(unread) + QStringLiteral(" unread, ") + waiting;
    if (unread > 0)
        return QString::number(unread) + QStringLiteral(" unread");
    if (needsInput > 0)
        return waiting;
    return QStringLiteral("No unread notifications");
}

} // namespace qv
