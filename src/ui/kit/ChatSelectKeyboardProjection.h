#pragma once

#include "ui/kit/ChatSelectKeyCommand.h"

#include <QList>
#include <QMutex>

#include <utility>

namespace qv {

// Key commands on their way from the event monitor to the presenter's next turn, each
// tagged with the generation of the panel it was typed into, so a drain never applies
// another panel's keys. Guarded by a lock: the event handler only ever touches this.
class ChatSelectKeyboardProjection {
public:
    bool isActive() const;
    // Opening: active and empty. Closing: inactive and empty.
    void reset(bool active);
    void enqueue(quint64 generation, ChatSelectKeyCommand command);
    // Takes the commands of `generation`, in arrival order; those of other generations stay.
    QList<ChatSelectKeyCommand> take(quint64 generation);
    qsizetype pendingCount() const;

private:
    mutable QMutex m_lock;
    bool m_active = false;
    QList<std::pair<quint64, ChatSelectKeyCommand>> m_commands;
};

} // namespace qv
