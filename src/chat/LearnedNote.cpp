#include "LearnedNote.h"

#include "agents/AgentMessageSummary.h"

#include <QStringList>

namespace qv {

QString learnedNoteText(const AgentMindChange& change)
{
    using Kind = AgentMindChange::Kind;
    const QString detail = change.detail.value_or(QString());
    switch (change.kind) {
    case Kind::remembered:
        return QStringLiteral("Remembered: ") + change.text;
    case Kind::updated:
        return QStringLiteral("Updated memory: ") + change.text;
    case Kind::forgot:
        return QStringLiteral("Forgot: ") + change.text;
    case Kind::skillUsed:
        return QStringLiteral("Used skill ") + change.text
               + (detail.isEmpty() ? QString() : QStringLiteral(" (") + detail + QLatin1Char(')'));
    case Kind::scheduled:
        return QStringLiteral("Scheduled: ") + change.text
               + (detail.isEmpty() ? QString() : QStringLiteral(" \u00B7 ") + detail);
    case Kind::messaged:
        return agentMessageSummary(change.text, detail);
    }
    return change.text;
}

ChatItem learnedNoteItem(const AgentMindChange& change, const ChatItemIndex& index, const ChatItemIDSource& newID,
                         const QDateTime& now)
{
    ChatItem item;
    item.id = uniqueItemID(QLatin1StringView("learn-"), index, newID);
    item.kind = ChatItem::Kind::note;
    item.text = learnedNoteText(change);
    if (change.kind == AgentMindChange::Kind::skillUsed)
        item.title = change.text;
    item.detail = change.detail;
    item.createdAt = now;
    return item;
}

QString skillSearchText(const ChatItem& item)
{
    QStringList parts;
    if (item.detail)
        parts.append(*item.detail);
    parts.append(item.text);
    if (item.title)
        parts.append(*item.title);
    return parts.join(QLatin1Char('\n'));
}

std::optional<LearnedSkill> findUsedSkill(const QList<LearnedSkill>& skills, QStringView text)
{
    for (const LearnedSkill& skill : skills) {
        if ((!skill.url.isEmpty() && text.contains(skill.url))
            || text.contains(QString(QStringLiteral("/skills/") + skill.id + QLatin1Char('/'))))
            return skill;
    }
    return std::nullopt;
}

} // namespace qv
