/*
 * Keeps an active flag and one arrival-ordered list of commands tagged by generation, both behind
 * the same mutex, and each reset sets the flag and empties the list in one locked step.
 */
#include "ui/kit/ChatSelectKeyboardProjection.h"

#include <QMutexLocker>

namespace qv {

bool ChatSelectKeyboardProjection::isActive() const
{
    QMutexLocker locker(&m_lock);
    return m_active;
}

void ChatSelectKeyboardProjection::reset(bool active)
{
    QMutexLocker locker(&m_lock);
    m_active = active;
    m_commands.clear();
}

void ChatSelectKeyboardProjection::enqueue(quint64 generation, ChatSelectKeyCommand command)
{
    QMutexLocker locker(&m_lock);
    m_commands.append({generation, std::move(command)});
}

// Splits the list in one pass and keeps the order on both sides: from 4a, 5b, 4c, take(4) returns
// a, c and leaves 5b.
QList<ChatSelectKeyCommand> ChatSelectKeyboardProjection::take(quint64 generation)
{
    QMutexLocker locker(&m_lock);
    QList<ChatSelectKeyCommand> taken;
    QList<std::pair<quint64, ChatSelectKeyCommand>> kept;
    for (auto& entry : m_commands) {
        if (entry.first == generation)
            taken.append(std::move(entry.second));
        else
            kept.append(std::move(entry));
    }
    m_commands = std::move(kept);
    return taken;
}

qsizetype ChatSelectKeyboardProjection::pendingCount() const
{
    QMutexLocker locker(&m_lock);
    return m_commands.size();
}

} // namespace qv
