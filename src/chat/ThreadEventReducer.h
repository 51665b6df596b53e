#pragma once

#include "chat/ChatEngineEvent.h"
#include "chat/ChatItem.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <functional>

namespace qv {

class ChatThread;

// Where each item id of a thread sits in its items. Every owner of a thread keeps one
// beside it, so updates and deltas find their item without scanning the transcript. An
// entry is trusted only while it points inside the items; otherwise the id counts as
// unknown.
using ChatItemIndex = QHash<QString, int64_t>;

// Makes the fresh UUIDs behind the ids of error and note items; tests pass a fixed one.
using ChatItemIDSource = std::function<QUuid()>;

// A prefix and the first 8 upper-case hexadecimal digits of a fresh UUID ("error-1A2B3C4D"),
// drawn again while the index already holds it: 32 bits collide often enough in a long
// transcript, and a repeated id would send later updates to the wrong item. A source that
// keeps repeating itself gets a counter after its id ("error-1A2B3C4D-2"), so the result
// is never taken.
QString uniqueItemID(QLatin1StringView prefix, const ChatItemIndex& index, const ChatItemIDSource& newID);

// The index of `items`; when two items share an id, the later position wins.
ChatItemIndex makeItemIndex(const QList<ChatItem>& items);

// Records the thread's current item count under the item's id, then appends the item.
void appendIndexedItem(ChatItem item, ChatItemIndex& index, ChatThread& thread);

// Applies one event of a running turn to the thread and its index: items, status, usage,
// resume cursor, and updatedAt (set to `now` for every event, also one that changes
// nothing else, since views notice a changed transcript only through it). Items are never
// removed or moved, so trusted entries stay right. `stoppedByUser` drops errors and turns
// the end of the turn into the "Stopped by you" note. True exactly for `finished`.
//
// The thread-level rules only: the chat store and the thread pane add their own steps
// (pending approvals, run events, learned notes) around it.
bool reduceEngineEvent(ChatThread& thread, ChatItemIndex& index, const ChatEngineEvent& event, bool stoppedByUser,
                       const QDateTime& now, const ChatItemIDSource& newID = &QUuid::createUuid);

} // namespace qv
