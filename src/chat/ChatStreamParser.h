#pragma once

#include "chat/ChatEngineEvent.h"

#include <QByteArrayView>
#include <QString>

#include <cstdint>

namespace qv {

// Turns what one agent tool prints in a chat turn into events. The engine calls parseLine
// for every line of standard output in the order printed, then finish once after the
// child exited; nothing follows finish. Both run on the child's serial queue.
class ChatStreamParser {
public:
    virtual ~ChatStreamParser() = default;

    // One line (UTF-8, without its terminator): its events in order; none for a line the
    // parser does not use. Never fails.
    virtual ChatEngineEventBatch parseLine(QByteArrayView line) = 0;
    // The closing events for the child's exit status and the standard error the engine
    // kept; the last one is always Finished.
    virtual ChatEngineEventBatch finish(int32_t exitStatus, const QString& standardError) = 0;
};

} // namespace qv
