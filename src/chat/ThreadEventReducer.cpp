#include "ThreadEventReducer.h"

#include "chat/ChatThread.h"

#include <type_traits>

namespace qv {

namespace {

// A trusted position of the id, or -1.
qsizetype trustedPosition(const ChatItemIndex& index, const QString& id, const ChatThread& thread)
{
    const auto found = index.constFind(id);
    if (found == index.cend())
        return -1;
    const int64_t position = found.value();
    return position >= 0 && position < thread.items().size() ? qsizetype(position) : -1;
}

ChatItem madeItem(QString id, ChatItem::Kind kind, QString text, bool streaming, const QDateTime& now)
{
    ChatItem item;
    item.id = std::move(id);
    item.kind = kind;
    item.text = std::move(text);
    item.streaming = streaming;
    item.createdAt = now;
    return item;
}

void finishTurn(ChatThread& thread, ChatItemIndex& index, bool ok, bool stoppedByUser, const QDateTime& now,
                const ChatItemIDSource& newID)
{
    const QList<ChatItem>& items = thread.items();
    for (qsizetype i = 0; i < items.size(); ++i) {
        const ChatItem& item = items[i];
        const bool work = item.kind == ChatItem::Kind::tool || item.kind == ChatItem::Kind::command;
        const bool settle = work && item.status == ChatItemStatus::inProgress;
        if (!item.streaming && !settle)
            continue;
        thread.editItem(i, [&](ChatItem& changed) {
            changed.streaming = false;
            if (settle)
                changed.status = stoppedByUser ? ChatItemStatus::failed : ChatItemStatus::completed;
        });
    }
    if (stoppedByUser) {
        QString id = uniqueItemID(QLatin1StringView("note-"), index, newID);
        appendIndexedItem(madeItem(std::move(id), ChatItem::Kind::note, QStringLiteral("Stopped by you"), false, now),
                          index, thread);
        thread.setStatus(ChatThreadStatus::idle);
    } else if (thread.status() != ChatThreadStatus::error) {
        thread.setStatus(ok ? ChatThreadStatus::idle : ChatThreadStatus::error);
    }
}

} // namespace

QString uniqueItemID(QLatin1StringView prefix, const ChatItemIndex& index, const ChatItemIDSource& newID)
{
    // A fair source repeats a taken id with a chance of n / 2^32 per draw; this many misses in
    // a row mean the source itself repeats.
    constexpr int kDraws = 16;
    QString id;
    for (int draw = 0; draw < kDraws; ++draw) {
        id = prefix + newID().toString(QUuid::WithoutBraces).left(8).toUpper();
        if (!index.contains(id))
            return id;
    }
    for (qsizetype counter = 2;; ++counter) {
        const QString counted = id + QLatin1Char('-') + QString::number(counter);
        if (!index.contains(counted))
            return counted;
    }
}

ChatItemIndex makeItemIndex(const QList<ChatItem>& items)
{
    ChatItemIndex index;
    index.reserve(items.size());
    for (qsizetype i = 0; i < items.size(); ++i)
        index.insert(items[i].id, i);
    return index;
}

void appendIndexedItem(ChatItem item, ChatItemIndex& index, ChatThread& thread)
{
    index.insert(item.id, thread.items().size());
    thread.appendItem(std::move(item));
}

bool reduceEngineEvent(ChatThread& thread, ChatItemIndex& index, const ChatEngineEvent& event, bool stoppedByUser,
                       const QDateTime& now, const ChatItemIDSource& newID)
{
    using namespace ChatEngineEvents;
    const bool finished = std::visit(
        [&](const auto& e) {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, Cursor>) {
                thread.setResumeCursor(e.sessionID);
            } else if constexpr (std::is_same_v<E, Upsert>) {
                const qsizetype at = trustedPosition(index, e.item.id, thread);
                if (at < 0) {
                    appendIndexedItem(e.item, index, thread);
                } else {
                    const ChatItem& old = thread.items()[at];
                    ChatItem item = e.item;
                    item.createdAt = old.createdAt;
                    if (item.text.isEmpty())
                        item.text = old.text;
                    thread.replaceItem(at, std::move(item));
                }
            } else if constexpr (std::is_same_v<E, Delta>) {
                const qsizetype at = trustedPosition(index, e.id, thread);
                if (at < 0)
                    appendIndexedItem(madeItem(e.id, ChatItem::Kind::assistant, e.text, true, now), index, thread);
                else
                    thread.appendTextToItem(at, e.text);
            } else if constexpr (std::is_same_v<E, Usage>) {
                thread.addUsage(e.usage);
            } else if constexpr (std::is_same_v<E, UsageTotal>) {
                thread.recordEngineUsageTotal(e.total.inputTokens, e.total.outputTokens, e.total.costUsd);
            } else if constexpr (std::is_same_v<E, ApprovalOpened>) {
                thread.setStatus(ChatThreadStatus::waiting);
            } else if constexpr (std::is_same_v<E, ApprovalResolved>) {
                if (thread.status() == ChatThreadStatus::waiting)
                    thread.setStatus(ChatThreadStatus::running);
            } else if constexpr (std::is_same_v<E, Learned>) {
                // The owner notes what was learned; the thread itself only moves in time.
            } else if constexpr (std::is_same_v<E, Error>) {
                if (!stoppedByUser) {
                    QString id = uniqueItemID(QLatin1StringView("error-"), index, newID);
                    appendIndexedItem(madeItem(std::move(id), ChatItem::Kind::error, e.message, false, now), index,
                                      thread);
                    thread.setStatus(ChatThreadStatus::error);
                }
            } else if constexpr (std::is_same_v<E, Finished>) {
                finishTurn(thread, index, e.ok, stoppedByUser, now, newID);
                return true;
            }
            return false;
        },
        event);
    thread.setUpdatedAt(now);
    return finished;
}

} // namespace qv
